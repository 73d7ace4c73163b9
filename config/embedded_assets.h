#pragma once
// The page's files, compiled into the executable as brotli streams. The table
// is generated at build time from the page's output folder.
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnel {

struct EmbeddedAsset {
  std::string_view key;                   // "/index.html", "/assets/index-<hash>.js", ...
  std::span<const unsigned char> brotli;  // the file's bytes, compressed
};

// Defined by the generated source of the executable's build.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace tarnel
