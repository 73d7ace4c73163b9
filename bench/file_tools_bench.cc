// The file tools on real programs, each beside its ruler run directly in the
// same process: PDF shrink of a 20-page photo PDF beside qpdf rewriting the
// same file, and a zip of a 200 MB folder beside 7-Zip (7zz) and bsdtar
// zipping the same folder; an extraction into a folder of 199,991 entries
// beside `find` walking it. Wall time, since the work is in child programs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "common/process_runner.h"
#include "common/test_files.h"
#include "files/test_desktop.h"
#include "files/archive_actions.h"
#include "files/file_action.h"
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

// An extraction into a folder of 199,991 entries, just under the 200,000
// its look for links goes through: its turn at the folder lasts about two looks
// and the move, and this bounds how long another extraction waits for it.
// The ruler is `find` walking the same folder.
struct ManyEntries {
  testing::TempDir dir;
  fs::path folder = dir.path() / "many";
  fs::path archive = dir.path() / "source.tar.gz";
  ManyEntries() {
    fs::create_directories(folder / "entries");
    for (int i = 0; i < 199'990; ++i) std::ofstream(folder / "entries" / std::to_string(i));
    fs::create_directories(dir.path() / "made");
    std::ofstream(dir.path() / "made" / "a.txt") << "a";
    fs::create_symlink("a.txt", dir.path() / "made" / "l");
    ProcessCommand pack;
    pack.program = "bsdtar";
    pack.args = {"-czf", archive.native(), "-C", (dir.path() / "made").native(), "a.txt", "l"};
    make_posix_process_runner()->run(pack);
  }
};

ManyEntries& many_entries() {
  static ManyEntries f;
  return f;
}

void BM_ExtractBesideManyEntries(benchmark::State& s) {
  auto& f = many_entries();
  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr};
  for (auto _ : s) {
    s.PauseTiming();
    fs::path copy = f.folder / "source.tar.gz";
    fs::copy_file(f.archive, copy, fs::copy_options::overwrite_existing);
    s.ResumeTiming();
    auto r = run_file_action(ctx, "extract_here", {copy.native()});
    if (!r) s.SkipWithError(("extract failed: " + r.error().key).c_str());
    s.PauseTiming();
    for (const char* name : {"a.txt", "l", "source.tar.gz"}) fs::remove(f.folder / name);
    s.ResumeTiming();
  }
}
BENCHMARK(BM_ExtractBesideManyEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Ruler_FindManyEntries(benchmark::State& s) {
  auto& f = many_entries();
  ProcessCommand find;
  find.program = "find";
  find.args = {f.folder.native()};
  find.output_cap = 64 << 20;
  for (auto _ : s) run_or_skip(s, find);
}
BENCHMARK(BM_Ruler_FindManyEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tarnel::files
