// PngSuite (testdata/pngsuite, with its licence) through every image tool:
// each valid image is converted, shrunk, turned, traced, cropped and sized;
// each corrupt one ("x..." names) is refused by every tool that decodes it,
// with an error, and leaves nothing beside it. A tally per tool is printed.
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "common/process_runner.h"
#include "common/test_files.h"
#include "common/test_environment.h"
#include "files/convert.h"
#include "files/crop.h"
#include "files/image_actions.h"
#include "files/properties.h"
#include "files/test_env.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TempDir;

struct Answer {
  bool ok = false;
  std::string text;
};

Answer answer_of(const FileResult<FileToolResult>& r) {
  if (r) return {true, "ok"};
  return {false, r.error().key + (r.error().vars.contains("detail") ? " " + r.error().vars.at("detail") : "")};
}
template <typename T>
Answer answer_of(const Result<T>& r) {
  return r ? Answer{true, "ok"} : Answer{false, r.error()};
}

TEST(PngSuite, EveryImageToolOnEveryImage) {
  fs::path suite = TARNEL_SOURCE_DIR "/src/files/testdata/pngsuite";
  std::vector<fs::path> images;
  for (auto& e : fs::directory_iterator(suite))
    if (e.path().extension() == ".png") images.push_back(e.path());
  std::sort(images.begin(), images.end());
  ASSERT_GT(images.size(), 150u);

  // Tracing works in the private temporary folder: a fresh one of this test.
  TempDir runtime;
  ScopedEnvironment env;
  env.set("XDG_RUNTIME_DIR", runtime.path());
  auto host = make_posix_process_runner();
  ConvertContext ctx{*host, testing::path_env("/usr/bin")};
  auto image_op = [](const char* op) {
    return [op](const fs::path& p) { return answer_of(run_image_action(op, {p.string()})); };
  };
  auto convert = [&](const char* action) {
    return [&ctx, action](const fs::path& p) { return answer_of(convert_files(ctx, action, {p.string()})); };
  };
  std::vector<std::pair<std::string, std::function<Answer(const fs::path&)>>> tools = {
      {"img_png", image_op("png")},       {"img_jpg", image_op("jpg")},         {"img_webp", image_op("webp")},
      {"img_bmp", image_op("bmp")},       {"img_shrink", image_op("shrink")},   {"img_rotate", image_op("rotate")},
      {"img_rmbg", image_op("rmbg")},     {"img_pdf", image_op("pdf")},         {"img_ico", convert("img_ico")},
      {"img_svg", convert("img_svg")},
      {"crop_preview", [](const fs::path& p) { return answer_of(file_crop_preview(p)); }},
      {"crop_apply", [](const fs::path& p) { return answer_of(file_crop_apply(p, CropRect{0, 0, 1, 1})); }},
      {"properties",
       [](const fs::path& p) {
         auto r = file_properties({p.string()});
         if (!r) return Answer{false, r.error().key};
         return (*r)["extra"].is_null() ? Answer{false, "no dimensions"} : Answer{true, "ok"};
       }},
  };

  std::map<std::string, std::pair<int, int>> tally;  // tool: valid done, corrupt refused
  for (const auto& source : images) {
    bool corrupt = source.filename().string().starts_with("x");
    for (const auto& [tool, run] : tools) {
      SCOPED_TRACE(source.filename().string() + " " + tool);
      TempDir dir;
      fs::path image = dir.path() / source.filename();
      fs::copy_file(source, image);
      Answer got = run(image);
      if (corrupt) {
        // Properties read the header alone: a picture whose damage lies in
        // its pixel data (xcsn0g01: a bad checksum there) still has a size.
        if (tool != "properties" || source.filename() != "xcsn0g01.png") {
          EXPECT_FALSE(got.ok);
        }
        EXPECT_EQ(testing::file_names(dir.path()), std::vector<std::string>{source.filename().string()});
        if (!got.ok) ++tally[tool].second;
      } else if (tool == "img_rmbg" && !got.ok) {
        // A picture with no background to tell apart says so.
        EXPECT_EQ(got.text, "fileErr.bgNotFound");
      } else {
        EXPECT_TRUE(got.ok) << got.text;
        if (got.ok) ++tally[tool].first;
      }
    }
  }
  for (auto& [tool, counts] : tally)
    std::cout << "  " << tool << ": " << counts.first << " valid images done, " << counts.second
              << " corrupt refused\n";
}

}  // namespace
}  // namespace tarnel::files
