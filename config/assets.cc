/*
 * Turns a request address into a response from the embedded brotli table. The address is reduced
 * to a path, the path is tried under several keys, and the first key whose stream decodes supplies
 * body and type. No state is kept between requests, so each one pays for its own decoding.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tarnel {

namespace {

std::optional<std::vector<unsigned char>> decode_brotli(std::span<const unsigned char> in) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::vector<unsigned char> out;
  size_t avail_in = in.size();
  const uint8_t* next_in = in.data();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  unsigned char buf[64 * 1024];
  // Each pass empties a full buffer. A truncated stream ends the loop by asking for more input,
  // which counts as failure below; an empty asset still succeeds, with an empty vector.
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buf, next_out);
  }
  // Freed before the result is judged, so both outcomes release it.
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must exist: "%20" passes, while a final "%2" is copied as it is.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // With the loop's own step this passes all three characters; "%20" gives 2 * 16 + 0 = 32,
        // a space.
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::optional<std::vector<unsigned char>> AssetProvider::lookup_asset(std::string_view key) const {
  // A linear search; with duplicate keys the first entry wins.
  auto it = std::find_if(table_.begin(), table_.end(), [&](const EmbeddedAsset& a) { return a.key == key; });
  if (it == table_.end()) return std::nullopt;
  return decode_brotli(it->brotli);
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},         {".wav", "audio/x-wav"},      {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".json", "application/json"}, {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},     {".webp", "image/webp"},      {".jpg", "image/jpeg"},
  };
  // Case-sensitive: ".PNG" falls through to the general binary type.
  for (auto [ext, type] : kTypes)
    if (path.ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path, std::string_view origin) {
  // 1. The path: no query or fragment, no single trailing "/", percent-decoded,
  //    without its leading "/". Empty stands for the page.
  std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  // Decoded only after the query and the trailing "/" are cut, so an escaped "?" or a final "%2F"
  // stays part of the path.
  std::string path = percent_decode(raw);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // 2. The path itself, then with ".html", then "/index.html", then the page.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    std::string key = "/" + candidate;
    // An entry that fails to decode counts as a miss, and the next candidate is tried.
    if (auto bytes = assets.lookup_asset(key)) {
      AssetResponse r;
      r.status = 200;
      // Typed by the key that was found, not the one requested: "/docs" answered by its index page
      // is text/html.
      r.content_type = mime_type_for(key);
      r.headers = {{"Content-Type", r.content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
      r.body = std::move(*bytes);
      return r;
    }
  }
  // Only reachable when the table lacks the page itself (a broken build).
  AssetResponse r;
  r.status = 404;
  r.content_type = "text/plain";
  r.headers = {{"Content-Type", r.content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
  return r;
}

}  // namespace tarnel
