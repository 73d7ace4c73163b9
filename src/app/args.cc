/*
 * Converts JSON arguments into rectangles, and a window label into its window, answering with an
 * error text for whatever does not fit.
 */
#include "app/args.h"

#include <fmt/format.h>

#include "common/json_read.h"

namespace tarnel::app {

using nlohmann::json;

namespace {

constexpr std::string_view kHitRect = "an array of 4 numbers [x, y, w, h]";

}  // namespace

Result<HitRect> to_hit_rect_arg(const json& v) {
  if (!v.is_array()) return fail(invalid_type_text(v, kHitRect));
  // Checked before any element is read, so the loop stays inside both the JSON array and n: [1, 2,
  // 3] fails here with length 3.
  if (v.size() != 4) return fail(fmt::format("invalid length {}, expected {}", v.size(), kHitRect));
  double n[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return fail(invalid_type_text(v[i], "a number"));
    n[i] = v[i].get<double>();
  }
  return HitRect{n[0], n[1], n[2], n[3]};
}

Result<std::vector<HitRect>> to_hit_rects_arg(const json& v) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence of rectangles"));
  std::vector<HitRect> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = to_hit_rect_arg(e);
    // One bad rectangle fails the whole list and drops those already converted; an empty array
    // gives an empty vector.
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(*r);
  }
  return out;
}

Result<std::shared_ptr<shell::Window>> calling_window(shell::App& app, const std::string& window_label) {
  auto w = app.window(window_label);
  if (!w) return fail("current webview is not a WebviewWindow");
  return w;
}

}  // namespace tarnel::app
