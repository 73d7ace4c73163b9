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

class AtomicFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const { return testing::file_names(dir); }
  testing::TempDir temp;
  fs::path dir = temp.path();
};

TEST_F(AtomicFileTest, ReplacesWholeAndLeavesNoTemporary) {
  put(dir / "a.json", "old contents that are longer");
  ASSERT_TRUE(write_file_atomic(dir / "a.json", "new"));
  EXPECT_EQ(slurp(dir / "a.json"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

TEST_F(AtomicFileTest, NamedTemporaryIsTruncatedAndMovedOver) {
  put(dir / "a.json.tmp", "leftover of an earlier crash, quite long");
  ASSERT_TRUE(write_file_atomic(dir / "a.json", "{}", dir / "a.json.tmp"));
  EXPECT_EQ(slurp(dir / "a.json"), "{}");
  EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

TEST_F(AtomicFileTest, FailedRenameKeepsTargetAndCleansOnlyGeneratedTemporary) {
  // A non-empty folder in the target's place cannot be renamed over.
  fs::create_directory(dir / "a.json");
  put(dir / "a.json" / "inside", "keep");

  auto generated = write_file_atomic(dir / "a.json", "new");
  ASSERT_FALSE(generated);
  EXPECT_NE(generated.error().find("(os error "), std::string::npos) << generated.error();
  EXPECT_EQ(names(), std::vector<std::string>{"a.json"});

  auto named = write_file_atomic(dir / "a.json", "new", dir / "a.json.tmp");
  ASSERT_FALSE(named);
  EXPECT_EQ(slurp(dir / "a.json.tmp"), "new");
  EXPECT_EQ(slurp(dir / "a.json" / "inside"), "keep");
}

TEST_F(AtomicFileTest, MissingFolderIsAnOsErrorText) {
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
