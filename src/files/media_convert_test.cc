/*
 * Runs the conversions through run_file_action with a real ffmpeg on clips made for each test,
 * then checks names, messages and the first bytes of the outputs. The clips are made by the ffmpeg
 * on the shell's PATH, while the conversions look for theirs in /usr/bin, so both must be there.
 */
#include "files/media_convert.h"

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/test_env.h"
#include "files/test_desktop.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::NoDesktop;
using testing::file_names;
using testing::put;
using testing::slurp;
using testing::TempDir;
using testing::path_env;

// One-second clips made by ffmpeg's own generators.
void make_clip(const fs::path& out, const std::string& inputs) {
  // The generators never end by themselves, so -t 1 stops them after a second. The quotes carry
  // the output's name through the shell whole.
  std::string cmd = "ffmpeg -nostdin -loglevel error -y " + inputs + " -t 1 'file:" + out.string() + "'";
  // A failed ASSERT leaves only this helper; the calling test carries on and fails at its next
  // check.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class MediaConvert : public ::testing::Test {
 protected:
  TempDir dir;
  NoDesktop desktop;
  // The context is built from the desktop, so it has to be declared after it.
  FileActionContext ctx{desktop, nullptr, path_env("/usr/bin")};
  fs::path at(const char* name) { return dir.path() / name; }
};

TEST_F(MediaConvert, VideoAndAudioBesideTheirSources) {
  make_clip(at("clip.mov"), "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine -c:v mpeg4 -shortest");
  make_clip(at("song.mp3"), "-f lavfi -i sine");

  auto mp4 = run_file_action(ctx, "vid_mp4", {at("clip.mov").string()});
  ASSERT_TRUE(mp4) << mp4.error().key;
  EXPECT_EQ(std::get<FileMessage>(mp4->message).vars.at("name"), "clip.mp4");
  // An MP4 file opens with a four-byte box size, followed by the box type "ftyp".
  EXPECT_EQ(slurp(at("clip.mp4")).substr(4, 4), "ftyp");

  // The source is the clip.mp4 made by the step above, so the two cannot be swapped.
  auto mp3 = run_file_action(ctx, "vid_mp3", {at("clip.mp4").string()});
  ASSERT_TRUE(mp3) << mp3.error().key;
  EXPECT_EQ(mp3->output, at("clip.mp3"));

  // The source is never the output: song.mp3 gives song (1).mp3.
  auto again = run_file_action(ctx, "aud_mp3", {at("song.mp3").string()});
  ASSERT_TRUE(again) << again.error().key;
  EXPECT_EQ(std::get<FileMessage>(again->message).vars.at("name"), "song (1).mp3");
}

TEST_F(MediaConvert, SeveralFilesAndNamesFfmpegWouldReadAsProtocols) {
  make_clip(at("a.wav"), "-f lavfi -i sine");
  make_clip(at("b.mp3"), "-f lavfi -i sine");
  make_clip(at("concat:c.mp3"), "-f lavfi -i sine");
  auto r = run_file_action(ctx, "aud_wav", {at("a.wav").string(), at("b.mp3").string(), at("concat:c.mp3").string()});
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_EQ(std::get<FileMessage>(r->message), add_count_var(new_file_message("fileOk.filesDone"), 3));
  EXPECT_EQ(r->output, at("concat:c.wav"));
  // a.wav is itself a source, so its output is numbered, while b.wav is free. A WAV file begins
  // with "RIFF", so an empty output would fail here.
  for (auto* name : {"a (1).wav", "b.wav", "concat:c.wav"}) EXPECT_EQ(slurp(at(name)).substr(0, 4), "RIFF") << name;
}

TEST_F(MediaConvert, FailuresAndRefusalsLeaveNoOutput) {
  make_clip(at("silent.mp4"), "-f lavfi -i testsrc=size=64x48:rate=10 -c:v mpeg4");
  fs::create_directory(at("Music"));
  // Taken once the sources exist, so the comparison at the end covers all three refused calls
  // together.
  auto before = file_names(dir.path());

  // No sound to extract: ffmpeg's own error, and its empty output goes.
  auto r = run_file_action(ctx, "vid_mp3", {at("silent.mp4").string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.detail");
  EXPECT_EQ(run_file_action(ctx, "aud_mp3", {at("Music").string()}).error().key, "fileErr.convertFolder");
  FileActionContext bare{desktop, nullptr, path_env((dir.path() / "none").string())};
  // The lookup of ffmpeg comes before any path is examined: the folder in this list would
  // otherwise give "fileErr.convertFolder".
  EXPECT_EQ(run_file_action(bare, "aud_wav", {at("silent.mp4").string(), at("Music").string()}).error().key,
            "fileErr.ffmpegMissing");
  EXPECT_EQ(file_names(dir.path()), before);
}

}  // namespace
}  // namespace tarnel::files
