/*
 * Runs `file_properties` on real files in temporary folders, first one item at a time, then a
 * folder and mixed selections. The expected counts and sizes follow from the few bytes written
 * here, so a change to the fixtures changes the sums below.
 */
#include "files/properties.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/test_pdfs.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::put;
using testing::TempDir;

TEST(Properties, OneItem) {
  TempDir dir;
  put(dir.path() / "photo.JPG", testing::noise_jpeg(400, 300, 3));
  // The extension promises an image but the content is not one: the extra facts become null and
  // the call still succeeds.
  put(dir.path() / "fake.png", "not an image");
  testing::write_test_pdf(dir.path() / "three.pdf", {.images = {}, .text_pages = 3});
  // The catalog has no /Pages entry, which must read as 0 pages and not as unreadable.
  put(dir.path() / "no tree.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
  put(dir.path() / "old.txt", "12345");
  // 365 days before 1970, so the seconds are negative and both times must come out as null.
  struct utimbuf old {-86400 * 365, -86400 * 365};
  ASSERT_EQ(::utime((dir.path() / "old.txt").c_str(), &old), 0);

  auto props = [&](const char* name) { return *file_properties({(dir.path() / name).string()}); };
  auto photo = props("photo.JPG");
  EXPECT_EQ(photo["ext"], "jpg");
  EXPECT_EQ(photo["files"], 0);
  EXPECT_EQ(photo["location"], dir.path().string());
  EXPECT_EQ(photo["extra"]["key"], "fileExtra.dimensions");
  EXPECT_EQ(photo["extra"]["vars"]["w"], "400");
  EXPECT_EQ(photo["extra"]["vars"]["h"], "300");
  EXPECT_TRUE(props("fake.png")["extra"].is_null());
  EXPECT_EQ(props("three.pdf")["extra"]["vars"]["n"], "3");
  EXPECT_EQ(props("no tree.pdf")["extra"]["vars"]["n"], "0");
  auto old_file = props("old.txt");
  EXPECT_EQ(old_file["size"], 5);
  EXPECT_TRUE(old_file["modifiedMs"].is_null());
  EXPECT_TRUE(old_file["accessedMs"].is_null());
  EXPECT_EQ(unix_millis(1, 999'999'999), 1999);
}

TEST(Properties, FoldersAndSeveralItems) {
  TempDir dir;
  fs::path folder = dir.path() / "Docs";
  fs::create_directories(folder / "sub");
  put(folder / "a", "1");
  put(folder / "b", "22");
  // The folder now holds 1 + 2 + 3 × 3 = 12 bytes in 5 files, with "sub" as the one folder
  // counted.
  for (auto* n : {"c", "d", "e"}) put(folder / "sub" / n, "333");
  // A link out is neither counted nor followed.
  fs::create_directory_symlink(dir.path(), folder / "loop");
  auto one = *file_properties({folder.string()});
  // Comparing the dumped text also fixes the order of the keys. The three times cannot be known
  // beforehand and are copied from the answer.
  EXPECT_EQ(one.dump(), ordered_json({{"count", 1}, {"name", "Docs"}, {"location", dir.path().string()},
                                      {"isDir", true}, {"ext", ""}, {"size", 12}, {"files", 5}, {"folders", 1},
                                      {"approx", false}, {"createdMs", one["createdMs"]},
                                      {"modifiedMs", one["modifiedMs"]}, {"accessedMs", one["accessedMs"]},
                                      {"readOnly", false}, {"hidden", false}, {"extra", nullptr}})
                            .dump());

  fs::create_directory(dir.path() / "other");
  put(dir.path() / "x", "xx");
  put(dir.path() / "other" / "y", "yyy");
  // "x" adds one file of 2 bytes: 5 + 1 = 6 files and 12 + 2 = 14 bytes. "Docs" now counts itself
  // beside "sub", giving 2 folders.
  auto several = *file_properties({(dir.path() / "x").string(), folder.string()});
  EXPECT_EQ(several["count"], 2);
  EXPECT_EQ(several["files"], 6);
  EXPECT_EQ(several["folders"], 2);
  EXPECT_EQ(several["size"], 14);
  EXPECT_EQ(several["name"], "");
  EXPECT_TRUE(several["modifiedMs"].is_null());
  EXPECT_EQ(several["location"], dir.path().string());
  // The two files lie in different folders, so there is no common location to show.
  EXPECT_EQ((*file_properties({(dir.path() / "x").string(), (dir.path() / "other" / "y").string()}))["location"], "");

  // The ceiling, made small: exactly that many entries counted.
  auto capped = *file_properties({folder.string()}, 4);
  // The folder has 6 countable entries, two over the ceiling. Which 4 are reached depends on the
  // listing order, so only the sum of files and folders is checked.
  EXPECT_TRUE(capped["approx"]);
  EXPECT_EQ(capped["files"].get<int>() + capped["folders"].get<int>(), 4);

  EXPECT_EQ(file_properties({}).error().key, "fileErr.noFiles");
  // One missing path fails the whole call, and the error names that path, not the one that was
  // found.
  EXPECT_EQ(file_properties({(dir.path() / "x").string(), (dir.path() / "gone").string()}).error(),
            add_message_var(new_file_message("fileErr.notFound"), "name", "gone"));
}

}  // namespace
}  // namespace tarnel::files
