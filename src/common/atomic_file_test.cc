/*
 * Checks the file functions on real files in a temporary folder of each test's own, looking at the
 * returned error and then at what is left on disk: which names exist and what they hold. Two
 * result styles meet here: write_file_atomic and move_aside give a result that is true on success,
 * while create_new_file and rename_no_replace return an error_code, which is false on success.
 */
#include "common/atomic_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnel {
namespace {
namespace fs = std::filesystem;

using testing::put;
using testing::slurp;

// temp must be declared before dir, whose initialiser asks it for the path.
class AtomicFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const { return testing::file_names(dir); }
  testing::TempDir temp;
  fs::path dir = temp.path();
};

TEST_F(AtomicFileTest, ReplacesWholeAndLeavesNoTemporary) {
  // The old text is longer than the new, so a write in place without truncation would leave a tail
  // to be seen.
  put(dir / "a.json", "old contents that are longer");
  ASSERT_TRUE(write_file_atomic(dir / "a.json", "new"));
  EXPECT_EQ(slurp(dir / "a.json"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

TEST_F(AtomicFileTest, FailedRenameKeepsTargetAndRemovesTheTemporary) {
  // A non-empty folder in the target's place cannot be renamed over.
  fs::create_directory(dir / "a.json");
  put(dir / "a.json" / "inside", "keep");

  auto r = write_file_atomic(dir / "a.json", "new");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
  // The temporary is made beside its target, so a leftover would show up in this listing.
  EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
  EXPECT_EQ(slurp(dir / "a.json" / "inside"), "keep");
}

// Interrupted writes leave their temporaries: only regular files of exactly
// our pattern for that target go.
TEST_F(AtomicFileTest, StaleTemporariesOfATargetAreRemoved) {
  put(dir / ".a.json.tmp-0123456789abcdef", "cut");
  put(dir / ".a.json.tmp-fedcba9876543210", "cut");
  // Four hex digits instead of 16 fail the length check.
  put(dir / ".a.json.tmp-0123", "not ours");
  put(dir / ".b.json.tmp-0123456789abcdef", "another target's");
  put(dir / "other", "x");
  // The link's name fits the pattern and it points to a regular file, so only the explicit symlink
  // check spares it. The folder made next is spared by the regular-file check.
  fs::create_symlink(dir / "other", dir / ".a.json.tmp-aaaaaaaaaaaaaaaa");
  fs::create_directory(dir / ".a.json.tmp-bbbbbbbbbbbbbbbb");
  EXPECT_EQ(remove_stale_temporaries(dir / "a.json"), 2u);
  EXPECT_EQ(names(), (std::vector<std::string>{".a.json.tmp-0123", ".a.json.tmp-aaaaaaaaaaaaaaaa",
                                               ".a.json.tmp-bbbbbbbbbbbbbbbb", ".b.json.tmp-0123456789abcdef",
                                               "other"}));
  EXPECT_EQ(slurp(dir / "other"), "x");
  EXPECT_TRUE(is_temporary_of(dir / "a.json", ".a.json.tmp-0123456789abcdef"));
}

// Moving aside needs no read access and never replaces an earlier copy.
TEST_F(AtomicFileTest, MoveAsideTakesAFreeBadName) {
  put(dir / "a.json.bad", "first");
  fs::create_directory(dir / "a.json");  // unreadable as a file
  // The first choice, .bad, is taken, so the second try, .bad.2, is used.
  auto moved = move_aside(dir / "a.json");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, dir / "a.json.bad.2");
  EXPECT_EQ(slurp(dir / "a.json.bad"), "first");
  EXPECT_TRUE(fs::is_directory(dir / "a.json.bad.2"));
  EXPECT_FALSE(move_aside(dir / "a.json"));  // nothing left to move
}

TEST_F(AtomicFileTest, MissingFolderIsAnOsErrorText) {
  // Opening the temporary fails with ENOENT. Only EEXIST leads to a try with another name, so this
  // error comes back at once.
  auto r = write_file_atomic(dir / "no" / "a.json", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST_F(AtomicFileTest, CreateNewFileNeverReplaces) {
  EXPECT_FALSE(create_new_file(dir / "out.png", "one"));
  EXPECT_EQ(slurp(dir / "out.png"), "one");

  EXPECT_EQ(create_new_file(dir / "out.png", "two"), std::errc::file_exists);
  EXPECT_EQ(slurp(dir / "out.png"), "one");

  // A dangling symlink is a taken name too: nothing is created behind it.
  fs::create_symlink(dir / "elsewhere", dir / "link.png");
  EXPECT_EQ(create_new_file(dir / "link.png", "x"), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST_F(AtomicFileTest, RenameNoReplace) {
  put(dir / "a", "a");
  put(dir / "b", "b");
  EXPECT_EQ(rename_no_replace(dir / "a", dir / "b"), std::errc::file_exists);
  EXPECT_EQ(slurp(dir / "a"), "a");
  EXPECT_EQ(slurp(dir / "b"), "b");

  EXPECT_FALSE(rename_no_replace(dir / "a", dir / "c"));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(slurp(dir / "c"), "a");
}

}  // namespace
}  // namespace tarnel
