/*
 * Checks the naming rules on real temporary folders where the disk decides the answer, and on
 * made-up paths where the name is only computed. The later tests take names between a look and a
 * claim, to show that creating a name, not looking at it, settles who owns it.
 */
#include "files/output_names.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::TempDir;

// Only "backup.old" is created, because display_stem asks the disk whether a dot belongs to a
// folder's name. The missing paths are split as file names. ".." and "/" reach the fallback
// through an empty file_name_text.
TEST(OutputNames, DisplayStem) {
  TempDir dir;
  fs::create_directory(dir.path() / "backup.old");
  struct Case {
    fs::path path;
    const char* stem;
  } cases[] = {{dir.path() / "photo.tar.gz", "photo.tar"}, {dir.path() / "backup.old", "backup.old"},
               {dir.path() / ".env", ".env"},           {dir.path() / "README", "README"},
               {dir.path() / "..", "Berkas"},           {"/", "Berkas"},
               {dir.path() / "trailing.", "trailing"}};
  for (auto& c : cases) EXPECT_EQ(display_stem(c.path), c.stem) << c.path;
}

TEST(OutputNames, FreeNamesFollowTheirRules) {
  TempDir dir;
  put(dir.path() / "Arsip.zip", "");
  put(dir.path() / "Arsip (1).zip", "");
  fs::create_directory(dir.path() / "Foto");
  // A dangling link is not free.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "Mati.txt");
  // n 0 and n 1 are both taken here, so the search stops at n 2.
  EXPECT_EQ(free_output_path(dir.path(), "Arsip", "zip"), dir.path() / "Arsip (2).zip");
  EXPECT_EQ(free_output_path(dir.path(), "Foto", ""), dir.path() / "Foto (1)");
  EXPECT_EQ(free_output_path(dir.path(), "Mati", "txt"), dir.path() / "Mati (1).txt");
  EXPECT_EQ(free_output_path(dir.path(), "Baru", "pdf"), dir.path() / "Baru.pdf");
}

// copy_candidate never touches the disk, so "/d" and "/s" need not exist and the folder flag comes
// from the table.
TEST(OutputNames, CopyNames) {
  struct Case {
    const char* name;
    bool folder;
    uint64_t n;
    const char* want;
  } cases[] = {
      {"a.txt", false, 0, "a.txt"},          {"a.txt", false, 1, "a - Copy.txt"},
      {"a.txt", false, 3, "a - Copy (3).txt"}, {"archive.tar.gz", false, 1, "archive.tar - Copy.gz"},
      {".gitignore", false, 1, ".gitignore - Copy"}, {"Photos.2024", true, 1, "Photos.2024 - Copy"},
      {"Photos", true, 2, "Photos - Copy (2)"},    {"noext", false, 2, "noext - Copy (2)"},
  };
  for (auto& c : cases)
    EXPECT_EQ(copy_candidate("/d", fs::path("/s") / c.name, c.folder, c.n), fs::path("/d") / c.want) << c.name;
}

// "a.txt" (n 0) and "a - Copy.txt" (n 1) are taken, so n 2 is the first free name.
TEST(OutputNames, FreeCopyNameSkipsTakenNames) {
  TempDir src, dst;
  put(src.path() / "a.txt", "x");
  put(dst.path() / "a.txt", "");
  put(dst.path() / "a - Copy.txt", "");
  EXPECT_EQ(free_copy_name(dst.path(), src.path() / "a.txt"), dst.path() / "a - Copy (2).txt");
}

TEST(OutputNames, ClaimTakesTheNameByCreatingIt) {
  TempDir dir;
  // Another file appears at the chosen name between the choice and the
  // creation: the claim moves on and leaves it untouched.
  fs::path chosen = free_output_path(dir.path(), "Laporan", "pdf");
  put(chosen, "someone else's");
  // The claim knows nothing of the earlier look: it starts again at n 0, gets EEXIST from the file
  // just put there, and creates n 1.
  auto claimed = claim_output(dir.path(), "Laporan", "pdf", OutputKind::File);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(*claimed, dir.path() / "Laporan (1).pdf");
  EXPECT_EQ(testing::slurp(chosen), "someone else's");
  EXPECT_TRUE(fs::is_regular_file(*claimed));
  // A link planted at a name is passed over, never written through.
  fs::create_symlink(dir.path() / "target", dir.path() / "Laporan (2).pdf");
  // n 0 is the other file, n 1 the first claim and n 2 the link, which leaves n 3.
  EXPECT_EQ(claim_output(dir.path(), "Laporan", "pdf", OutputKind::File).value(), dir.path() / "Laporan (3).pdf");
  // An open that followed the link would have created "target", so its absence shows the link was
  // not written through.
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
  // Folders too.
  fs::create_directory(dir.path() / "Hasil");
  EXPECT_EQ(claim_output(dir.path(), "Hasil", "", OutputKind::Folder).value(), dir.path() / "Hasil (1)");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Hasil (1)"));
}

TEST(OutputNames, ClaimReportsOtherErrors) {
  // A folder that is gone ends the search at once instead of counting on.
  TempDir dir;
  // The open fails with ENOENT at n 0. Every later n would fail the same way, so a loop that took
  // any error for a clash would never return.
  auto r = claim_output(dir.path() / "gone", "x", "txt", OutputKind::File);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.withFile");
}

}  // namespace
}  // namespace tarnel::files
