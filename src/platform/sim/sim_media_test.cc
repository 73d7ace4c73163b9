/*
 * Drives the simulated media sessions through the same asynchronous calls a client makes: request
 * the manager, take its current session, then start an operation and read its result. The helpers
 * below expect operations to be complete on return, so the hung case looks at its operation
 * directly. The tests cover requests held back by a hung session, thumbnail reads, and the
 * playback position on a virtual clock.
 */
#include "platform/sim/sim_media.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {
namespace {

using namespace std::chrono_literals;

// Unwraps an operation that must already be complete, without waiting. It uses EXPECT because
// gtest's ASSERT macros return nothing and so cannot stand in a function that returns a value.
template <typename T>
T completed(const Result<AsyncOp<T>>& op) {
  EXPECT_TRUE(op) << op.error();
  EXPECT_EQ((*op)->status(), AsyncStatus::Completed);
  auto value = (*op)->get_results();
  EXPECT_TRUE(value) << value.error();
  return *value;
}

SimSession player(PlaybackStatus status = PlaybackStatus::Playing) {
  SimSession s;
  s.app_id = "player";
  s.status = status;
  return s;
}

std::shared_ptr<MediaSession> current_session(SimMedia& media) {
  auto manager = completed(media.request_async());
  auto session = manager->get_current_session();
  EXPECT_TRUE(session && *session);
  return *session;
}

// While the session hangs, the toggle stays Started and neither the call log nor the status
// changes. `answer_hung` then delivers it, and playing turns into paused.
TEST(SimMediaSessions, AHungSessionsTransportReachesTheApplicationOnlyWhenItAnswers) {
  auto media = std::make_shared<SimMedia>();
  auto hung = player();
  hung.hung = true;
  uint32_t id = media->add_session(hung);
  media->set_current(id);
  auto toggle = current_session(*media)->try_toggle_play_pause_async();
  ASSERT_TRUE(toggle);
  EXPECT_EQ((*toggle)->status(), AsyncStatus::Started);
  EXPECT_TRUE(media->calls().empty());
  EXPECT_EQ(media->session(id)->status, PlaybackStatus::Playing);

  media->answer_hung();
  EXPECT_EQ((*toggle)->status(), AsyncStatus::Completed);
  EXPECT_EQ(media->calls(), (std::vector<std::string>{"TryTogglePlayPauseAsync player"}));
  EXPECT_EQ(media->session(id)->status, PlaybackStatus::Paused);

  // Dropped before the answer: the request never reaches the application.
  (void)current_session(*media)->try_skip_next_async();
  media->answer_hung();
  // Still the one toggle from before: the dropped skip added no entry.
  EXPECT_EQ(media->calls().size(), 1u);
}

TEST(SimMediaSessions, AThumbnailStreamReportsItsSizeAndReadsAtMostItsBytes) {
  auto media = std::make_shared<SimMedia>();
  auto s = player();
  s.thumbnail = std::vector<uint8_t>{1, 2, 3, 4};
  s.thumbnail_size = 9;  // more than it holds
  media->set_current(media->add_session(s));
  auto props = completed(current_session(*media)->try_get_media_properties_async());
  auto reference = props->thumbnail();
  ASSERT_TRUE(reference && *reference);
  auto stream = completed((*reference)->open_read_async());
  // The stream reports the size the session claims, 9, not the 4 bytes it holds.
  EXPECT_EQ(stream->size(), 9u);
  // The second argument caps the read: 3 gives three bytes, while 16 in the next read gives just
  // the four that exist.
  EXPECT_EQ(completed(stream->read_async(16, 3)), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(completed(stream->read_async(16, 16)), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The position advances with the clock while playing and stands still while paused: 5 s paused
// leaves 0, 7 s of play gives 7, and 3 s more of pause keeps 7.
TEST(SimMediaSessions, PlayAndPauseBringTheTimelineUpToTheChange) {
  VirtualClock clock;
  auto media = std::make_shared<SimMedia>();
  media->use_clock(clock);
  auto s = player(PlaybackStatus::Paused);
  s.duration_secs = 100;
  uint32_t id = media->add_session(s);
  clock.advance(5s);
  media->play(id);
  EXPECT_DOUBLE_EQ(media->session(id)->position_secs, 0);  // paused until now
  clock.advance(7s);
  media->pause(id);
  EXPECT_DOUBLE_EQ(media->session(id)->position_secs, 7);
  EXPECT_EQ(media->session(id)->status, PlaybackStatus::Paused);
  clock.advance(3s);
  media->play(id);
  EXPECT_DOUBLE_EQ(media->session(id)->position_secs, 7);
  EXPECT_EQ(media->session(id)->status, PlaybackStatus::Playing);
}

}  // namespace
}  // namespace tarnel::platform::sim
