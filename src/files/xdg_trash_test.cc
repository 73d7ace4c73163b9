/*
 * Runs the trash against real folders: a temporary directory stands for the home trash and
 * /dev/shm, where it is a separate file system, for another volume. The tests trash items, read
 * the records back through trash_path_unescape and undo the move with restore, so the record has
 * to be good enough to bring an item home. Failure cases check that the item is still in place
 * afterwards.
 */
#include "files/xdg_trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::put;
using testing::slurp;
using testing::TempDir;

// The Path= line of a record.
std::string recorded_path(const fs::path& info) {
  // A record that cannot be opened makes the first getline fail, so it gives the same empty result
  // as one without a path line.
  std::ifstream in(info);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Path=")) return trash_path_unescape(line.substr(5));
  return "";
}

// Restores an item as a file manager would: back to its recorded path.
void restore(const fs::path& trash, const std::string& name, const fs::path& top = {}) {
  fs::path original = recorded_path(trash / "info" / (name + ".trashinfo"));
  // Records in a volume's trash are relative to its top, so the caller passes that top; home
  // records are absolute and need none.
  if (!top.empty()) original = top / original;
  fs::rename(trash / "files" / name, original);
  fs::remove(trash / "info" / (name + ".trashinfo"));
}

TEST(XdgTrash, EscapesTheRecordedPath) {
  // The letter ü is two bytes in UTF-8, C3 and BC, hence two escapes. The percent sign must be
  // escaped as well, or unescaping could not tell it from the start of an escape.
  EXPECT_EQ(trash_path_escape("/home/me/a b/ü%.txt"), "/home/me/a%20b/%C3%BC%25.txt");
  EXPECT_EQ(trash_path_unescape("/home/me/a%20b/%C3%BC%25.txt"), "/home/me/a b/ü%.txt");
  auto text = trash_info_text("/x", 0);
  // Second 0 falls in 1969 or 1970 depending on the local time zone, so the check stops after the
  // century.
  EXPECT_TRUE(text.starts_with("[Trash Info]\nPath=/x\nDeletionDate=19")) << text;
}

TEST(XdgTrash, HomeTrashTakesItemsAndGivesThemBack) {
  TempDir dir;
  // The trash lies in the same temporary directory as the items, so both have one device and the
  // home trash is chosen.
  TrashPlaces places{dir.path() / "data" / "Trash", static_cast<unsigned>(::getuid())};
  fs::create_directories(dir.path() / "work" / "Docs");
  put(dir.path() / "work" / "Docs" / "in.txt", "in");
  put(dir.path() / "work" / "a b.txt", "A");
  fs::create_symlink(dir.path() / "work" / "a b.txt", dir.path() / "work" / "link");
  // The link comes last, when its target has already moved away. It dangles by then, and is still
  // found because the item is examined with lstat.
  std::vector<fs::path> items{dir.path() / "work" / "Docs", dir.path() / "work" / "a b.txt", dir.path() / "work" / "link"};
  ASSERT_TRUE(trash_items(items, places));
  EXPECT_TRUE(fs::is_empty(dir.path() / "work"));
  EXPECT_EQ(file_names(places.home_trash / "files"), (std::vector<std::string>{"Docs", "a b.txt", "link"}));
  EXPECT_EQ(recorded_path(places.home_trash / "info" / "a b.txt.trashinfo"), (dir.path() / "work" / "a b.txt").string());
  // The link went as a link; what it points to stayed where it was (now in the trash too).
  EXPECT_TRUE(fs::is_symlink(places.home_trash / "files" / "link"));
  struct stat st {};
  ASSERT_EQ(::stat((places.home_trash / "files").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second item of the same name gets a name of its own.
  put(dir.path() / "work" / "a b.txt", "second");
  // The first "a b.txt" still holds its record, so creating that record fails and the second round
  // takes the name with ".2".
  ASSERT_TRUE(trash_items({dir.path() / "work" / "a b.txt"}, places));
  EXPECT_EQ(slurp(places.home_trash / "files" / "a b.txt.2"), "second");

  // The plain name belongs to the first item, so its text "A" comes back and not "second".
  restore(places.home_trash, "a b.txt");
  restore(places.home_trash, "Docs");
  EXPECT_EQ(slurp(dir.path() / "work" / "a b.txt"), "A");
  EXPECT_EQ(slurp(dir.path() / "work" / "Docs" / "in.txt"), "in");
}

TEST(XdgTrash, FailsWithoutDeletingWhenTheItemCannotGo) {
  TempDir dir;
  TrashPlaces places{dir.path() / "data" / "Trash", static_cast<unsigned>(::getuid())};
  put(dir.path() / "a.txt", "A");
  // A trash folder that is a link (someone else's) is refused.
  fs::create_directories(dir.path() / "data");
  fs::create_directories(dir.path() / "elsewhere");
  // The link's parent is on the item's device, so the home trash is chosen and its refusal ends
  // the call; no volume trash is tried in its place.
  fs::create_directory_symlink(dir.path() / "elsewhere", places.home_trash);
  // The call ends at a.txt, before the missing second item is looked at.
  auto r = trash_items({dir.path() / "a.txt", dir.path() / "gone"}, places);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.withFile");
  EXPECT_EQ(slurp(dir.path() / "a.txt"), "A");
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
  fs::remove(places.home_trash);
  // A missing item already fails at its own lstat, before a trash folder is chosen.
  r = trash_items({dir.path() / "gone"}, places);
  EXPECT_EQ(r.error().vars.at("detail"), "No such file or directory (os error 2)");
}

TEST(XdgTrash, ItemsOfAnotherVolumeGoToItsOwnTrash) {
  struct stat shm {}, tmp {};
  // Without a second device the home trash would be chosen and the test would prove nothing.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system to trash from";
  TempDir dir;
  TrashPlaces places{dir.path() / "data" / "Trash", static_cast<unsigned>(::getuid())};
  fs::path volume_trash = fs::path("/dev/shm") / (".Trash-" + std::to_string(places.uid));
  // Remembered so that the cleanup removes the volume's trash folder only when it was not there
  // before the test.
  bool had_trash = fs::exists(volume_trash);
  // The process id keeps test runs going on at the same time from using one file.
  fs::path item = fs::path("/dev/shm") / ("tarnel-trash-test-" + std::to_string(::getpid()));
  put(item, "on shm");
  ASSERT_TRUE(trash_items({item}, places));
  EXPECT_FALSE(fs::exists(item));
  EXPECT_FALSE(fs::exists(places.home_trash / "files" / item.filename()));
  // The record of a volume trash is relative to the volume's top.
  EXPECT_EQ(recorded_path(volume_trash / "info" / (item.filename().string() + ".trashinfo")), item.filename().string());
  restore(volume_trash, item.filename().string(), "/dev/shm");
  EXPECT_EQ(slurp(item), "on shm");
  fs::remove(item);
  if (!had_trash) fs::remove_all(volume_trash);
}

}  // namespace
}  // namespace tarnel::files
