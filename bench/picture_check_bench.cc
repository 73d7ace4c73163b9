// The cost of making one picture of album art into the still PNG the page
// gets (its first frame decoded whole, averaged down, encoded afresh),
// beside a ruler measured in the same run: an FNV-1a hash of the same
// bytes, which the media loop computes for every picture it takes. And the
// resident memory around one picture made at the budget: before, at the
// highest, and after. The pictures are made by ImageMagick's `convert` as
// the run starts: a cover as a streaming service sends it, and some at the
// budget.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/pictures/picture_check.h"

namespace tarnel::platform::linux_desktop {
namespace {

std::vector<uint8_t> made_picture(const std::string& size, const std::string& name, const std::string& options = "") {
  auto dir = std::filesystem::temp_directory_path() / "tarnel-picture-bench";
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  if (!std::filesystem::exists(path)) {
    std::string command =
        "convert -size " + size + " plasma:fractal -blur 0x2 -depth 8 -quality 90 " + options + " " + path.string();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert failed: %s\n", command.c_str());
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void check(benchmark::State& s, const std::string& size, const std::string& name) {
  auto bytes = made_picture(size, name);
  if (!still_picture(bytes)) return s.SkipWithError("the picture is refused");
  for (auto _ : s) benchmark::DoNotOptimize(still_picture(bytes));
  s.counters["bytes"] = double(bytes.size());
}

// This process's resident memory, and its highest since the last reset, in MB.
double status_mb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::stod(line.substr(std::strlen(field))) / 1024;
  return 0;
}

void memory(benchmark::State& s, const std::string& size, const std::string& name, const std::string& options) {
  auto bytes = made_picture(size, name, options);
  for (auto _ : s) {
    std::ofstream("/proc/self/clear_refs") << "5";
    s.counters["rss_before_MB"] = status_mb("VmRSS:");
    // On a thread of its own, as the art readers decode: its allocations
    // come from an arena of their own, which glibc keeps.
    bool made = false;
    std::thread([&] { made = bool(still_picture(bytes)); }).join();
    if (!made) return s.SkipWithError("the picture is refused");
    s.counters["rss_after_MB"] = status_mb("VmRSS:");
    s.counters["rss_peak_MB"] = status_mb("VmHWM:");
  }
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
BENCHMARK_CAPTURE(memory, PngInterlaced3000, std::string("3000x3000"), std::string("cover-3000-interlaced.png"),
                  std::string("-interlace PNG"))
    ->Iterations(1);
BENCHMARK_CAPTURE(memory, JpegProgressive3000, std::string("3000x3000"), std::string("cover-3000-progressive.jpg"),
                  std::string("-interlace JPEG"))
    ->Iterations(1);
BENCHMARK_CAPTURE(memory, Gif3000, std::string("3000x3000"), std::string("cover-3000.gif"), std::string())
    ->Iterations(1);

}  // namespace
}  // namespace tarnel::platform::linux_desktop
