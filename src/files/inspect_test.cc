/*
 * Checks the path descriptions and the tool report against real entries in temporary folders,
 * mostly through the JSON that file_inspect and file_tools lead to. The extension rule is tested
 * alone on plain names, since it needs no files.
 */
#include "files/inspect.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::TempDir;

TEST(Inspect, ExtensionRule) {
  struct Case {
    const char* name;
    const char* ext;
  } cases[] = {{"Report.PDF", "pdf"}, {".gitignore", ""}, {"archive.tar.gz", "gz"}, {"ends.", ""},
               {"..", ""},            {"noext", ""},      {"a.B", "b"}};
  for (auto& c : cases) EXPECT_EQ(name_extension(c.name), c.ext) << c.name;
}

TEST(Inspect, DescribesEachPathInOrder) {
  TempDir dir;
  put(dir.path() / "Report.PDF", "12345");
  // "sub" and the three files below make four children; the dot in the folder's name must not give
  // it an extension.
  fs::create_directories(dir.path() / "my.folder" / "sub");
  for (auto n : {"1", "2", "3"}) put(dir.path() / "my.folder" / n, "");
  fs::create_directory(dir.path() / "locked");
  std::string report = (dir.path() / "Report.PDF").string();
  std::string gone = (dir.path() / "Gone.Tar.GZ").string();
  // The report is listed twice to show that duplicates are kept, and "/" covers a path with no
  // last component.
  auto j = file_inspect({report, (dir.path() / "my.folder").string(), gone, report, "/"});
  ASSERT_EQ(j.size(), 5u);
  // Comparing the dumped text also fixes the order of the keys. The path is pasted in unescaped,
  // which works while it holds no quote or backslash.
  EXPECT_EQ(j[0].dump(), R"({"path":")" + report + R"(","name":"Report.PDF","ext":"pdf","isDir":false,"size":5,"children":null,"exists":true})");
  EXPECT_EQ(j[1]["children"], 4);
  EXPECT_EQ(j[1]["ext"], "");
  EXPECT_EQ(j[1]["size"], nullptr);
  EXPECT_EQ(j[1]["isDir"], true);
  EXPECT_EQ(j[2].dump(), R"({"path":")" + gone + R"(","name":"Gone.Tar.GZ","ext":"gz","isDir":false,"size":null,"children":null,"exists":false})");
  EXPECT_EQ(j[3], j[0]);
  EXPECT_EQ(j[4]["name"], "/");
  EXPECT_EQ(j[4]["isDir"], true);
  EXPECT_EQ(file_inspect({}).dump(), "[]");
}

// A link to a folder is described as the folder, here an empty one. A dangling link does not exist
// but still has an extension, since that comes from the name alone.
TEST(Inspect, LinksAreFollowed) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.txt");
  auto j = file_inspect({(dir.path() / "link").string(), (dir.path() / "dangling.txt").string()});
  EXPECT_EQ(j[0]["isDir"], true);
  EXPECT_EQ(j[0]["children"], 0);
  EXPECT_EQ(j[1]["exists"], false);
  EXPECT_EQ(j[1]["ext"], "txt");
}

TEST(Inspect, ToolsReportWhatIsOnThePath) {
  TempDir dir;
  put(dir.path() / "7zz", "");
  fs::create_directory(dir.path() / "rar");  // a folder does not count
  // Only PATH is answered, and with the test's folder, so programs installed on the machine cannot
  // change the result.
  auto env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "PATH") return dir.path().string();
    return std::nullopt;
  };
  EXPECT_EQ(to_json(file_tools(env)).dump(), R"({"rar":false,"sevenZip":true,"ffmpeg":false})");
}

}  // namespace
}  // namespace tarnel::files
