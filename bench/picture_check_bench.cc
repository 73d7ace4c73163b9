// The cost of checking one picture of album art (decoded to its end before
// the page gets it), beside a ruler measured in the same run: an FNV-1a
// hash of the same bytes, which the media loop computes for every picture
// it takes. The pictures are made by ImageMagick's `convert` as the run
// starts: a cover as a streaming service sends it, and two at the budget.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/pictures/picture_check.h"

namespace tarnel::platform::linux_desktop {
namespace {

std::vector<uint8_t> made_picture(const std::string& size, const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / "tarnel-picture-bench";
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  if (!std::filesystem::exists(path)) {
    std::string command = "convert -size " + size + " plasma:fractal -blur 0x2 -depth 8 -quality 90 " + path.string();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert failed: %s\n", command.c_str());
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void check(benchmark::State& s, const std::string& size, const std::string& name) {
  auto bytes = made_picture(size, name);
  if (!check_picture(bytes)) return s.SkipWithError("the picture is refused");
  for (auto _ : s) benchmark::DoNotOptimize(check_picture(bytes));
  s.counters["bytes"] = double(bytes.size());
}

void ruler(benchmark::State& s, const std::string& size, const std::string& name) {
  auto bytes = made_picture(size, name);
  for (auto _ : s) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    benchmark::DoNotOptimize(h);
  }
}

BENCHMARK_CAPTURE(check, Jpeg640, std::string("640x640"), std::string("cover-640.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ruler, Jpeg640, std::string("640x640"), std::string("cover-640.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(check, Jpeg3000, std::string("3000x3000"), std::string("cover-3000.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ruler, Jpeg3000, std::string("3000x3000"), std::string("cover-3000.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(check, Png3000, std::string("3000x3000"), std::string("cover-3000.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ruler, Png3000, std::string("3000x3000"), std::string("cover-3000.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(check, Webp3000, std::string("3000x3000"), std::string("cover-3000.webp"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ruler, Webp3000, std::string("3000x3000"), std::string("cover-3000.webp"))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnel::platform::linux_desktop
