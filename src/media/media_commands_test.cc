/*
 * Tests the commands on a MediaBench, whose media sessions can be told to refuse, hang or fail a
 * call. Each test adds sessions, runs a command with the short test limit and then looks at the
 * recorded calls, the session's state or the exact error text. Benches are not shared between
 * cases, so a fault set in one does not reach another.
 */
#include "media/media_commands.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "media/test_media.h"

namespace tarnel::media {
namespace {

using platform::PlaybackStatus;
using testing::kTestWaitLimit;
using testing::MediaBench;

// The same text is expected for seek and transport, since both get it from the shared session
// lookup.
const std::string kNoSession = "Invalid pointer (0x80004003)";

TEST(SeekTicks, Conversion) {
  EXPECT_EQ(seek_ticks(-5), 0);
  EXPECT_EQ(seek_ticks(12.75), 127'500'000);
  EXPECT_EQ(seek_ticks(std::nan("")), 0);
  EXPECT_EQ(seek_ticks(1e300), std::numeric_limits<int64_t>::max());
  // 0.00000019 seconds is 1.9 ticks; rounding would give 2.
  EXPECT_EQ(seek_ticks(0.00000019), 1);  // cut toward zero
}

TEST(MediaSeek, SendsTicksToTheShownSession) {
  MediaBench b;
  // The paused session is added first, so the calls below show that the playing one is chosen by
  // its status and not by its place.
  b.add("paused", PlaybackStatus::Paused);
  b.add("playing", PlaybackStatus::Playing);
  ASSERT_TRUE(media_seek(b.p, b.state, 12.75, kTestWaitLimit));
  // A negative position is still sent, as tick 0, and is not an error.
  ASSERT_TRUE(media_seek(b.p, b.state, -5, kTestWaitLimit));
  EXPECT_EQ(b.media().calls(), (std::vector<std::string>{"TryChangePlaybackPositionAsync playing 127500000",
                                                         "TryChangePlaybackPositionAsync playing 0"}));
}

TEST(MediaSeek, Failures) {
  {
    MediaBench b;  // nothing plays and there is no current session
    auto s = media_seek(b.p, b.state, 1, kTestWaitLimit);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), kNoSession);
  }
  {
    MediaBench b;
    uint32_t id = b.add("a", PlaybackStatus::Playing);
    // The session takes the request but answers false, which must become the refusal text and not
    // a success.
    b.media().edit_session(id, [](auto& s) { s.refuses = true; });
    auto s = media_seek(b.p, b.state, 1, kTestWaitLimit);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Sesi media menolak perintah seek");
  }
  {
    MediaBench b;
    // The failure lies in getting the manager, before there is a session, and its own error text
    // has to come through unchanged.
    b.media().fail_call("RequestAsync");
    auto s = media_seek(b.p, b.state, 1, kTestWaitLimit);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Unspecified error (0x80004005)");
  }
  {
    MediaBench b;  // a session that never answers: the command ends anyway
    uint32_t id = b.add("a", PlaybackStatus::Playing);
    b.media().set_current(id);
    // The request stays pending, so only the limit can end the wait; the timeout then arrives as
    // an error like the others.
    b.media().edit_session(id, [](auto& s) { s.hung = true; });
    auto s = media_seek(b.p, b.state, 1, kTestWaitLimit);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "This operation returned because the timeout period expired. (0x800705B4)");
    // The pending answer is released after the check, while the bench still exists.
    b.media().answer_hung();
  }
}

TEST(MediaTransport, ActsOnTheShownSession) {
  MediaBench b;
  uint32_t id = b.add("a", PlaybackStatus::Playing, "One");
  // The playlist gives the skips something to move through, with the title as the visible result.
  b.media().edit_session(id, [](auto& s) { s.playlist = {"One", "Two", "Three"}; });
  ASSERT_TRUE(media_transport(b.p, b.state, Transport::TogglePlayPause, kTestWaitLimit));
  EXPECT_EQ(b.media().session(id)->status, PlaybackStatus::Paused);
  ASSERT_TRUE(media_transport(b.p, b.state, Transport::Next, kTestWaitLimit));
  EXPECT_EQ(b.media().session(id)->title, "Two");
  ASSERT_TRUE(media_transport(b.p, b.state, Transport::Previous, kTestWaitLimit));
  ASSERT_TRUE(media_transport(b.p, b.state, Transport::Previous, kTestWaitLimit));
  // Two steps back from "Two" go to "One" and then, as the simulated playlist wraps around, to
  // "Three".
  EXPECT_EQ(b.media().session(id)->title, "Three");
}

TEST(MediaTransport, FailuresRejectSoThePageCanUndo) {
  {
    MediaBench b;
    auto s = media_transport(b.p, b.state, Transport::TogglePlayPause, kTestWaitLimit);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), kNoSession);
  }
  MediaBench b;
  uint32_t id = b.add("a", PlaybackStatus::Playing);
  b.media().edit_session(id, [](auto& s) { s.refuses = true; });
  struct Case {
    Transport which;
    const char* error;
  } cases[] = {{Transport::TogglePlayPause, "Sesi media menolak perintah putar/jeda"},
               {Transport::Next, "Sesi media menolak perintah berikutnya"},
               {Transport::Previous, "Sesi media menolak perintah sebelumnya"}};
  // One bench serves all three commands, because a refusal leaves the session as it was; the
  // status check after the loop confirms this for the toggle.
  for (auto c : cases) {
    auto s = media_transport(b.p, b.state, c.which, kTestWaitLimit);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.error);
  }
  EXPECT_EQ(b.media().session(id)->status, PlaybackStatus::Playing);
}

TEST(MediaSwap, WithOneSessionNothingChanges) {
  MediaBench b;
  b.add("a", PlaybackStatus::Playing);
  ASSERT_TRUE(media_swap_session(b.p, b.state, kTestWaitLimit));
  // With a single session there is no secondary: the command succeeds, yet neither stores a
  // preference nor asks the loop for a round.
  EXPECT_TRUE(b.state.preferred.get().empty());
  EXPECT_FALSE(b.state.MEDIA_SWAP_REQUESTED.load());
}

TEST(MediaSwap, ManagerFailureRejects) {
  MediaBench b;
  b.media().fail_call("RequestAsync");
  // A failed query is an error, unlike a query that works and finds no secondary session.
  EXPECT_FALSE(media_swap_session(b.p, b.state, kTestWaitLimit));
}

}  // namespace
}  // namespace tarnel::media
