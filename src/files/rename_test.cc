/*
 * Runs the rename code against real files in temporary folders, from the check of the typed name
 * to the JSON form of the result. Apart from the name table, the tests call `file_rename` and
 * compare what it returns, and where files could have moved they also list the folder or read the
 * contents back. Most use the default `rename_item`; two pass a wrapper around it, one to fail in
 * the middle of a batch and one to take the target after planning. The expectations about upper
 * and lower case need a case-sensitive file system.
 */
#include "files/rename.h"

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::put;
using testing::TempDir;

TEST(Rename, NameChecks) {
  struct Case {
    const char* typed;
    const char* key;  // "" when accepted
    // The trimmed name when accepted. For a refusal it is the expected "name" variable, such as
    // "AUX" for "aux.txt" (upper case, no extension), or "" to leave that variable unchecked.
    const char* name;
  } cases[] = {
      {"  report  ", "", "report"},
      {"\xE2\x80\x83 spaced \xC2\xA0", "", "spaced"},
      {"   ", "fileErr.nameEmpty", ""},
      {"a:b", "fileErr.nameChars", ""},
      {"a|b", "fileErr.nameChars", ""},
      {"tab\there", "fileErr.nameChars", ""},
      {"bad?.", "fileErr.nameChars", ""},  // characters are checked first
      {"notes.", "fileErr.nameDot", ""},
      {"aux.txt", "fileErr.nameReserved", "AUX"},
      {"con", "fileErr.nameReserved", "CON"},
      {"Lpt3.log", "fileErr.nameReserved", "LPT3"},
      {"console", "", "console"},
      {"COM0", "", "COM0"},
      {"con .txt", "", "con .txt"},
  };
  for (auto& c : cases) {
    auto r = check_new_name(c.typed);
    if (*c.key == 0) {
      // ASSERT rather than EXPECT, since the next line reads the value; a failure here ends the
      // test and the later rows do not run.
      ASSERT_TRUE(r) << c.typed;
      EXPECT_EQ(*r, c.name);
    } else {
      ASSERT_FALSE(r) << c.typed;
      EXPECT_EQ(r.error().key, c.key) << c.typed;
      if (*c.name) {
        EXPECT_EQ(r.error().vars.at("name"), c.name);
      }
    }
  }
}

TEST(Rename, SeveralItemsGetNumbersAndKeepTheirExtensions) {
  // Two folders show that the number runs through the whole batch, not per folder: b.png becomes
  // "trip (2).png" though nothing else is in its folder.
  TempDir dir, other;
  put(dir.path() / "a.jpg", "1");
  put(other.path() / "b.png", "2");
  fs::create_directory(dir.path() / "Docs");
  auto r = file_rename({(dir.path() / "a.jpg").string(), (other.path() / "b.png").string(), (dir.path() / "Docs").string()},
                       "trip");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message, add_count_var(new_file_message("fileOk.renamedMany"), 3));
  EXPECT_EQ(r->paths, (std::vector<fs::path>{dir.path() / "trip (1).jpg", other.path() / "trip (2).png", dir.path() / "trip (3)"}));
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"trip (1).jpg", "trip (3)"}));
  EXPECT_EQ(file_names(other.path()), (std::vector<std::string>{"trip (2).png"}));
  // The typed name is used whole.
  put(dir.path() / "x.png", "");
  // With no extension of its own, y becomes "photo.jpg (2)": the typed ".jpg" counts as part of
  // the name, and the number follows it.
  put(dir.path() / "y", "");
  auto whole = file_rename({(dir.path() / "x.png").string(), (dir.path() / "y").string()}, "photo.jpg");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->paths.front(), dir.path() / "photo.jpg (1).png");
  EXPECT_EQ(to_json(*whole)["paths"][1], (dir.path() / "photo.jpg (2)").string());
}

TEST(Rename, OneItem) {
  TempDir dir;
  put(dir.path() / "a.txt", "a");
  std::string a = (dir.path() / "a.txt").string();
  // An item's own name is a success with its own message, not a clash with itself.
  auto same = file_rename({a}, "a.txt");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->message.key, "fileOk.renameSame");
  // A change of case only, when no other file holds that name.
  auto upper = file_rename({a}, "A.txt");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->message, add_message_var(new_file_message("fileOk.renamed"), "name", "A.txt"));
  EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"A.txt"});
  // Comparing the dumped text also fixes the order of the keys, which `ordered_json` keeps as
  // inserted.
  EXPECT_EQ(to_json(*upper).dump(), R"({"message":{"key":"fileOk.renamed","vars":{"name":"A.txt"}},"paths":[")" +
                                        (dir.path() / "A.txt").string() + R"("]})");
}

TEST(Rename, NeverReplaces) {
  TempDir dir;
  put(dir.path() / "a.txt", "a");
  put(dir.path() / "A.txt", "another file");
  put(dir.path() / "b.txt", "b");
  // On a case-sensitive file system A.txt is someone else's.
  auto r = file_rename({(dir.path() / "a.txt").string()}, "A.txt");
  EXPECT_EQ(r.error(), add_message_var(new_file_message("fileErr.exists"), "name", "A.txt"));
  EXPECT_EQ(file_rename({(dir.path() / "a.txt").string()}, "b.txt").error().vars.at("name"), "b.txt");
  EXPECT_EQ(testing::slurp(dir.path() / "A.txt"), "another file");
  EXPECT_EQ(testing::slurp(dir.path() / "b.txt"), "b");
  // The message carries only the file name, not the full path.
  EXPECT_EQ(file_rename({(dir.path() / "gone").string()}, "x").error(),
            add_message_var(new_file_message("fileErr.notFound"), "name", "gone"));
  EXPECT_EQ(file_rename({}, "x").error().key, "fileErr.noFiles");
}

TEST(Rename, FailureUndoesTheEarlierRenames) {
  TempDir dir;
  // Each file holds its own name, so the contents show later which file ended up where.
  for (auto n : {"a.txt", "b.txt", "c.txt"}) put(dir.path() / n, n);
  int calls = 0;
  RenameFn second_fails = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    // Only the second call fails; a later call, such as one that undoes a rename, would go through
    // to `rename_item`.
    if (++calls == 2) return std::make_error_code(std::errc::permission_denied);
    return rename_item(from, to);
  };
  auto r = file_rename({(dir.path() / "a.txt").string(), (dir.path() / "b.txt").string(), (dir.path() / "c.txt").string()},
                       "new", second_fails);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.withFile");
  // The error names the source that could not be renamed, not its planned target "new (2).txt".
  EXPECT_EQ(r.error().vars.at("name"), "b.txt");
  EXPECT_EQ(r.error().vars.at("detail"), "Permission denied (os error 13)");
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(testing::slurp(dir.path() / "a.txt"), "a.txt");
}

TEST(Rename, AFileAppearingAtTheTargetIsNotReplaced) {
  TempDir dir;
  put(dir.path() / "a.txt", "a");
  // Planned free, taken before the rename runs.
  RenameFn racing = [&](const fs::path& from, const fs::path& to) {
    put(to, "raced in");
    return rename_item(from, to);
  };
  auto r = file_rename({(dir.path() / "a.txt").string()}, "b.txt", racing);
  ASSERT_FALSE(r);
  // The clash comes from the rename itself, so the key differs from the `fileErr.exists` that
  // planning gives for a name already taken.
  EXPECT_EQ(r.error().key, "fileErr.withFile");
  EXPECT_EQ(testing::slurp(dir.path() / "b.txt"), "raced in");
  EXPECT_EQ(testing::slurp(dir.path() / "a.txt"), "a");
}

}  // namespace
}  // namespace tarnel::files
