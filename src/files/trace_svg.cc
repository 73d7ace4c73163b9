#include "files/trace_svg.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/read_file.h"
#include "common/user_temp.h"
#include "files/hidden_runs.h"
#include "files/file_codecs.h"
#include "files/staging.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

constexpr int kLayerStep = 16;    // layer difference
constexpr size_t kSpeckPixels = 16;  // speckle filter 4: 4 x 4
constexpr std::chrono::milliseconds kTraceTimeLimit{2 * 60 * 1000};
// The whole picture is built in memory: a noise picture's layers can run
// to tens of megabytes each; far beyond that no viewer would open it.
constexpr size_t kLargestSvg = size_t{512} << 20;

uint32_t key_of(const uint8_t* p) {
  return (uint32_t(p[0] / kLayerStep) << 8) | (uint32_t(p[1] / kLayerStep) << 4) | uint32_t(p[2] / kLayerStep);
}

std::array<uint8_t, 3> colour_of(uint32_t key) {
  auto mid = [](uint32_t q) { return static_cast<uint8_t>(q * kLayerStep + kLayerStep / 2); };
  return {mid(key >> 8), mid((key >> 4) & 15), mid(key & 15)};
}

// A layer's mask as a binary PBM (P4), set bits drawn.
std::string pbm_of(const std::vector<uint8_t>& mask, uint32_t w, uint32_t h) {
  std::string out = fmt::format("P4\n{} {}\n", w, h);
  size_t row_bytes = (w + 7) / 8;
  size_t header = out.size();
  out.resize(header + row_bytes * h, '\0');
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (mask[size_t{y} * w + x]) out[header + y * row_bytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  return out;
}

// The drawing inside potrace's SVG: its <g ...>...</g>, filled with `rgb`.
std::string layer_group(const std::string& svg, const std::array<uint8_t, 3>& rgb) {
  auto begin = svg.find("<g ");
  auto end = svg.rfind("</g>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  std::string group = svg.substr(begin, end + 4 - begin);
  std::string fill = fmt::format("fill=\"#{:02x}{:02x}{:02x}\"", rgb[0], rgb[1], rgb[2]);
  if (auto at = group.find("fill=\"#000000\""); at != std::string::npos) group.replace(at, 14, fill);
  return group;
}

}  // namespace

std::vector<ColourLayer> colour_layers(const Raster8& rgba, size_t max_layers) {
  size_t n = rgba.pixel_count();
  std::vector<uint32_t> keys(n, UINT32_MAX);
  std::map<uint32_t, size_t> counts;
  std::map<uint32_t, std::array<uint64_t, 3>> sums;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba.pixels[i * 4];
    if (p[3] < 128) continue;
    keys[i] = key_of(p);
    ++counts[keys[i]];
    auto& sum = sums[keys[i]];
    for (int k = 0; k < 3; ++k) sum[k] += p[k];
  }
  std::vector<std::pair<size_t, uint32_t>> order;
  for (auto [key, count] : counts)
    if (count >= kSpeckPixels) order.push_back({count, key});
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  if (order.size() > max_layers) order.resize(max_layers);
  std::map<uint32_t, size_t> layer_of;
  for (size_t i = 0; i < order.size(); ++i) layer_of[order[i].second] = i;
  // Colours without a layer of their own join the nearest one.
  auto nearest = [&](uint32_t key) -> size_t {
    auto c = colour_of(key);
    size_t best = 0;
    int best_d = INT32_MAX;
    for (size_t i = 0; i < order.size(); ++i) {
      auto o = colour_of(order[i].second);
      int d = 0;
      for (int k = 0; k < 3; ++k) d += (int(c[k]) - int(o[k])) * (int(c[k]) - int(o[k]));
      if (d < best_d) best_d = d, best = i;
    }
    return best;
  };
  for (auto& [key, count] : counts)
    if (!layer_of.contains(key) && !order.empty()) layer_of[key] = nearest(key);

  std::vector<ColourLayer> layers(order.size());
  // A layer is painted in the mean colour of its own pixels.
  for (size_t i = 0; i < order.size(); ++i) {
    auto& sum = sums[order[i].second];
    std::array<uint8_t, 3> mean;
    for (int k = 0; k < 3; ++k) mean[k] = static_cast<uint8_t>((sum[k] + order[i].first / 2) / order[i].first);
    layers[i] = {mean, std::vector<uint8_t>(n, 0)};
  }
  // Stacked: a pixel of layer k is covered by layers 0..k.
  for (size_t i = 0; i < n; ++i) {
    if (keys[i] == UINT32_MAX || order.empty()) continue;
    size_t k = layer_of[keys[i]];
    for (size_t j = 0; j <= k; ++j) layers[j].mask[i] = 1;
  }
  return layers;
}

Result<fs::path> trace_to_svg(ConvertContext& ctx, const fs::path& path, const ConvertParts& parts) {
  auto codecs = file_codecs();
  if (!codecs) return fail(codecs.error());
  auto pixels = (*codecs)->rgba_pixels(path, 1600);
  if (!pixels) return fail(pixels.error());
  const Raster8 raster = std::move(*pixels);

  // Each layer's bitmap goes to potrace through a scratch file of this call
  // alone, in the user's private temporary folder.
  auto temp = user_temp_dir("tarnel");
  if (!temp) return fail("Gagal menyiapkan gambar: " + temp.error());
  auto scratch = StagingFolder::create(*temp);
  if (!scratch) return fail("Gagal menyiapkan gambar: " + scratch.error().key);
  fs::path bitmap = scratch->path() / "layer.pbm";
  // potrace writes each layer to a file, not a pipe: a layer larger than a
  // pipe's capture would be cut short, and a cut layer is no layer.
  fs::path traced = scratch->path() / "layer.svg";
  auto potrace = find_on_path("potrace", ctx.env).value_or("potrace");

  std::string svg = fmt::format(
      "<?xml version=\"1.0\" standalone=\"no\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
      "width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">\n",
      raster.width, raster.height);
  for (const auto& layer : colour_layers(raster)) {
    ::unlink(bitmap.c_str());
    ::unlink(traced.c_str());
    if (auto ec = create_new_file(bitmap, pbm_of(layer.mask, raster.width, raster.height)))
      return fail("Gagal menyiapkan gambar: " + os_error_text(ec));
    ProcessCommand command;
    command.program = potrace.native();
    // Specks below 16 pixels go; corners and curves are potrace's own
    // (alphamax 1), coordinates to two decimals (-u 100).
    command.args = {"--svg", "--flat", "-t", std::to_string(kSpeckPixels - 1), "-a", "1", "-u", "100",
                    "-o", traced.native(), bitmap.native()};
    command.time_limit = kTraceTimeLimit;
    auto out = ctx.programs.run(command);
    if (!out) return fail("Gagal membuat SVG: " + out.error());
    if (!out->success()) return fail("Gagal membuat SVG: " + last_error_line(out->err).value_or(describe_exit(*out)));
    auto drawn = read_whole_file(traced);
    if (!drawn) return fail("Gagal membuat SVG: " + os_error_text(drawn.error()));
    std::string group = layer_group(*drawn, layer.rgb);
    // Every layer is in the picture, or there is no picture.
    if (group.empty()) return fail("Gagal membuat SVG: potrace tidak menghasilkan lapisan");
    if (svg.size() + group.size() > kLargestSvg) return fail("Gagal membuat SVG: hasil terlalu besar");
    svg += group + "\n";
  }
  svg += "</svg>\n";

  return write_converted(parts, "svg", svg, "Gagal membuat SVG: ");
}

}  // namespace tarnel::files
