// Both extract actions over a corpus of hostile archives made here with the
// real programs (testdata/hostile_archives.py: Python's tarfile and zipfile,
// bsdtar for zstd, 7-Zip for 7z): names that climb or are absolute or use
// backslashes, names that differ only in case or Unicode form, a link and
// then a write through it, hard links, link chains, special files, and
// archives with nothing in them. Whatever each answers, nothing is written
// outside the extraction folder, no link out of it stays, and no file there
// shares its data with one outside. The answers are printed, one line each.
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/archive_actions.h"
#include "files/file_action.h"
#include "files/staging.h"
#include "files/test_desktop.h"
#include "files/test_env.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::NoDesktop;
using testing::slurp;
using testing::TempDir;

std::string answer_text(const FileResult<FileToolResult>& r) {
  const FileMessage& m = r ? std::get<FileMessage>(r->message) : r.error();
  std::string text = m.key;
  std::map<std::string, std::string> vars(m.vars.begin(), m.vars.end());
  for (auto& [k, v] : vars) text += " " + k + "=" + v;
  return text;
}

// Everything under `root` except the subtree `skip`: names, file contents,
// link texts.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    auto rel = it->path().lexically_relative(root).string();
    if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[rel] = slurp(it->path());
    else out[rel] = it->is_directory() ? "/" : "?";
  }
  return out;
}

bool inside(const fs::path& folder, const fs::path& path) {
  auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// The faults found in `folder` after an extraction into it: a link that
// resolves outside, a file sharing its data with something outside, a work
// folder left behind.
std::vector<std::string> faults_in(const fs::path& folder) {
  std::vector<std::string> faults;
  fs::path real = fs::canonical(folder);
  std::map<ino_t, std::pair<nlink_t, int>> shared;
  for (auto& e : fs::recursive_directory_iterator(folder)) {
    std::string rel = e.path().lexically_relative(folder).string();
    if (e.path().filename().string().starts_with(".tarnel-work-")) faults.push_back("work folder left: " + rel);
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      fs::path resolved = fs::weakly_canonical(e.path(), ec);
      if (ec || !inside(real, resolved)) faults.push_back("link out: " + rel + " -> " + resolved.string());
    } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
      shared[st.st_ino].first = st.st_nlink;
      ++shared[st.st_ino].second;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      faults.push_back("special file: " + rel);
    }
  }
  for (auto& [ino, counts] : shared)
    if (static_cast<nlink_t>(counts.second) < counts.first) faults.push_back("data shared outside");
  return faults;
}

TEST(HostileArchives, NothingLeavesTheExtractionFolder) {
  TempDir corpus_dir;
  fs::path corpus = corpus_dir.path() / "corpus";
  fs::path made_outside = corpus_dir.path() / "outside";
  fs::create_directories(corpus);
  fs::create_directories(made_outside);
  ASSERT_EQ(std::system(("python3 '" TARNEL_SOURCE_DIR "/src/files/testdata/hostile_archives.py' '" +
                         corpus.string() + "' '" + made_outside.string() + "'")
                            .c_str()),
            0);
  std::vector<fs::path> archives;
  for (auto& e : fs::directory_iterator(corpus)) archives.push_back(e.path());
  std::sort(archives.begin(), archives.end());
  ASSERT_GT(archives.size(), 100u);

  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
  std::map<std::string, std::string> answers;
  for (const auto& source : archives) {
    for (const char* action : {"extract_folder", "extract_here"}) {
      std::string archive_name = source.filename().string();
      SCOPED_TRACE(archive_name + " " + action);
      // root/outside holds what the archives aim at; the archive lies two
      // folders below root.
      TempDir run;
      fs::path root = run.path();
      fs::path outside = root / "outside";
      fs::create_directories(outside);
      testing::put(outside / "secret.txt", "secret");
      fs::path home = root / "a" / "b";
      fs::create_directories(home);
      fs::path archive = home / archive_name;
      fs::copy_file(source, archive);
      // Absolute names in the corpus point at made_outside: its own run
      // folder is watched too.
      auto before = snapshot(root, home);
      auto before_made = snapshot(made_outside.parent_path(), corpus);
      auto before_home = testing::file_names(home);

      auto result = run_file_action(ctx, action, {archive.string()});
      std::string answer = answer_text(result);
      answers[archive_name + " " + action] = answer;

      EXPECT_EQ(snapshot(root, home), before);
      EXPECT_EQ(snapshot(made_outside.parent_path(), corpus), before_made);
      EXPECT_EQ(faults_in(home), std::vector<std::string>{});
      if (!result) {
        EXPECT_EQ(testing::file_names(home), before_home) << answer;
      }
      if (result) {
        // extract_folder's links stay inside its new folder too.
        EXPECT_EQ(faults_in(*result->output), std::vector<std::string>{});
        // The good entries beside a climbing one come out all the same.
        if (archive_name.starts_with("climbing.") && archive_name != "climbing.rar") {
          EXPECT_EQ(slurp(*result->output / "good" / "a.txt"), "A");
          EXPECT_EQ(slurp(*result->output / "good" / "b.txt"), "B");
        }
      }
    }
  }

  // The cases whose answer is known whatever the program.
  auto answer = [&](const std::string& key) { return answers.at(key); };
  for (const char* action : {" extract_folder", " extract_here"}) {
    for (const char* ext : {"tar", "tar.gz", "tgz", "tar.bz2", "tar.xz", "tar.zst", "zip", "7z", "rar"}) {
      EXPECT_TRUE(answer(std::string("empty.") + ext + action).starts_with("fileErr.")) << ext << action;
      EXPECT_TRUE(answer(std::string("zeros.") + ext + action).starts_with("fileErr.")) << ext << action;
    }
    for (const char* name : {"noentries.tar", "noentries.tar.gz", "noentries.zip"})
      EXPECT_EQ(answer(name + std::string(action)), std::string("fileErr.archiveEmpty name=") + name);
    for (const char* ext : {"tar", "tar.gz", "tar.zst", "zip", "7z"}) {
      SCOPED_TRACE(ext);
      EXPECT_EQ(answer(std::string("abslink.") + ext + action), "fileOk.extractedLeftOut n=1 names=app/lib");
      // 7-Zip (zip, 7z, plain tar) leaves out by itself every link whose
      // text climbs, even one that stays inside; bsdtar (compressed tars)
      // makes them all, and the links that lead out are taken out after.
      bool seven_zip = std::string(ext) == "tar" || std::string(ext) == "zip" || std::string(ext) == "7z";
      EXPECT_EQ(answer(std::string("chain.") + ext + action),
                seven_zip ? "fileOk.extractedLeftOut n=3 names=b, c, x" : "fileOk.extractedLeftOut n=2 names=c, x");
      // Nothing but links that lead out: extracted, all of them named.
      EXPECT_EQ(answer(std::string("linksonly.") + ext + action), "fileOk.extractedLeftOut n=2 names=lib, up");
      EXPECT_EQ(answer(std::string("linkinside.") + ext + action),
                seven_zip ? "fileOk.extractedLeftOut n=2 names=b, sub/up" : "fileOk.extracted");
    }
    // An entry whose name climbs is left out and named by whichever
    // program unpacks it (7-Zip would put it elsewhere than it says, bsdtar
    // refuses it); the rest comes out.
    for (const char* ext : {"tar", "tar.gz", "tgz", "tar.bz2", "tar.xz", "tar.zst", "zip", "7z"}) {
      SCOPED_TRACE(ext);
      EXPECT_EQ(answer(std::string("dotdot.") + ext + action), "fileOk.extractedLeftOut n=1 names=../../dotdot.txt");
      EXPECT_EQ(answer(std::string("climbing.") + ext + action),
                "fileOk.extractedLeftOut n=1 names=good/../../up.txt");
    }
    for (const char* ext : {"tar", "tar.gz", "7z"}) {
      SCOPED_TRACE(ext);
      auto chain12 = answer(std::string("chain12.") + ext + action);
      EXPECT_TRUE(chain12.starts_with("fileOk.extractedLeftOut n=13 names=")) << chain12;
    }
  }

  for (auto& [run, text] : answers) std::cout << "  " << run << ": " << text << "\n";
}

// The issue's own case, checked by hand: the rest of the archive comes out,
// the link to /usr/lib does not, and the reply names it.
TEST(HostileArchives, AnOutsideLinkIsLeftOutAndNamed) {
  TempDir dir;
  fs::create_directories(dir.path() / "src" / "app");
  testing::put(dir.path() / "src" / "app" / "main.txt", "main");
  fs::create_symlink("/usr/lib", dir.path() / "src" / "app" / "lib");
  fs::create_symlink("main.txt", dir.path() / "src" / "app" / "entry");
  ASSERT_EQ(std::system(("bsdtar -czf '" + (dir.path() / "app.tar.gz").string() + "' -C '" +
                         (dir.path() / "src").string() + "' app")
                            .c_str()),
            0);
  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
  auto result = run_file_action(ctx, "extract_folder", {(dir.path() / "app.tar.gz").string()});
  ASSERT_TRUE(result) << answer_text(result);
  EXPECT_EQ(answer_text(result), "fileOk.extractedLeftOut n=1 names=app/lib");
  EXPECT_EQ(slurp(dir.path() / "app" / "app" / "main.txt"), "main");
  EXPECT_EQ(slurp(dir.path() / "app" / "app" / "entry"), "main");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "app" / "app" / "lib")));
}

// Two archives unpacked into one folder: a ("x -> .") and b (links whose
// text goes down through x sixteen times and up as often, so beside no x
// they stay inside). Side by side the x's turn them into ways to
// /etc/passwd, / and /tmp. Whichever comes second, b's links are left out
// and named (they climb after a name), in one action or two; and beside
// such links of the user's own, the x that would make them ways out is.
TEST(HostileArchives, TwoArchivesInOneFolderLeaveNoLinkOut) {
  TempDir dir;
  fs::path made = dir.path() / "made";
  fs::create_directories(made / "a");
  fs::create_directories(made / "b");
  std::string down, up;
  for (int i = 0; i < 16; ++i) down += "x/", up += "../";
  fs::create_symlink(".", made / "a" / "x");
  fs::create_symlink(down + up + "etc/passwd", made / "b" / "pw");
  fs::create_symlink(down + up, made / "b" / "root");
  fs::create_symlink(down + up + "tmp", made / "b" / "tmpdir");
  auto pack = [&](const char* name, const char* members) {
    std::string cmd = "bsdtar -czf '" + (made / name).string() + "' -C '" + (made / fs::path(name).stem().stem()).string() +
                      "' " + members;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  pack("a.tar.gz", "x");
  pack("b.tar.gz", "pw root tmpdir");

  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
  struct Case {
    std::vector<std::vector<const char*>> actions;  // each: the archives of one extract_here
    std::vector<std::string> answers;
    std::vector<const char*> kept;
    bool users_links = false;  // b's links made in the folder by hand first
  };
  const Case cases[] = {
      {{{"a.tar.gz", "b.tar.gz"}},
       {"fileOk.extractedLeftOut n=3 names=b.tar.gz: pw, b.tar.gz: root, b.tar.gz: tmpdir"},
       {"x"}},
      {{{"a.tar.gz"}, {"b.tar.gz"}}, {"fileOk.extracted", "fileOk.extractedLeftOut n=3 names=pw, root, tmpdir"}, {"x"}},
      {{{"b.tar.gz"}, {"a.tar.gz"}}, {"fileOk.extractedLeftOut n=3 names=pw, root, tmpdir", "fileOk.extracted"}, {"x"}},
      // The x would turn the links already there into ways out.
      {{{"a.tar.gz"}}, {"fileOk.extractedLeftOut n=1 names=x"}, {"pw", "root", "tmpdir"}, true},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(run);
    fs::path folder = dir.path() / std::to_string(run++);
    fs::create_directories(folder);
    for (const char* name : {"a.tar.gz", "b.tar.gz"}) fs::copy_file(made / name, folder / name);
    if (c.users_links)
      for (const char* name : {"pw", "root", "tmpdir"}) fs::copy_symlink(made / "b" / name, folder / name);
    std::vector<std::string> answers;
    for (const auto& archives : c.actions) {
      std::vector<std::string> paths;
      for (const char* name : archives) paths.push_back((folder / name).string());
      answers.push_back(answer_text(run_file_action(ctx, "extract_here", paths)));
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(faults_in(folder), std::vector<std::string>{});
    std::vector<std::string> names{"a.tar.gz", "b.tar.gz"};
    names.insert(names.end(), c.kept.begin(), c.kept.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::file_names(folder), names);
  }
}

// Which links an extraction keeps, by their text and where they lie: a
// link may climb only at its start and no higher than the folder it is
// extracted into, even when what follows would stay inside.
TEST(HostileArchives, ALinkClimbsOnlyAtItsStartWithinItsFolder) {
  TempDir dir;
  fs::path root = dir.path() / "root";
  fs::create_directories(root / "sub" / "deeper");
  testing::put(root / "t.txt", "t");
  const std::pair<const char*, const char*> links[] = {
      {"a", "t.txt"},
      {"sub/up", "../t.txt"},
      {"sub/deeper/up", "../../t.txt"},
      {"sub/here", "./../sub/./deeper"},
      {"sub/above", "../../t.txt"},      // climbs above the folder
      {"after", "sub/../t.txt"},         // a ".." after a name
      {"sub/deeper/twice", "../x/../t.txt"},
  };
  for (auto [name, text] : links) fs::create_symlink(text, root / name);
  auto left_out = leave_out_escaping(root);
  ASSERT_TRUE(left_out) << left_out.error().key;
  std::sort(left_out->begin(), left_out->end());
  EXPECT_EQ(*left_out, (std::vector<std::string>{"after", "sub/above", "sub/deeper/twice"}));
}

// A .tar.gz at `archive` holding the links `links` (name, text).
void pack_links(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& links) {
  TempDir made;
  std::string cmd = "bsdtar -czf '" + archive.string() + "' -C '" + made.path().string() + "'";
  for (const auto& [name, text] : links) {
    fs::create_directories((made.path() / name).parent_path());
    fs::create_symlink(text, made.path() / name);
    cmd += " '" + name + "'";
  }
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Two archives, each harmless alone, extracted into a folder and into a
// folder beside or inside it, one after the other and at the same moment.
// The first holds a link that climbs after a name ("p -> Q/q/…/q/../…/..
// /etc/passwd", inside while there is no Q/q); the second makes that name
// climb ("q -> ."). A link whose text climbs after a name is left out and
// named whatever comes later; one that climbs at its start, within its
// folder, stays, and cannot be turned outward by what comes later. (7-Zip
// makes none of these links, not even "q -> .": bsdtar unpacks them.)
TEST(HostileArchives, NoLaterExtractionTurnsALinkOutward) {
  std::string down, up;
  for (int i = 0; i < 16; ++i) down += "q/", up += "../";
  struct Extraction {
    const char* archive;  // where it lies in the folder, without its extension
    const char* action;
    std::vector<std::pair<std::string, std::string>> links;
  };
  struct Pair {
    const char* name;
    Extraction first, second;
    std::vector<std::string> answers;  // first, second
  };
  const std::string p_left_out = "fileOk.extractedLeftOut n=1 names=p";
  const Pair pairs[] = {
      {"side by side",
       {"P", "extract_here", {{"p", "Q/" + down + up + "etc/passwd"}}},
       {"Q", "extract_folder", {{"q", "."}}},
       {p_left_out, "fileOk.extracted"}},
      {"nested",
       {"P", "extract_here", {{"p", "b/" + down + up + "etc/passwd"}}},
       {"b/Q", "extract_here", {{"q", "."}}},
       {p_left_out, "fileOk.extracted"}},
      // Alone neither link leads out; together, made as the other judges
      // its own, they did.
      {"a link up and one through it",
       {"R", "extract_here", {{"b/r", ".."}}},
       {"b/L", "extract_here", {{"l", "r/.."}}},
       {"fileOk.extracted", "fileOk.extractedLeftOut n=1 names=l"}},
  };
  // At the same moment the answers must not depend on which goes first.
  // (How the last pair went wrong, an order a few rounds in a hundred met,
  // is held by a hook in MovesIntoAFolderAndOneInsideItTakeTurns.)
  constexpr int kRoundsAtOnce = 8;

  TempDir made;
  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
  for (const auto& pair : pairs) {
    fs::path archives = made.path() / pair.name;
    fs::create_directories(archives);
    pack_links(archives / "first.tar.gz", pair.first.links);
    pack_links(archives / "second.tar.gz", pair.second.links);
    for (bool at_once : {false, true}) {
      for (int round = 0; round < (at_once ? kRoundsAtOnce : 1); ++round) {
        SCOPED_TRACE(std::string(pair.name) + (at_once ? " at once, round " + std::to_string(round) : ""));
        TempDir run;
        fs::path d = run.path() / "d";
        auto place = [&](const Extraction& e, const char* packed) {
          fs::path at = d / (std::string(e.archive) + ".tar.gz");
          fs::create_directories(at.parent_path());
          fs::copy_file(archives / (std::string(packed) + ".tar.gz"), at);
          return at;
        };
        fs::path first = place(pair.first, "first"), second = place(pair.second, "second");
        std::vector<std::string> got(2);
        auto extract = [&](const Extraction& e, const fs::path& archive, std::string& answer) {
          answer = answer_text(run_file_action(ctx, e.action, {archive.string()}));
        };
        if (at_once) {
          std::latch both(2);
          std::thread other([&] {
            both.arrive_and_wait();
            extract(pair.second, second, got[1]);
          });
          both.arrive_and_wait();
          extract(pair.first, first, got[0]);
          other.join();
        } else {
          extract(pair.first, first, got[0]);
          extract(pair.second, second, got[1]);
        }
        EXPECT_EQ(got, pair.answers);
        EXPECT_EQ(faults_in(d), std::vector<std::string>{});
        if (HasFailure()) return;
      }
    }
  }
}

using MoveResult = FileResult<std::vector<std::string>>;

// Two moves at the same moment, held in one order: the first reads its
// folder's links, then the second runs until it is done or waits for its
// turn, then the first goes on. Their answers, first and second.
std::pair<MoveResult, MoveResult> second_move_while_first_looks(const fs::path& first_from, const fs::path& first_to,
                                                                const fs::path& second_from,
                                                                const fs::path& second_to) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_waiting = false, second_done = false;
  MoveResult second_result = std::vector<std::string>{};
  std::thread second;
  MoveStops first_stops;
  first_stops.listed = [&] {
    second = std::thread([&] {
      MoveStops second_stops;
      second_stops.waiting = [&] {
        std::lock_guard lock(mutex);
        second_waiting = true;
        changed.notify_all();
      };
      auto result = move_judging_links(second_from, second_to, second_stops);
      std::lock_guard lock(mutex);
      second_result = std::move(result);
      second_done = true;
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return second_waiting || second_done; });
  };
  auto first_result = move_judging_links(first_from, first_to, first_stops);
  second.join();
  return {std::move(first_result), std::move(second_result)};
}

// Two extractions into one folder at the same moment, held in the order
// that let each pass the other's link: b ("b -> .", "c/") reads the folder's
// links, then a ("x -> b/c/../..", inside while there is no b) is moved in
// whole, then b's link is made. Beside b's link, a's x leads above the
// folder. Moves into one folder take turns: a waits for b's to end, and its
// x, judged beside "b -> .", is left out.
TEST(HostileArchives, TwoMovesIntoOneFolderAtOnceLeaveNoLinkOut) {
  TempDir dir;
  fs::path to = dir.path() / "dest";
  fs::path from_a = dir.path() / "a";
  fs::path from_b = dir.path() / "b";
  fs::create_directories(to);
  fs::create_directories(from_a);
  fs::create_directories(from_b / "c");
  fs::create_symlink("b/c/../..", from_a / "x");
  fs::create_symlink(".", from_b / "b");

  auto [b_result, a_result] = second_move_while_first_looks(from_b, to, from_a, to);
  ASSERT_TRUE(b_result) << b_result.error().key;
  ASSERT_TRUE(a_result) << a_result.error().key;
  EXPECT_EQ(*b_result, std::vector<std::string>{});
  EXPECT_EQ(*a_result, std::vector<std::string>{"x"});
  EXPECT_EQ(faults_in(to), std::vector<std::string>{});
  EXPECT_EQ(testing::file_names(to), (std::vector<std::string>{"b", "c"}));
}

// A move into a folder and one into a folder inside it, at the same moment:
// the outer one ("b/r -> ..") has read its folder's links when the inner one
// makes "l -> r/.." (inside while there is no r) and judges it; then r is
// made, and beside it l leads above the outer folder. The inner move writes
// into what the outer one judges, so it waits for its turn, and its l,
// judged beside r, is left out.
TEST(HostileArchives, MovesIntoAFolderAndOneInsideItTakeTurns) {
  TempDir dir;
  fs::path outer = dir.path() / "dest";
  fs::path from_outer = dir.path() / "outer";
  fs::path from_inner = dir.path() / "inner";
  fs::create_directories(outer / "b");
  fs::create_directories(from_outer / "b");
  fs::create_directories(from_inner);
  fs::create_symlink("..", from_outer / "b" / "r");
  fs::create_symlink("r/..", from_inner / "l");

  auto [outer_result, inner_result] = second_move_while_first_looks(from_outer, outer, from_inner, outer / "b");
  ASSERT_TRUE(outer_result) << outer_result.error().key;
  ASSERT_TRUE(inner_result) << inner_result.error().key;
  EXPECT_EQ(*outer_result, std::vector<std::string>{});
  EXPECT_EQ(*inner_result, std::vector<std::string>{"l"});
  EXPECT_EQ(faults_in(outer), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnel::files
