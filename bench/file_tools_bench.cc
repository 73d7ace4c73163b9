// The file tools on real programs, each beside its ruler run directly in the
// same process: PDF shrink of a 20-page photo PDF beside qpdf rewriting the
// same file, and a zip of a 200 MB folder beside 7-Zip (7zz) and bsdtar
// zipping the same folder. Wall time, since the work is in child programs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "common/process_runner.h"
#include "common/test_files.h"
#include "files/test_desktop.h"
#include "files/archive_actions.h"
#include "files/pdf_shrink.h"
#include "files/test_pdfs.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::NoDesktop;

struct Fixtures {
  testing::TempDir dir;
  fs::path pdf = dir.path() / "photos.pdf";
  fs::path folder = dir.path() / "data";
  Fixtures() {
    testing::PdfOptions options;
    std::string photo = testing::noise_jpeg(2000, 1500, 3);
    for (int i = 0; i < 20; ++i) options.images.push_back({photo, 2000, 1500, "/DeviceRGB", ""});
    testing::write_test_pdf(pdf, options);
    // 200 files of 1 MiB: half text that compresses, half noise that does not.
    fs::create_directories(folder);
    std::mt19937_64 rng(7);
    std::string block(1 << 20, ' ');
    for (int f = 0; f < 200; ++f) {
      if (f % 2 == 0) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = "lorem ipsum dolor sit amet\n"[(i + f) % 27];
      } else {
        for (size_t i = 0; i < block.size(); i += 8) {
          uint64_t v = rng();
          std::memcpy(&block[i], &v, 8);
        }
      }
      std::ofstream(folder / ("f" + std::to_string(f) + ".bin"), std::ios::binary) << block;
    }
    std::fprintf(stderr, "photo PDF: %llu bytes\n", static_cast<unsigned long long>(fs::file_size(pdf)));
  }
};

Fixtures& fixtures() {
  static Fixtures f;
  return f;
}

void run_or_skip(benchmark::State& s, ProcessCommand c) {
  auto out = make_posix_process_runner()->run(c);
  if (!out || !out->success()) s.SkipWithError(("failed: " + c.program).c_str());
}

void BM_PdfShrink(benchmark::State& s) {
  auto& f = fixtures();
  size_t size = 0;
  for (auto _ : s) {
    auto bytes = shrink_pdf_bytes(f.pdf);
    if (!bytes) s.SkipWithError("shrink failed");
    else size = bytes->size();
  }
  s.counters["in_MB"] = double(fs::file_size(f.pdf)) / 1e6;
  s.counters["out_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_PdfShrink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Ruler_QpdfRewrite(benchmark::State& s) {
  auto& f = fixtures();
  fs::path out = f.dir.path() / "qpdf-out.pdf";
  for (auto _ : s) run_or_skip(s, {.program = "qpdf", .args = {"--object-streams=disable", f.pdf, out}, .raw_argument = {}, .env = {}, .cwd = {}, .time_limit = {}});
  s.counters["out_MB"] = double(fs::file_size(out)) / 1e6;
}
BENCHMARK(BM_Ruler_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Zip200MB(benchmark::State& s) {
  auto& f = fixtures();
  NoDesktop desktop;
  FileActionContext ctx{desktop};
  for (auto _ : s) {
    auto r = run_file_action(ctx, "zip", {f.folder.string()});
    if (!r) s.SkipWithError("zip failed");
    else fs::remove(*r->output);
  }
}
BENCHMARK(BM_Zip200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Ruler_7zzZip(benchmark::State& s) {
  auto& f = fixtures();
  fs::path out = f.dir.path() / "ruler.zip";
  for (auto _ : s) {
    run_or_skip(s, {.program = "7zz", .args = {"a", "-tzip", "-bd", out, "data"}, .raw_argument = {}, .env = {}, .cwd = f.dir.path(), .time_limit = {}});
    fs::remove(out);
  }
}
BENCHMARK(BM_Ruler_7zzZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Ruler_BsdtarZip(benchmark::State& s) {
  auto& f = fixtures();
  fs::path out = f.dir.path() / "ruler2.zip";
  for (auto _ : s) {
    run_or_skip(s, {.program = "bsdtar", .args = {"-a", "-c", "-f", out, "-C", f.dir.path(), "data"}, .raw_argument = {}, .env = {}, .cwd = {}, .time_limit = {}});
    fs::remove(out);
  }
}
BENCHMARK(BM_Ruler_BsdtarZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace tarnel::files
