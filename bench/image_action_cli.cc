// Runs one image action the way `file_action` does, for the image benchmark
// (bench/image_bench.py), which times it beside other programs.
//
//   image_action_cli fixtures <folder>   writes photo.jpg (6000 x 4000) and
//                                         subject.png (2000 x 2000)
//   image_action_cli <op> <path>...      e.g. png photo.jpg
//   image_action_cli big <path> <side>    writes a side x side RGB PNG that
//                                         compresses to almost nothing
//   image_action_cli parallel <n> <op> <path>
//       runs the action on n copies of the file at once (each its own
//       worker, as n page calls would) and prints the wall time, the peak
//       resident size and the resident size once all have answered
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/image/image_codec.h"
#include "files/codecs/image_actions.h"

namespace {

using vips::VImage;

// A photograph stand-in: smooth structure at several scales with a little
// grain, so that it compresses like a photo rather than like noise or flat
// colour.
VImage photo_like(int w, int h) {
  std::vector<VImage> bands;
  for (int cell : {512, 300, 180}) {
    VImage p = VImage::perlin(w, h, VImage::option()->set("cell_size", cell)->set("seed", cell));
    bands.push_back(p);
  }
  VImage rgb = VImage::bandjoin(bands);
  VImage grain = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 4.0)->set("mean", 0.0));
  return ((rgb * 110 + 128) + grain).cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

int make_fixtures(const std::string& folder) {
  tarnel::files::ensure_vips();
  photo_like(6000, 4000).jpegsave((folder + "/photo.jpg").c_str(), VImage::option()->set("Q", 90));
  // A textured disc on a gently graded light background.
  const int side = 2000;
  VImage xy = VImage::xyz(side, side);
  VImage dx = xy[0] - side / 2.0, dy = xy[1] - side / 2.0;
  VImage inside = (dx * dx + dy * dy) < (650.0 * 650.0);
  VImage background = (xy[1] * (20.0 / side) + 225).cast(VIPS_FORMAT_UCHAR);
  VImage bg3 = VImage::bandjoin({background, background, background});
  VImage subject = inside.ifthenelse(photo_like(side, side), bg3);
  subject.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .pngsave((folder + "/subject.png").c_str());
  return 0;
}

// A large flat picture with a little structure: decodes to side^2 x 3
// bytes from a file of a few hundred KB.
int make_big(const std::string& path, int side) {
  tarnel::files::ensure_vips();
  VImage xy = VImage::xyz(side, side);
  VImage stripes = ((xy[0] / 1000).cast(VIPS_FORMAT_INT) % 2 * 60 + 120).cast(VIPS_FORMAT_UCHAR);
  VImage::bandjoin({stripes, stripes, stripes})
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .pngsave(path.c_str());
  return 0;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int run_parallel(int n, const std::string& op, const std::string& path) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tarnel-image-parallel-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> copies;
  for (int i = 0; i < n; ++i) {
    fs::path copy = dir / ("in" + std::to_string(i) + fs::path(path).extension().string());
    fs::copy_file(path, copy);
    copies.push_back(copy.string());
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  std::vector<std::string> answers(n);
  // The workers stay alive until the sizes are read, as the program's
  // pool threads do: what a thread keeps counts.
  std::mutex mutex;
  std::condition_variable cv;
  int finished = 0;
  bool release = false;
  for (int i = 0; i < n; ++i)
    workers.emplace_back([&, i] {
      auto r = tarnel::files::codecs::run_image_action(op, {copies[i]});
      answers[i] = r ? "ok" : tarnel::files::to_json(r.error()).dump();
      std::unique_lock lock(mutex);
      ++finished;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return finished == n; });
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  long after = resident_kib();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  for (auto& w : workers) w.join();
  std::printf("%d x %s: %.1f s, peak RSS %.0f MiB, RSS after %.0f MiB\n", n, op.c_str(), seconds,
              usage.ru_maxrss / 1024.0, after / 1024.0);
  for (int i = 0; i < n; ++i) std::printf("  call %d: %s\n", i, answers[i].c_str());
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s fixtures <folder> | <op> <path>...\n", argv[0]);
    return 2;
  }
  const std::string op = argv[1];
  if (op == "fixtures") return make_fixtures(argv[2]);
  if (op == "big" && argc == 4) return make_big(argv[2], std::stoi(argv[3]));
  if (op == "parallel" && argc == 5) return run_parallel(std::stoi(argv[2]), argv[3], argv[4]);
  std::vector<std::string> paths(argv + 2, argv + argc);
  auto result = tarnel::files::codecs::run_image_action(op, paths);
  if (!result) {
    std::fprintf(stderr, "%s\n", tarnel::files::to_json(result.error()).dump().c_str());
    return 1;
  }
  std::printf("%s\n", tarnel::files::to_json(*result).dump().c_str());
  return 0;
}
