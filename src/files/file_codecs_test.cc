#include "files/file_codecs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kBuiltModule = TARNEL_FILE_CODECS;

// A copy of the built module in a fresh folder of ours, for the checks that
// look at where it sits.
fs::path copy_module(const TempDir& dir, fs::perms folder_perms = fs::perms::owner_all) {
  fs::path folder = dir.path() / "lib";
  fs::create_directory(folder);
  fs::copy_file(kBuiltModule, folder / kFileCodecsModule);
  fs::permissions(folder, folder_perms);
  return folder / kFileCodecsModule;
}

TEST(FileCodecs, TheBuiltModuleOpensWithItsTable) {
  TempDir dir;
  auto codecs = load_file_codecs(copy_module(dir));
  ASSERT_TRUE(codecs) << codecs.error();
  EXPECT_EQ((*codecs)->version, kFileCodecsVersion);
  EXPECT_NE((*codecs)->pdf_shrink, nullptr);
  // A build made with umask 002 gives write to the user's own group.
  TempDir grouped;
  auto shared_with_group = load_file_codecs(copy_module(grouped, fs::perms::owner_all | fs::perms::group_all));
  EXPECT_TRUE(shared_with_group) << shared_with_group.error();
  // The executable's own folder is where a test's executable sits too.
  auto beside = file_codecs();
  ASSERT_TRUE(beside) << beside.error();
}

TEST(FileCodecs, AModuleThatCannotBeTrustedOrOpenedIsAClearError) {
  TempDir dir;
  fs::path real = copy_module(dir);
  fs::path link = dir.path() / "link.so";
  fs::create_symlink(real, link);
  fs::path junk = dir.path() / "junk.so";
  std::ofstream(junk) << "not a shared object";
  TempDir open;
  fs::path in_shared_folder = copy_module(open, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  fs::path world_writable = dir.path() / "world.so";
  fs::copy_file(real, world_writable);
  fs::permissions(world_writable, fs::perms::others_write, fs::perm_options::add);

  const struct {
    fs::path path;
    std::string why;
  } cases[] = {
      {dir.path() / "missing.so", "file not found"},
      {"tarnel_file_codecs.so", "not an absolute path"},
      {link, "not a regular file"},
      {world_writable, "writable by others"},
      {in_shared_folder, "writable by others"},
      {junk, "junk.so: "},
  };
  for (const auto& c : cases) {
    auto codecs = load_file_codecs(c.path);
    ASSERT_FALSE(codecs) << c.path;
    EXPECT_TRUE(codecs.error().starts_with("Pustaka gambar dan PDF tidak dapat dimuat (")) << codecs.error();
    EXPECT_NE(codecs.error().find(c.why), std::string::npos) << codecs.error();
  }
}

}  // namespace
}  // namespace tarnel::files
