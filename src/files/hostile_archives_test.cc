// Both extract actions over a corpus of hostile archives made here with the
// real programs (testdata/hostile_archives.py: Python's tarfile and zipfile,
// bsdtar for zstd, 7-Zip for 7z): names that climb or are absolute or use
// backslashes, names that differ only in case or Unicode form, a link and
// then a write through it, hard links, link chains, special files, and
// archives with nothing in them. Whatever each answers, nothing is written
// outside the extraction folder, no link out of it stays, and no file there
// shares its data with one outside. The answers are printed, one line each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/archive_actions.h"
#include "files/file_action.h"
#include "files/folder_turns.h"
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
// resolves outside, now or once a name missing on its way is made, a file
// sharing its data with something outside, a work folder left behind.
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
      // Past a missing name, by its names: what would be read once that
      // name is made.
      std::error_code ec;
      fs::path resolved = fs::weakly_canonical(e.path().parent_path() / fs::read_symlink(e.path()), ec);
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
    // 7-Zip leaves out the whole chain, l0 too, and pw then passes a name
    // that is missing; bsdtar makes l0, and pw leads out through the rest.
    for (const char* ext : {"tar", "tar.gz", "7z"}) {
      SCOPED_TRACE(ext);
      auto chain12 = answer(std::string("chain12.") + ext + action);
      EXPECT_EQ(chain12, std::string(ext) == "tar.gz"
                             ? "fileOk.extractedLeftOut n=13 names=l1, l10, l11, l12, l2, …"
                             : "fileOk.extractedLeftOut n=14 names=l0, l1, l10, l11, l12, …");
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
// extracted into, even when what follows would stay inside; and it may name
// something missing only at its end.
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
      {"dangling", "sub/none"},
      {"past_missing", "none/t.txt"},
      {"through_link", "here/none/t"},   // here: a link to a missing name
      {"here", "none"},
  };
  for (auto [name, text] : links) fs::create_symlink(text, root / name);
  auto left_out = leave_out_escaping(root);
  ASSERT_TRUE(left_out) << left_out.error().key;
  std::sort(left_out->begin(), left_out->end());
  EXPECT_EQ(*left_out, (std::vector<std::string>{"after", "past_missing", "sub/above", "sub/deeper/twice",
                                                 "through_link"}));
}

// Makes `entries` (name, link text; an empty text makes a folder) under
// `root`; their names, in order.
std::vector<std::string> make_entries(const fs::path& root,
                                      const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> names;
  for (const auto& [name, text] : entries) {
    fs::create_directories((root / name).parent_path());
    if (text.empty()) fs::create_directories(root / name);
    else fs::create_symlink(text, root / name);
    names.push_back(name);
  }
  return names;
}

// A .tar.gz at `archive` holding `entries` (name, link text; an empty text
// makes a folder).
void pack_links(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
  TempDir made;
  std::string cmd = "bsdtar -czf '" + archive.string() + "' -C '" + made.path().string() + "'";
  for (const auto& name : make_entries(made.path(), entries)) cmd += " '" + name + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Where the first of two moves is held while the second runs.
enum class HoldAt { Listed, Made };

// Runs `first`, holding its move at `at`: there `second` runs until it is
// done or waits for its turn, then the first goes on. Each is handed the
// stops to move with. A first move that makes no link never reaches its
// made stop; the second then runs after it.
void second_while_first_holds(HoldAt at, const std::function<void(const MoveStops&)>& first,
                              const std::function<void(const MoveStops&)>& second) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_waiting = false, second_done = false;
  std::thread other;
  auto run_second = [&] {
    MoveStops stops;
    stops.waiting = [&] {
      std::lock_guard lock(mutex);
      second_waiting = true;
      changed.notify_all();
    };
    second(stops);
    std::lock_guard lock(mutex);
    second_done = true;
    changed.notify_all();
  };
  MoveStops stops;
  (at == HoldAt::Listed ? stops.listed : stops.made) = [&] {
    other = std::thread(run_second);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return second_waiting || second_done; });
  };
  first(stops);
  if (other.joinable()) other.join();
  else run_second();
}

// Two archives, each harmless alone, extracted into a folder and into a
// folder beside or inside it: one after the other in both orders, at the
// same moment, and with either move held where it has read its folder's
// links or made its own while the other runs. Whatever the order, no link
// in the folder leads out that did not before, and the answers are those
// of one order or the other.
// - A link that climbs after a name ("p -> Q/q/…/q/../…/../etc/passwd",
//   inside while there is no Q/q) is left out and named whatever comes
//   later ("q -> ."); one that climbs at its start, within its folder,
//   stays, and cannot be turned outward by what comes later.
// - A link through a missing name ("x -> R/n/L") is left out: a later
//   "n -> ." in R would send it through the user's "R/L -> /etc".
// - A link the user made is taken past a missing name by its names, and
//   each move judges it in its own folder. The user's "b/U -> s/a/m/../../
//   ../x" stays in b alone, leads out of the folder with the outer "b/s/a
//   -> .." alone, and with the inner "m -> p/q" too leads out of b only. In
//   turns, the outer a is left out, or is made beside m. Moved at once, the
//   inner move would judge U with both there and take m back, leaving U
//   above the folder beside a: only the turn of a folder inside another
//   keeps that apart.
// (7-Zip makes none of these links, not even "q -> .": bsdtar unpacks them.)
TEST(HostileArchives, NoLaterExtractionTurnsALinkOutward) {
  std::string down, up;
  for (int i = 0; i < 16; ++i) down += "q/", up += "../";
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Extraction {
    const char* archive;  // where it lies in the folder, without its extension
    const char* action;
    Entries links;
  };
  struct Pair {
    const char* name;
    Entries users;  // made in the folder by hand first
    Extraction first, second;
    std::vector<std::string> answers;               // first's, second's: extracted in that order
    std::vector<std::string> answers_second_first;  // first's, second's: the second extracted first
  };
  const std::string extracted = "fileOk.extracted";
  const std::string p_left_out = "fileOk.extractedLeftOut n=1 names=p";
  const std::string x_left_out = "fileOk.extractedLeftOut n=1 names=x";
  const Pair pairs[] = {
      {"side by side",
       {},
       {"P", "extract_here", {{"p", "Q/" + down + up + "etc/passwd"}}},
       {"Q", "extract_folder", {{"q", "."}}},
       {p_left_out, extracted},
       {p_left_out, extracted}},
      {"nested",
       {},
       {"P", "extract_here", {{"p", "b/" + down + up + "etc/passwd"}}},
       {"b/Q", "extract_here", {{"q", "."}}},
       {p_left_out, extracted},
       {p_left_out, extracted}},
      // Alone neither link leads out; together, made as the other judges
      // its own, they did.
      {"a link up and one through it",
       {},
       {"R", "extract_here", {{"b/r", ".."}}},
       {"b/L", "extract_here", {{"l", "r/.."}}},
       {extracted, "fileOk.extractedLeftOut n=1 names=l"},
       {extracted, "fileOk.extractedLeftOut n=1 names=l"}},
      {"through the user's link",
       {{"R/L", "/etc"}},
       {"outer", "extract_here", {{"x", "R/n/L"}}},
       {"R/inner", "extract_here", {{"n", "."}}},
       {x_left_out, extracted},
       {x_left_out, extracted}},
      {"a user's link judged in two folders",
       {{"b/s", ""}, {"b/U", "s/a/m/../../../x"}},
       {"M", "extract_here", {{"b/s/a", ".."}}},
       {"b/P", "extract_here", {{"p/q", ""}, {"m", "p/q"}}},
       {"fileOk.extractedLeftOut n=1 names=b/s/a", extracted},
       {extracted, extracted}},
  };
  // At the same moment, with nothing held. (Orders that a few rounds in a
  // hundred meet are held below.)
  constexpr int kRoundsAtOnce = 8;

  TempDir made;
  NoDesktop desktop;
  int pair_number = 0;
  for (const auto& pair : pairs) {
    fs::path archives = made.path() / std::to_string(pair_number++);
    fs::create_directories(archives);
    pack_links(archives / "first.tar.gz", pair.first.links);
    pack_links(archives / "second.tar.gz", pair.second.links);
    // Runs one way of extracting both: `both` is handed the extraction of
    // each (first, second), each taking the stops of its move.
    using Extract = std::function<void(const MoveStops&)>;
    auto run = [&](const std::string& how, const std::function<void(const Extract&, const Extract&)>& both,
                   const std::vector<std::vector<std::string>>& allowed) {
      SCOPED_TRACE(std::string(pair.name) + ", " + how);
      TempDir dir;
      fs::path d = dir.path() / "d";
      fs::create_directories(d);
      make_entries(d, pair.users);
      auto place = [&](const Extraction& e, const char* packed) {
        fs::path at = d / (std::string(e.archive) + ".tar.gz");
        fs::create_directories(at.parent_path());
        fs::copy_file(archives / (std::string(packed) + ".tar.gz"), at);
        return at;
      };
      fs::path first = place(pair.first, "first"), second = place(pair.second, "second");
      auto faults_before = faults_in(d);
      std::vector<std::string> got(2);
      auto extract = [&](const Extraction& e, const fs::path& archive, std::string& answer) {
        return [&, archive](const MoveStops& stops) {
          FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
          ctx.move_stops = stops;
          answer = answer_text(run_file_action(ctx, e.action, {archive.string()}));
        };
      };
      both(extract(pair.first, first, got[0]), extract(pair.second, second, got[1]));
      EXPECT_TRUE(std::ranges::find(allowed, got) != allowed.end()) << ::testing::PrintToString(got);
      EXPECT_EQ(faults_in(d), faults_before);
    };
    const std::vector<std::vector<std::string>> either{pair.answers, pair.answers_second_first};
    run("in order", [](const Extract& a, const Extract& b) { a({}), b({}); }, {pair.answers});
    run("second first", [](const Extract& a, const Extract& b) { b({}), a({}); }, {pair.answers_second_first});
    for (int round = 0; round < kRoundsAtOnce; ++round) {
      run("at once, round " + std::to_string(round),
          [](const Extract& a, const Extract& b) {
            std::latch both(2);
            std::thread other([&] {
              both.arrive_and_wait();
              b({});
            });
            both.arrive_and_wait();
            a({});
            other.join();
          },
          either);
    }
    for (HoldAt at : {HoldAt::Listed, HoldAt::Made}) {
      std::string where = at == HoldAt::Listed ? "its folder's links read" : "its links made";
      run("first held, " + where, [&](const Extract& a, const Extract& b) { second_while_first_holds(at, a, b); },
          either);
      run("second held, " + where, [&](const Extract& a, const Extract& b) { second_while_first_holds(at, b, a); },
          either);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// A move waits for its turn only so long: an extraction into a folder
// inside one whose turn is held answers that the folder is busy, naming
// it, and leaves nothing behind; one beside it goes on; once the turn is
// let go, the same extraction goes through.
TEST(HostileArchives, AnExtractionWaitsForABusyFolderOnlySoLong) {
  TempDir dir;
  fs::path busy = dir.path() / "busy";
  fs::path inside = busy / "sub", beside = dir.path() / "beside";
  for (const fs::path& folder : {inside, beside}) {
    fs::create_directories(folder);
    pack_links(folder / "a.tar.gz", {{"l", "."}});
  }
  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
  ctx.folder_turn_wait = std::chrono::milliseconds(0);
  auto extract_here = [&](const fs::path& folder) {
    return answer_text(run_file_action(ctx, "extract_here", {(folder / "a.tar.gz").string()}));
  };
  std::optional<FolderTurn> held;
  held.emplace(*FolderTurn::take(busy, kFolderTurnWait));
  EXPECT_EQ(extract_here(inside), "fileErr.folderBusy folder=" + fs::canonical(busy).string());
  EXPECT_EQ(testing::file_names(inside), std::vector<std::string>{"a.tar.gz"});
  EXPECT_EQ(extract_here(beside), "fileOk.extracted");
  held.reset();
  EXPECT_EQ(extract_here(inside), "fileOk.extracted");
  EXPECT_EQ(testing::file_names(inside), (std::vector<std::string>{"a.tar.gz", "l"}));
}

// A folder with more entries than can be looked through in good time gets
// no link of an extraction; the entries of another extraction's private
// folder in it are not the folder's, and do not count.
TEST(HostileArchives, AnotherExtractionsPrivateFolderDoesNotCountTowardTheLook) {
  TempDir dir;
  fs::path d = dir.path() / "d";
  fs::path many = d / "many";
  fs::create_directories(many);
  pack_links(d / "a.tar.gz", {{"l", "."}});
  // One more than a look goes through.
  for (int i = 0; i <= 200'000; ++i) {
    int fd = ::open((many / std::to_string(i)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  NoDesktop desktop;
  FileActionContext ctx{desktop, nullptr, testing::path_env("/usr/bin")};
  auto extract_here = [&] { return answer_text(run_file_action(ctx, "extract_here", {(d / "a.tar.gz").string()})); };
  EXPECT_EQ(extract_here(), "fileOk.extractedLeftOut n=1 names=l");
  auto other = StagingFolder::create(d);
  ASSERT_TRUE(other);
  fs::rename(many, other->path() / "many");
  EXPECT_EQ(extract_here(), "fileOk.extracted");
  EXPECT_TRUE(fs::is_symlink(d / "l"));
}

using MoveResult = FileResult<std::vector<std::string>>;

// Two moves at the same moment, held in one order: the first reads its
// folder's links, then the second runs until it is done or waits for its
// turn, then the first goes on. Their answers, first and second.
std::pair<MoveResult, MoveResult> second_move_while_first_looks(const fs::path& first_from, const fs::path& first_to,
                                                                const fs::path& second_from,
                                                                const fs::path& second_to) {
  MoveResult first_result = std::vector<std::string>{}, second_result = std::vector<std::string>{};
  second_while_first_holds(
      HoldAt::Listed,
      [&](const MoveStops& stops) { first_result = move_judging_links(first_from, first_to, kFolderTurnWait, stops); },
      [&](const MoveStops& stops) {
        second_result = move_judging_links(second_from, second_to, kFolderTurnWait, stops);
      });
  return {std::move(first_result), std::move(second_result)};
}

// Two extractions into one folder at the same moment, held in the order
// that let each pass the other's link: b ("b -> .", "c/") reads the folder's
// links, then a ("x -> b/c/../..", inside by its names while there is no b)
// is moved in whole, then b's link is made. Beside b's link, a's x leads
// above the folder. a's x is left out: it passes a missing name, or, in
// turns, it is judged beside "b -> .".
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
// makes "l -> r/.." (inside by its names while there is no r) and judges
// it; then r is made, and beside it l leads above the outer folder. The
// inner l is left out: it passes a missing name, or, in turns, it is judged
// beside r.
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
