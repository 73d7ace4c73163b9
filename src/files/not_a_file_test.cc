// Every file tool given something that is not a file where it reads one: a
// FIFO (which would hold a reader until someone writes), a link to nothing,
// and a folder. Each answers at once, with an error wherever it needed the
// file's contents; the libraries and programs never see the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <iostream>
#include <thread>
#include <future>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/archive_actions.h"
#include "files/convert.h"
#include "files/crop.h"
#include "files/file_action.h"
#include "files/hidden_runs.h"
#include "files/inspect.h"
#include "files/paste.h"
#include "files/properties.h"
#include "files/test_desktop.h"
#include "files/test_env.h"
#include "files/test_pdfs.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::NoDesktop;
using testing::TempDir;

// How an answer reads, and whether it is an error.
struct Answer {
  bool error = false;
  std::string text;
};

template <typename T>
Answer answer_of(const FileResult<T>& r) {
  if (r) return {false, "ok"};
  std::string text = r.error().key;
  for (auto& [k, v] : r.error().vars) text += " " + k + "=" + v;
  return {true, text};
}
template <typename T>
Answer answer_of(const Result<T>& r) {
  return r ? Answer{false, "ok"} : Answer{true, r.error()};
}

// Runs `call` on its own thread. When it has not answered long after any
// check could take, the FIFOs are fed an end of file until it returns (so an
// old build fails this test rather than hanging), and the call counts as
// blocked.
Answer answer_unblocked(const std::function<Answer()>& call, const std::vector<fs::path>& fifos, bool& blocked) {
  auto future = std::async(std::launch::async, call);
  blocked = future.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const auto& fifo : fifos) {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  return future.get();
}

struct Tool {
  const char* name;
  // The name the bad path takes (the extension the tool looks for).
  const char* file_name;
  std::function<Answer(const fs::path&)> run;
  // What the tool takes as it is, answering without an error.
  bool takes_folders = false;
  bool takes_special = false;  // a FIFO, a link to nothing
};

// The tools as the page reaches them, with the real programs, each taking
// one path.
struct RealTools {
  NoDesktop desktop;
  std::shared_ptr<ProcessRunner> host = make_posix_process_runner();
  FileActionContext action_ctx{desktop, host.get(), testing::path_env("/usr/bin")};
  ConvertContext convert_ctx{*host, testing::path_env("/usr/bin")};

  std::function<Answer(const fs::path&)> action(const char* name) {
    return [this, name](const fs::path& p) { return answer_of(run_file_action(action_ctx, name, {p.string()})); };
  }
  std::function<Answer(const fs::path&)> convert(const char* name) {
    return [this, name](const fs::path& p) { return answer_of(convert_files(convert_ctx, name, {p.string()})); };
  }
};

TEST(NotAFile, EveryToolAnswersAtOnce) {
  TempDir dir;
  RealTools real;
  auto action = [&](const char* name) { return real.action(name); };
  auto convert = [&](const char* name) { return real.convert(name); };
  std::vector<Tool> tools = {
      {"pdf_shrink", "x.pdf", action("pdf_shrink")},
      {"extract_folder", "p.7z", action("extract_folder")},
      {"extract_here", "p.tar.gz", action("extract_here")},
      {"zip", "z.txt", action("zip"), true},
      {"7z", "z.txt", action("7z"), true},
      {"vid_mp4", "m.mp4", action("vid_mp4")},
      {"vid_mp3", "m.mkv", action("vid_mp3")},
      {"aud_mp3", "m.wav", action("aud_mp3")},
      {"aud_wav", "m.mp3", action("aud_wav")},
      {"img_png", "y.jpg", action("img_png")},
      {"img_jpg", "y.png", action("img_jpg")},
      {"img_webp", "y.png", action("img_webp")},
      {"img_bmp", "y.png", action("img_bmp")},
      {"img_shrink", "y.png", action("img_shrink")},
      {"img_rotate", "y.png", action("img_rotate")},
      {"img_rmbg", "y.png", action("img_rmbg")},
      {"img_pdf", "y.png", action("img_pdf")},
      {"img_ico", "y.png", convert("img_ico")},
      {"img_svg", "y.png", convert("img_svg")},
      {"pdf_png", "x.pdf", convert("pdf_png")},
      {"pdf_jpg", "x.pdf", convert("pdf_jpg")},
      {"doc_pdf", "d.docx", convert("doc_pdf")},
      {"pdf_docx", "x.pdf", convert("pdf_docx")},
      {"crop_preview", "y.png", [](const fs::path& p) { return answer_of(file_crop_preview(p)); }},
      {"crop_apply", "y.png",
       [](const fs::path& p) { return answer_of(file_crop_apply(p, CropRect{0, 0, 1, 1})); }},
      // These take folders and special files as they are: they only answer.
      {"properties", "y.png", [](const fs::path& p) { return answer_of(file_properties({p.string()})); }, true},
      {"properties_pdf", "x.pdf", [](const fs::path& p) { return answer_of(file_properties({p.string()})); }, true},
      {"inspect", "y.png", [](const fs::path& p) { (void)file_inspect({p.string()}); return Answer{false, "ok"}; },
       true, true},
  };

  int made = 0;
  for (const auto& tool : tools) {
    for (const char* kind : {"fifo", "dangling", "folder"}) {
      SCOPED_TRACE(std::string(tool.name) + " on a " + kind);
      fs::path place = dir.path() / std::to_string(++made);
      fs::create_directories(place);
      fs::path bad = place / tool.file_name;
      std::string what = kind;
      if (what == "fifo") {
        ASSERT_EQ(::mkfifo(bad.c_str(), 0600), 0);
      }
      if (what == "dangling") fs::create_symlink(place / "missing", bad);
      if (what == "folder") fs::create_directories(bad);
      auto before = testing::file_names(place);

      bool blocked = false;
      Answer got = answer_unblocked([&] { return tool.run(bad); }, {bad}, blocked);
      EXPECT_FALSE(blocked) << "waited on the " << kind;
      // Properties of a FIFO are its own facts; of a link to nothing, "not found".
      bool fine = what == "folder" ? tool.takes_folders
                                   : tool.takes_special || (what == "fifo" && tool.takes_folders &&
                                                            std::string(tool.name).starts_with("properties"));
      EXPECT_EQ(got.error, !fine) << got.text;
      // A refusal leaves nothing new beside it: no claimed name, no work folder.
      if (got.error) {
        EXPECT_EQ(testing::file_names(place), before);
      }
    }
  }
}

// Properties of a FIFO named like a picture: the file's own facts, no
// dimensions (the decoder never opened it).
TEST(NotAFile, PropertiesOfAFifoLeaveOutTheExtra) {
  TempDir dir;
  fs::path fifo = dir.path() / "y.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  bool blocked = false;
  nlohmann::ordered_json got;
  answer_unblocked(
      [&] {
        auto r = file_properties({fifo.string()});
        if (r) got = *r;
        return answer_of(r);
      },
      {fifo}, blocked);
  EXPECT_FALSE(blocked);
  EXPECT_EQ(got["name"], "y.png");
  EXPECT_TRUE(got["extra"].is_null());
}

// A source proved a regular file, then swapped for a FIFO before the program
// starts (the hook stands where a local process would win that race): the
// program reads the file that was proved, never the FIFO. A program that
// opens the FIFO is seen at once (a writer can then open it without
// waiting), counted as a hang and fed an end of file so the run ends.
TEST(NotAFile, ASourceSwappedForAFifoAfterItsProofIsReadAsProved) {
  TempDir dir;
  RealTools real;
  auto action = [&](const char* name) { return real.action(name); };
  auto convert = [&](const char* name) { return real.convert(name); };
  fs::path content = dir.path() / "content";
  fs::create_directories(content);
  testing::put(content / "inside.txt", "inside");
  auto shell = [](const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; };
  auto archive = [&](const fs::path& p) {
    shell("bsdtar -a -cf '" + p.string() + "' -C '" + content.string() + "' inside.txt");
  };
  struct Case {
    const char* source;
    std::function<void(const fs::path&)> make;
    std::function<Answer(const fs::path&)> run;
    const char* made;  // what a good run leaves beside the source
    int runs;
  };
  const Case cases[] = {
      {"a.zip", archive, action("extract_folder"), "a/inside.txt", 5},   // 7-Zip
      {"b.tar.gz", archive, action("extract_folder"), "b/inside.txt", 5},  // bsdtar
      {"c.wav",
       [&](const fs::path& p) {
         shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine -t 0.2 'file:" + p.string() + "'");
       },
       action("aud_mp3"), "c.mp3", 5},  // ffmpeg
      {"d.pdf", [](const fs::path& p) { testing::write_test_pdf(p, {.images = {}, .text_pages = 1}); }, convert("pdf_png"), "d.png",
       5},  // pdftoppm
      // LibreOffice takes no descriptor: it is given a copy.
      {"e.rtf", [](const fs::path& p) { testing::put(p, "{\\rtf1\\ansi Halo}"); }, convert("doc_pdf"), "e.pdf", 1},
  };
  set_after_source_proof_hook([](const fs::path& source) {
    fs::rename(source, source.string() + ".proved");
    ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    int hangs = 0;
    for (int run = 0; run < c.runs; ++run) {
      fs::path place = dir.path() / (std::to_string(run) + c.source);
      fs::create_directories(place);
      fs::path source = place / c.source;
      c.make(source);
      std::atomic<bool> done = false;
      std::atomic<bool> hung = false;
      std::thread watch([&] {
        while (!done) {
          // Only a FIFO with a reader opens for writing without waiting (the
          // source is still the file until the hook swaps it).
          int fd = ::open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          struct stat st {};
          if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) hung = true;
          if (fd >= 0) ::close(fd);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
      Answer got = c.run(source);
      done = true;
      watch.join();
      hangs += hung;
      EXPECT_FALSE(got.error) << got.text;
      EXPECT_TRUE(fs::exists(place / c.made));
    }
    EXPECT_EQ(hangs, 0);
    std::cout << "  " << c.source << ": " << hangs << " hangs in " << c.runs << " swapped runs\n";
  }
  set_after_source_proof_hook(nullptr);
}

}  // namespace
}  // namespace tarnel::files
