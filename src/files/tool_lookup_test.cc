/*
 * Checks the lookups against empty files in temporary folders, with the environment given by each
 * test, so programs installed on the machine cannot change a result. Passing ';' explicitly lets
 * the Windows splitting rules run on any system.
 */
#include "files/tool_lookup.h"

#include <map>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/test_env.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::TempDir;
using testing::env_of;

TEST(ToolLookup, WindowsSearchPathQuotesGroupSemicolons) {
  EXPECT_EQ(split_search_path(R"(C:\a;"C:\b;c";D:\e)", ';'), (std::vector<std::string>{"C:\\a", "C:\\b;c", "D:\\e"}));
  TempDir dir;
  fs::create_directory(dir.path() / "b;c");
  put(dir.path() / "b;c" / "7z.exe", "");
  // Without the quotes this would split into a folder ending in "/b" and a folder "c", and the
  // file would not be found.
  auto env = env_of({{"PATH", "/nowhere;\"" + (dir.path() / "b;c").string() + "\""}});
  EXPECT_EQ(find_on_path("7z.exe", env, ';'), dir.path() / "b;c" / "7z.exe");
}

TEST(ToolLookup, OnlyRegularFilesCount) {
  TempDir dir;
  fs::create_directories(dir.path() / "bin" / "Rar.exe");  // a folder of that name
  put(dir.path() / "x86" / "7-Zip" / "7z.exe", "");
  fs::create_directories(dir.path() / "x86" / "7-Zip");
  put(dir.path() / "x86" / "7-Zip" / "7z.exe", "");
  auto env = env_of({{"PATH", (dir.path() / "bin").string()}, {"ProgramFiles(x86)", (dir.path() / "x86").string()}});
  // The folder bin/Rar.exe exists, so a check for existence alone would wrongly accept it.
  EXPECT_FALSE(find_on_path("Rar.exe", env, ';'));
  EXPECT_EQ(find_in_program_files("7-Zip/7z.exe", env), dir.path() / "x86" / "7-Zip" / "7z.exe");
  // With no PATH at all the lookup answers nothing instead of failing.
  EXPECT_FALSE(find_on_path("x", env_of({})));
}

TEST(ToolLookup, DebianToolsOnTheSearchPath) {
  TempDir dir;
  put(dir.path() / "7z", "");
  put(dir.path() / "ffmpeg", "");
  // An empty entry (the working folder) is never searched.
  auto env = env_of({{"PATH", ":" + dir.path().string()}});
  // No 7zz exists yet, so the search falls back to the second name.
  EXPECT_EQ(find_tool(Tool::SevenZip, env), dir.path() / "7z");
  EXPECT_EQ(find_tool(Tool::Ffmpeg, env), dir.path() / "ffmpeg");
  EXPECT_FALSE(find_tool(Tool::Bsdtar, env));
  put(dir.path() / "7zz", "");
  EXPECT_EQ(find_tool(Tool::SevenZip, env), dir.path() / "7zz");
}

}  // namespace
}  // namespace tarnel::files
