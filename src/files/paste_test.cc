/*
 * Pastes real files between temporary folders and checks the returned message, the output path and
 * what is left on disk at both ends. Most tests use the real operations. The others pass
 * file_paste a PasteOps whose rename or copy is wrapped, to bring about what a test machine cannot
 * produce on demand: a second file system, a name taken at the last moment, a full disk, a source
 * that changes during the copy. fill_tree builds the shared source tree, and across_file_systems
 * supplies the failing rename that sends a cut down the path of copying and then removing.
 */
#include "files/paste.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::put;
using testing::slurp;
using testing::TempDir;

// Both value() and std::get throw on a mismatch, so a refused paste or another kind of message
// fails the test instead of being compared.
FileMessage message_of(const FileResult<FileToolResult>& r) { return std::get<FileMessage>(r.value().message); }

// The rows cover equality, a trailing separator, a shared prefix that ends inside a component, and
// letter case under both sets of rules.
TEST(Paste, PrefixRuleIsByComponent) {
  struct Case {
    const char* folder;
    const char* path;
    bool windows;
    bool within;
  } cases[] = {
      {"/a", "/a", false, true},          {"/a", "/a/b", false, true},         {"/a", "/ab", false, false},
      {"/a/", "/a/b/c", false, true},     {"/a/b", "/a", false, false},        {"C:\\a", "C:\\ab", true, false},
      {"C:\\a", "C:\\A\\b", true, true},  {"\\\\?\\C:\\a", "\\\\?\\C:\\a\\x", true, true},
      {"/A", "/a/b", false, false},
  };
  // EXPECT lets the loop go on after a failure, so the pair is printed to tell which row broke.
  for (auto& c : cases) EXPECT_EQ(path_is_within(c.folder, c.path, c.windows), c.within) << c.folder << " " << c.path;
}

// The target already holds a.txt, so each round finds one more name taken: first the plain one,
// then "a - Copy.txt", then "a - Copy (2).txt".
TEST(Paste, CopiesTakeCopyNames) {
  TempDir src, dst;
  put(src.path() / "a.txt", "A");
  put(dst.path() / "a.txt", "old");
  fs::create_directories(src.path() / "Photos.2024" / "inner");
  put(src.path() / "Photos.2024" / "inner" / "p.jpg", "jpg");
  fs::create_directory(dst.path() / "Photos.2024");
  std::string a = (src.path() / "a.txt").string();
  for (auto want : {"a - Copy.txt", "a - Copy (2).txt", "a - Copy (3).txt"}) {
    auto r = file_paste({a}, dst.path().string(), false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->output, dst.path() / want);
    EXPECT_EQ(slurp(dst.path() / want), "A");
  }
  // The dot in a folder's name starts no extension: the result is "Photos.2024 - Copy", not
  // "Photos - Copy.2024".
  auto folder = file_paste({(src.path() / "Photos.2024").string(), a}, dst.path().string(), false);
  ASSERT_TRUE(folder);
  EXPECT_EQ(slurp(dst.path() / "Photos.2024 - Copy" / "inner" / "p.jpg"), "jpg");
  // With several items the message carries their count and the name of the destination folder, not
  // the names of the items.
  EXPECT_EQ(message_of(folder), add_message_var(add_count_var(new_file_message("fileOk.pastedMany"), 2), "folder",
                                                dst.path().filename().string()));
  EXPECT_EQ(slurp(dst.path() / "a.txt"), "old");
  EXPECT_TRUE(fs::exists(src.path() / "a.txt"));
}

TEST(Paste, CopyIntoItsOwnFolderMakesCopiesButCutChangesNothing) {
  TempDir dir;
  put(dir.path() / "a.txt", "A");
  std::string a = (dir.path() / "a.txt").string();
  ASSERT_TRUE(file_paste({a}, dir.path().string(), false));
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"a - Copy.txt", "a.txt"}));
  // The item's own name counts as taken here, so a cut treated like the copy above would rename
  // a.txt to "a - Copy (2).txt". Instead it succeeds, reports the unchanged path and leaves the
  // listing as it was.
  auto cut = file_paste({a}, dir.path().string(), true);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->output, fs::path(a));
  EXPECT_EQ(message_of(cut).key, "fileOk.pasted");
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"a - Copy.txt", "a.txt"}));
}

TEST(Paste, RefusalsComeBeforeAnythingMoves) {
  TempDir dir;
  fs::create_directories(dir.path() / "a" / "sub");
  fs::create_directory(dir.path() / "ab");
  put(dir.path() / "f.txt", "");
  std::string a = (dir.path() / "a").string();
  EXPECT_EQ(file_paste({a}, (dir.path() / "a" / "sub").string(), true).error(),
            add_message_var(new_file_message("fileErr.pasteIntoSelf"), "name", "a"));
  // A folder is refused as its own destination for a copy too, since the copy would land inside
  // the tree being read.
  EXPECT_EQ(file_paste({a}, a, false).error().key, "fileErr.pasteIntoSelf");
  EXPECT_TRUE(file_paste({a}, (dir.path() / "ab").string(), false));  // /a is not a start of /ab
  // A destination that exists but is a file gets the same key as one that does not exist.
  EXPECT_EQ(file_paste({a}, (dir.path() / "f.txt").string(), false).error().key, "fileErr.destNotFound");
  EXPECT_EQ(file_paste({a}, (dir.path() / "none").string(), false).error().key, "fileErr.destNotFound");
  EXPECT_EQ(file_paste({}, a, false).error().key, "fileErr.noFiles");
  // Pins the serialized form: "vars" is present as an empty object even when the message has no
  // variables.
  EXPECT_EQ(to_json(file_paste({}, a, false).error()).dump(), R"({"key":"fileErr.noFiles","vars":{}})");
}

// Items are taken in the order given and nothing is rolled back: 1.txt has already moved and stays
// moved, 2.txt ends the call, and 3.txt is not reached.
TEST(Paste, AMissingMiddleItemStopsThere) {
  TempDir src, dst;
  put(src.path() / "1.txt", "1");
  put(src.path() / "3.txt", "3");
  auto r = file_paste({(src.path() / "1.txt").string(), (src.path() / "2.txt").string(), (src.path() / "3.txt").string()},
                      dst.path().string(), true);
  EXPECT_EQ(r.error(), add_message_var(new_file_message("fileErr.notFound"), "name", "2.txt"));
  EXPECT_EQ(file_names(dst.path()), std::vector<std::string>{"1.txt"});
  EXPECT_EQ(file_names(src.path()), std::vector<std::string>{"3.txt"});
}

TEST(Paste, CutWithinAFileSystemIsARenameThatNeverReplaces) {
  TempDir src, dst;
  fs::create_directories(src.path() / "Photos" / "x");
  put(src.path() / "Photos" / "x" / "p", "p");
  // The taken folder is empty on purpose. POSIX rename silently replaces an empty directory, so a
  // plain rename would succeed here and lose it.
  fs::create_directory(dst.path() / "Photos");
  auto r = file_paste({(src.path() / "Photos").string()}, dst.path().string(), true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, dst.path() / "Photos - Copy");
  EXPECT_EQ(slurp(dst.path() / "Photos - Copy" / "x" / "p"), "p");
  EXPECT_TRUE(fs::is_empty(dst.path() / "Photos"));
  EXPECT_TRUE(fs::is_empty(src.path()));
}

TEST(Paste, ANameTakenBetweenChoiceAndCreationIsPassedOver) {
  TempDir src, dst;
  put(src.path() / "a.txt", "mine");
  PasteOps ops = PasteOps::real();
  // Keeps the real copy before the field is replaced; a wrapper calling ops.copy would call
  // itself.
  auto copy = ops.copy;
  ops.copy = [&](const fs::path& from, const fs::path& to, CopyReport& report) {
    // Creates the file just before the real copy tries the same name, so its exclusive creation
    // fails with file_exists. The next candidate, "a - Copy.txt", does not match this test and is
    // copied normally.
    if (to.filename() == "a.txt") put(to, "raced in");  // another program wins the name
    return copy(from, to, report);
  };
  auto r = file_paste({(src.path() / "a.txt").string()}, dst.path().string(), false, ops);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, dst.path() / "a - Copy.txt");
  EXPECT_EQ(slurp(dst.path() / "a.txt"), "raced in");
  EXPECT_EQ(slurp(dst.path() / "a - Copy.txt"), "mine");
}

// A folder with a file, a link inside, and optionally a FIFO and a socket.
void fill_tree(const fs::path& root, bool specials) {
  fs::create_directories(root / "sub");
  put(root / "sub" / "f.txt", "f");
  // The target is relative to the link's own folder, so the link still resolves after the whole
  // tree is copied elsewhere.
  fs::create_symlink("sub/f.txt", root / "link");
  // Nothing exists at this target, so a copy that followed links would fail on it; it can arrive
  // only as a link.
  fs::create_symlink("/nonexistent/target", root / "dangling");
  if (specials) {
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = (root / "sock").string();
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero
    // that strcpy writes.
    ASSERT_LT(p.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, p.c_str());
    // bind creates the socket's entry in the folder, and that entry remains after the descriptor
    // is closed.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
  }
}

// Every rename reports a different device, wherever the temporary folders really are, so a cut has
// to copy and then remove. The copy itself stays the real one.
PasteOps across_file_systems() {
  PasteOps ops = PasteOps::real();
  ops.rename = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::cross_device_link); };
  return ops;
}

TEST(Paste, CutAcrossFileSystemsCopiesLinksAsLinksThenRemovesTheSource) {
  TempDir src, dst;
  fill_tree(src.path() / "T", false);
  auto r = file_paste({(src.path() / "T").string()}, dst.path().string(), true, across_file_systems());
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_FALSE(fs::exists(src.path() / "T"));
  EXPECT_EQ(slurp(dst.path() / "T" / "sub" / "f.txt"), "f");
  // read_symlink compares the stored text and throws when the entry is not a link, so a copied
  // file in its place would be noticed.
  EXPECT_EQ(fs::read_symlink(dst.path() / "T" / "link"), "sub/f.txt");
  EXPECT_EQ(fs::read_symlink(dst.path() / "T" / "dangling"), "/nonexistent/target");
}

TEST(Paste, SpecialFilesAreSkippedAndACutKeepsItsSource) {
  TempDir src, dst;
  fill_tree(src.path() / "T", true);
  // A copy skips them without opening them (a FIFO would block the open).
  ASSERT_TRUE(file_paste({(src.path() / "T").string()}, dst.path().string(), false));
  EXPECT_EQ(file_names(dst.path() / "T"), (std::vector<std::string>{"dangling", "link", "sub"}));
  // A cut that could not take everything leaves the source whole and says so.
  auto r = file_paste({(src.path() / "T").string()}, dst.path().string(), true, across_file_systems());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.withFile");
  EXPECT_EQ(r.error().vars.at("name"), "T");
  // The detail is Indonesian; "sumber tetap" says that the source stays. Matching this piece
  // leaves the rest of the wording free.
  EXPECT_NE(r.error().vars.at("detail").find("sumber tetap"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(src.path() / "T" / "pipe"));
  EXPECT_EQ(slurp(src.path() / "T" / "sub" / "f.txt"), "f");
  // A FIFO chosen by itself is refused, never opened.
  auto fifo = file_paste({(src.path() / "T" / "pipe").string()}, dst.path().string(), false);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().key, "fileErr.withFile");
  // symlink_status looks at the entry itself, so this shows that no target of any kind was left
  // behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst.path() / "pipe")));
}

TEST(Paste, ACutAcrossFileSystemsRemovesOnlyWhatItCopied) {
  TempDir src, dst;
  fill_tree(src.path() / "T", false);
  PasteOps ops = across_file_systems();
  // The late file appears after the copy has finished but before the source is removed, so the
  // report does not list it.
  ops.copy = [](const fs::path& from, const fs::path& to, CopyReport& report) {
    auto ec = copy_item(from, to, report);
    put(from / "sub" / "late.txt", "written during the copy");
    return ec;
  };
  auto r = file_paste({(src.path() / "T").string()}, dst.path().string(), true, ops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.withFile");
  // Removal goes children first: f.txt goes, then removing "sub" fails because late.txt is still
  // in it. 39 is Linux's number for that error.
  EXPECT_EQ(r.error().vars.at("detail"), "Directory not empty (os error 39)");
  EXPECT_EQ(slurp(src.path() / "T" / "sub" / "late.txt"), "written during the copy");
  // The source is partly removed at this point, but what is gone from it exists complete in the
  // target, as the next check shows.
  EXPECT_FALSE(fs::exists(src.path() / "T" / "sub" / "f.txt"));
  EXPECT_EQ(slurp(dst.path() / "T" / "sub" / "f.txt"), "f");
}

TEST(Paste, ACutOfALinkAcrossFileSystemsMovesTheLinkAway) {
  TempDir src, dst;
  fill_tree(src.path() / "T", false);
  fs::create_directory_symlink(src.path() / "T", src.path() / "L");
  ASSERT_TRUE(file_paste({(src.path() / "L").string()}, dst.path().string(), true, across_file_systems()));
  // A plain exists(path) would follow the link and answer for its target, so the link itself is
  // asked about.
  EXPECT_FALSE(fs::exists(fs::symlink_status(src.path() / "L")));
  EXPECT_EQ(slurp(src.path() / "T" / "sub" / "f.txt"), "f");  // what it pointed to is untouched
  // Reading through the moved link works because it stores the full path of T, which has not
  // moved.
  EXPECT_EQ(slurp(dst.path() / "L" / "sub" / "f.txt"), "f");
}

TEST(Paste, AFailedCopyRemovesOnlyItsOwnPartialTarget) {
  TempDir src, dst;
  fill_tree(src.path() / "T", false);
  PasteOps ops = PasteOps::real();
  ops.copy = [](const fs::path& from, const fs::path& to, CopyReport& report) {
    auto ec = copy_item(from, to, report);
    // The real copy runs to its end first, so a complete target and a filled report exist when the
    // error is returned. The cleanup therefore has something to remove.
    return ec ? ec : std::make_error_code(std::errc::no_space_on_device);
  };
  // Built and called in place: rename fails as across devices and copy fails as on a full disk, so
  // the cut reaches the failing copy.
  auto r = file_paste({(src.path() / "T").string()}, dst.path().string(), true, [&] {
    auto o = across_file_systems();
    o.copy = ops.copy;
    return o;
  }());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().vars.at("detail"), "No space left on device (os error 28)");
  // The partial target is gone and, as the next check shows, the source of the failed cut is still
  // there.
  EXPECT_TRUE(fs::is_empty(dst.path()));
  EXPECT_TRUE(fs::exists(src.path() / "T" / "sub" / "f.txt"));
}

}  // namespace
}  // namespace tarnel::files
