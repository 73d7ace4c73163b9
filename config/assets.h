#pragma once
// Serving the embedded page: exact lookup by key, decoded on every request.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/embedded_assets.h"

namespace tarnel {

// An exact, read-only map over a table of brotli streams.
class AssetProvider {
 public:
  explicit AssetProvider(std::span<const EmbeddedAsset> table) : table_(table) {}
  // The decoded bytes of the entry whose key matches byte for byte; none when
  // there is no such entry or its stream does not decode. Nothing is cached.
  std::optional<std::vector<unsigned char>> lookup_asset(std::string_view key) const;
  std::span<const EmbeddedAsset> table() const { return table_; }

 private:
  std::span<const EmbeddedAsset> table_;
};

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
  std::vector<unsigned char> body;
};

// The MIME type by the file name's extension.
std::string mime_type_for(std::string_view path);

// Answers a page request. `request_path` is the address without the origin
// (it may still hold a query or fragment and percent-escapes); `origin` is the
// requesting window's origin, echoed in Access-Control-Allow-Origin.
AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path, std::string_view origin);

}  // namespace tarnel
