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
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/archive_actions.h"
#include "files/file_action.h"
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
      EXPECT_EQ(answer(std::string("linkinside.") + ext + action),
                seven_zip ? "fileOk.extractedLeftOut n=2 names=b, sub/up" : "fileOk.extracted");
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

}  // namespace
}  // namespace tarnel::files
