/*
 * Runs the folder check against a fresh folder, a repeated call, a link and a folder open to
 * others.
 */
#include "common/user_temp.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/test_environment.h"
#include "common/test_files.h"

namespace tarnel {
namespace {

namespace fs = std::filesystem;

TEST(UserTemp, CreatesAPrivateFolderAndRefusesAnyOther) {
  testing::TempDir dir;
  testing::ScopedEnvironment env;
  // Declared after the folder, the environment is put back before the folder is removed.
  env.set("XDG_RUNTIME_DIR", dir.path());
  auto made = user_temp_dir("org.example.app");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, dir.path() / "org.example.app");
  struct stat st{};
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(user_temp_dir("org.example.app"));  // found again

  // A link planted in its place, or a folder others may enter, is refused.
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "linked");
  EXPECT_FALSE(user_temp_dir("linked"));
  fs::create_directory(dir.path() / "open");
  // Set explicitly, since the umask limits the mode create_directory gives: with umask 077 the
  // folder would be private and accepted.
  fs::permissions(dir.path() / "open", fs::perms::all);
  EXPECT_FALSE(user_temp_dir("open"));
}

}  // namespace
}  // namespace tarnel
