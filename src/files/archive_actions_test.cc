#include "files/archive_actions.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "files/test_env.h"
#include "files/test_desktop.h"
#include "files/linux_desktop.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::NoDesktop;
using testing::file_names;
using testing::put;
using testing::slurp;
using testing::TempDir;
using testing::path_env;

// A search path holding only the named programs, each a link to the real one.
std::string bin_with(const fs::path& bin, const std::vector<std::string>& programs) {
  fs::create_directories(bin);
  for (auto& p : programs) fs::create_symlink(fs::path("/usr/bin") / p, bin / p);
  return bin.string();
}

ProcessOutput exited(int code, std::string err = "") {
  ProcessOutput out;
  out.exit_code = code;
  out.err = std::move(err);
  return out;
}

std::string run(FileActionContext& ctx, std::string_view action, const std::vector<std::string>& paths,
                fs::path* output = nullptr) {
  auto r = run_file_action(ctx, action, paths);
  if (!r) {
    std::string text = r.error().key;
    for (auto& [k, v] : r.error().vars) text += " " + k + "=" + v;
    return text;
  }
  auto& message = std::get<FileMessage>(r->message);
  if (output && r->output) *output = *r->output;
  auto name = message.vars.find("name");
  return message.key + (name == message.vars.end() ? "" : " " + name->second);
}

// What a folder holds, recursively: "path=content" for files, "path/" for folders.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    auto rel = e.path().lexically_relative(root).string();
    out.push_back(e.is_directory() ? rel + "/" : rel + "=" + slurp(e.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Archives, RoundTripsThroughTheRealPrograms) {
  NoDesktop desktop;
  FakeProcessRunner unused;
  for (const char* action : {"zip", "7z"}) {
    SCOPED_TRACE(action);
    TempDir dir;
    fs::path src = dir.path() / "src";
    fs::create_directories(src / "Photos" / "deep");
    put(src / "Photos" / "deep" / "a.txt", "alpha");
    put(src / "notes.md", "notes");
    put(src / (std::string("Arsip.") + action), "already here");
    FileActionContext ctx{desktop, nullptr, path_env("/usr/bin")};
    fs::path archive;
    EXPECT_EQ(run(ctx, action, {(src / "Photos").string(), (src / "notes.md").string()}, &archive),
              std::string("fileOk.created Arsip (1).") + action);
    EXPECT_EQ(slurp(src / (std::string("Arsip.") + action)), "already here");
    // Nothing but the archive appears beside the sources.
    EXPECT_EQ(file_names(src).size(), 4u);

    fs::path out;
    EXPECT_EQ(run(ctx, "extract_folder", {archive.string()}, &out), "fileOk.extracted");
    EXPECT_EQ(out, src / "Arsip (1)");
    EXPECT_EQ(tree(out), (std::vector<std::string>{"Photos/", "Photos/deep/", "Photos/deep/a.txt=alpha",
                                                   "notes.md=notes"}));
  }
}

// 7-Zip alone takes off only the gzip layer; with bsdtar there the files come out.
TEST(Archives, TarGzUnpacksWholeAndKeepsTheStemCase) {
  TempDir dir;
  NoDesktop desktop;
  fs::create_directories(dir.path() / "payload");
  put(dir.path() / "payload" / "x.txt", "x");
  ASSERT_EQ(std::system(("bsdtar -czf '" + (dir.path() / "BACKUP.TAR.GZ").string() + "' -C '" +
                         (dir.path() / "payload").string() + "' x.txt")
                            .c_str()),
            0);
  for (auto programs : {std::vector<std::string>{"7zz"}, {"7zz", "bsdtar"}}) {
    TempDir bin;
    FileActionContext ctx{desktop, nullptr, path_env(bin_with(bin.path() / "bin", programs))};
    fs::path out;
    EXPECT_EQ(run(ctx, "extract_folder", {(dir.path() / "BACKUP.TAR.GZ").string()}, &out), "fileOk.extracted");
    if (programs.size() == 1) EXPECT_EQ(file_names(out), std::vector<std::string>{"BACKUP.TAR"});
    else EXPECT_EQ(tree(out), std::vector<std::string>{"x.txt=x"});
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "BACKUP.TAR"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "BACKUP.TAR (1)"));
  EXPECT_EQ(extraction_stem("/a/photos.tar.gz"), "photos");
  EXPECT_EQ(extraction_stem("/a/.tar"), ".tar");
}

TEST(Archives, ItemsOfSeveralFoldersAreTheOnesDropped) {
  NoDesktop desktop;
  for (const char* action : {"zip", "7z"}) {
    SCOPED_TRACE(action);
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    put(dir.path() / "a" / "x.txt", "from a");
    put(dir.path() / "a" / "y.txt", "decoy in a");
    put(dir.path() / "b" / "y.txt", "from b");
    FileActionContext ctx{desktop, nullptr, path_env("/usr/bin")};
    fs::path archive;
    ASSERT_EQ(run(ctx, action, {(dir.path() / "a" / "x.txt").string(), (dir.path() / "b" / "y.txt").string()},
                  &archive),
              std::string("fileOk.created Arsip.") + action);
    EXPECT_EQ(archive.parent_path(), dir.path() / "a");
    fs::path out;
    ASSERT_EQ(run(ctx, "extract_folder", {archive.string()}, &out), "fileOk.extracted");
    EXPECT_EQ(tree(out), (std::vector<std::string>{"x.txt=from a", "y.txt=from b"}));
  }
}

// A folder packed together with a file of its own: the archive holds the
// user's items alone, never its own placeholder or the work folder, and
// lies beside the file, as its first item.
TEST(Archives, AFolderWithAFileOfItsOwnPacksNoScratch) {
  NoDesktop desktop;
  for (const char* action : {"zip", "7z"}) {
    SCOPED_TRACE(action);
    TempDir dir;
    fs::create_directories(dir.path() / "b" / "in");
    put(dir.path() / "b" / "x.txt", "x");
    put(dir.path() / "b" / "in" / "y.txt", "y");
    FileActionContext ctx{desktop, nullptr, path_env("/usr/bin")};
    fs::path archive;
    ASSERT_EQ(run(ctx, action, {(dir.path() / "b" / "x.txt").string(), (dir.path() / "b").string()}, &archive),
              std::string("fileOk.created Arsip.") + action);
    EXPECT_EQ(archive, dir.path() / "b" / (std::string("Arsip.") + action));
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"b"});
    fs::path out;
    ASSERT_EQ(run(ctx, "extract_folder", {archive.string()}, &out), "fileOk.extracted");
    EXPECT_EQ(tree(out), (std::vector<std::string>{"b/", "b/in/", "b/in/y.txt=y", "b/x.txt=x", "x.txt=x"}));
  }
}

// Entries that climb out, absolute names, a link out and a name that is
// already taken: nothing of the user's changes and nothing lands outside.
TEST(Archives, HostileArchivesWriteNothingOutside) {
  TempDir dir;
  NoDesktop desktop;
  fs::path home = dir.path() / "home";
  fs::path outside = dir.path() / "outside";
  fs::create_directories(home);
  fs::create_directories(outside);
  std::string script = R"(
import zipfile, tarfile, io, sys
home, outside = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(home + '/slip.zip', 'w') as z:
    z.writestr('ok.txt', 'new ok'); z.writestr('../evil.txt', 'evil'); z.writestr(outside + '/abs.txt', 'abs')
t = tarfile.open(home + '/link.tar', 'w')
i = tarfile.TarInfo('lnk'); i.type = tarfile.SYMTYPE; i.linkname = outside; t.addfile(i)
i = tarfile.TarInfo('up'); i.type = tarfile.SYMTYPE; i.linkname = '../../outside'; t.addfile(i)
d = b'pwned'; i = tarfile.TarInfo('lnk/pwned.txt'); i.size = len(d); t.addfile(i, io.BytesIO(d))
t.close()
)";
  put(dir.path() / "make.py", script);
  ASSERT_EQ(std::system(("python3 '" + (dir.path() / "make.py").string() + "' '" + home.string() + "' '" +
                         outside.string() + "'")
                            .c_str()),
            0);
  put(home / "ok.txt", "mine");
  auto before_home = tree(home);

  for (auto* programs : {"7zz", "bsdtar"}) {
    SCOPED_TRACE(programs);
    TempDir bin;
    FileActionContext ctx{desktop, nullptr, path_env(bin_with(bin.path() / "bin", {programs}))};
    std::string slip = run(ctx, "extract_here", {(home / "slip.zip").string()});
    std::string link = run(ctx, "extract_folder", {(home / "link.tar").string()});
    EXPECT_NE(link, "fileOk.extracted");
    // What stayed inside came out, the links out did not (the corpus test
    // checks every such case).
    if (link.starts_with("fileOk.")) fs::remove_all(home / "link");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(slurp(home / "ok.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
    // The climbing entry is left out and named, whichever program unpacks;
    // the rest comes out (an absolute name inside, by its name).
    EXPECT_EQ(slip, "fileOk.extractedLeftOut");
    EXPECT_EQ(slurp(home / "ok (1).txt"), "new ok");
    EXPECT_FALSE(fs::exists(home / "evil.txt"));
    fs::remove(home / "ok (1).txt");
    fs::remove_all(home / outside.relative_path().begin()->string());
    // No working folder and no empty destination stays behind.
    EXPECT_EQ(tree(home), before_home);
  }
}

// Programs that cannot run here (rar) and the refusals, with fake programs.
TEST(Archives, RarAndMissingProgramsWithFakePrograms) {
  TempDir dir;
  NoDesktop desktop;
  fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  put(bin / "rar", "");
  put(bin / "unrar", "");
  put(dir.path() / "music.rar", "not really");
  put(dir.path() / "song.mp3", "tune");
  FakeProcessRunner fake;
  // The fake archiver writes what it was asked for, as a real one would.
  fake.on((bin / "rar").string(), [](const ProcessCommand& c) -> Result<ProcessOutput> {
    put(c.args[4], "RAR");
    return exited(0);
  });
  fake.on((bin / "unrar").string(), [](const ProcessCommand& c) -> Result<ProcessOutput> {
    put(fs::path(c.args[4]) / "track.flac", "flac");
    return exited(0);
  });
  FileActionContext ctx{desktop, &fake, path_env(bin.string())};

  fs::path out;
  EXPECT_EQ(run(ctx, "rar", {(dir.path() / "song.mp3").string()}, &out), "fileOk.created song.rar");
  EXPECT_EQ(slurp(out), "RAR");
  auto made = fake.commands().at(0);
  EXPECT_EQ(made.cwd, dir.path());
  EXPECT_EQ(std::vector<std::string>(made.args.begin(), made.args.begin() + 4),
            (std::vector<std::string>{"a", "-r", "-y", "--"}));
  EXPECT_EQ(made.args.at(5), "song.mp3");

  EXPECT_EQ(run(ctx, "extract_folder", {(dir.path() / "music.rar").string()}, &out), "fileOk.extracted");
  EXPECT_EQ(slurp(dir.path() / "music" / "track.flac"), "flac");
  auto unpack = fake.commands().at(1);
  // The archive goes as the descriptor that proved it a regular file, by
  // its own name in a folder of ours.
  EXPECT_EQ(fs::path(unpack.args.at(3)).filename(), "music.rar");
  EXPECT_NE(fs::path(unpack.args.at(3)).parent_path(), dir.path());
  EXPECT_EQ(unpack.inherited_fds.size(), 1u);
  EXPECT_TRUE(unpack.args.at(4).ends_with("/"));

  FileActionContext bare{desktop, &fake, path_env((dir.path() / "none").string())};
  EXPECT_EQ(run(bare, "7z", {(dir.path() / "song.mp3").string()}), "fileErr.sevenZipMissing");
  EXPECT_EQ(run(bare, "rar", {(dir.path() / "song.mp3").string()}), "fileErr.rarMissing");
  EXPECT_EQ(run(bare, "extract_folder", {(dir.path() / "music.rar").string()}), "fileErr.rarNeedTool");
  EXPECT_EQ(run(bare, "7z", {"/"}), "fileErr.invalidName");
  // A refusal leaves nothing behind.
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"bin", "music", "music.rar", "song.mp3", "song.rar"}));
}

TEST(Archives, AFailedRunRemovesWhatItMadeOnly) {
  TempDir dir;
  NoDesktop desktop;
  fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  put(bin / "7zz", "");
  put(dir.path() / "a.txt", "a");
  put(dir.path() / "a.7z", "old archive");
  put(dir.path() / "broken.zip", "zip?");
  FakeProcessRunner fake;
  fake.on((bin / "7zz").string(), [](const ProcessCommand& c) -> Result<ProcessOutput> {
    // Half an archive, or half an extraction, then a failure.
    if (c.args[0] == "l") return exited(0);
    if (c.args[0] == "a") put(c.args[3], "half");
    else put(fs::path(c.args[2].substr(2)) / "partial.txt", "half");
    return exited(2, "ERROR: disk full\n");
  });
  FileActionContext ctx{desktop, &fake, path_env(bin.string())};
  auto before = tree(dir.path());
  EXPECT_EQ(run(ctx, "7z", {(dir.path() / "a.txt").string()}), "fileErr.detail detail=ERROR: disk full");
  EXPECT_EQ(run(ctx, "extract_folder", {(dir.path() / "broken.zip").string()}),
            "fileErr.detail detail=ERROR: disk full");
  EXPECT_EQ(tree(dir.path()), before);
}

}  // namespace
}  // namespace tarnel::files
