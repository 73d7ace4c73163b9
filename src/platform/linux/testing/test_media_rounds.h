#pragma once
// A fixture for tests of the media sessions: rounds of the real media loop
// over the sessions a test puts in platform_.media, the rest of the platform
// simulated. A test waits for the round it expects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/album_art.h"
#include "media/media_loop.h"
#include "platform/linux/testing/test_child.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::linux_desktop {

class MediaRoundsTest : public ::testing::Test {
 protected:
  media::MediaRound round() {
    return media::media_round(media::MediaRoundInputs{platform_, state_, cache_, media::filetime_now()}, loop_);
  }
  // Rounds until one satisfies `pred`; the last round is kept in last_.
  bool round_until(const std::function<bool(const media::MediaRound&)>& pred) {
    return wait_until([&] {
      last_ = round();
      return pred(last_);
    });
  }
  std::string title() const { return last_.status["title"].get<std::string>(); }
  // The sessions the platform's media manager lists now.
  size_t session_count() {
    auto manager = platform_.media->request_async();
    auto list = manager ? (*(*manager)->get_results())->get_sessions() : Result<std::shared_ptr<MediaSessionList>>();
    size_t n = 0;
    while (list && *list && (*list)->get_at(uint32_t(n))) ++n;
    return n;
  }

  std::shared_ptr<sim::SimWorld> world_ = std::make_shared<sim::SimWorld>();
  Platform platform_ = world_->platform();
  media::MediaState state_;
  AlbumArtCache cache_;
  media::MediaLoopState loop_;
  media::MediaRound last_;
};

}  // namespace tarnel::platform::linux_desktop
