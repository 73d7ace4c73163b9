#pragma once
// A PDF 1.4 file of JPEG pages, each page the size of its image at 96
// pixels per inch. The JPEG data is embedded as it is (DCT filter), so the
// writer neither decodes nor compresses anything.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::files {

struct ImagePage {
  std::string jpeg;  // 8-bit, three-channel baseline JPEG
  uint32_t width = 0;
  uint32_t height = 0;
};

// The whole file's bytes. `pages` must not be empty.
std::string write_images_pdf(const std::vector<ImagePage>& pages);

}  // namespace tarnel::files
