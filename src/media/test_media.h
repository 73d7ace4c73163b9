#pragma once
// Test bench for the media code: a simulated Windows whose media sessions
// and audio run on its virtual clock, and the media state.
#include <chrono>
#include <memory>
#include <string>

#include "media/media_state.h"
#include "platform/sim/sim_world.h"

namespace tarnel::media::testing {

// Short: the simulation answers at once unless a session is hung, and a hung
// one must cost the tests little real time.
inline constexpr std::chrono::milliseconds kTestWaitLimit{20};

struct MediaBench {
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  platform::Platform p = sim->platform();
  MediaState state;

  MediaBench() {
    sim->media().use_clock(sim->clock());
    sim->audio().use_clock(sim->clock());
  }

  platform::sim::SimMedia& media() { return sim->media(); }

  uint32_t add(std::string app, platform::PlaybackStatus status, std::string title = "Song", std::string artist = "Artist") {
    platform::sim::SimSession s;
    s.app_id = std::move(app);
    s.status = status;
    s.title = std::move(title);
    s.artist = std::move(artist);
    return media().add_session(std::move(s));
  }

  void advance(std::chrono::nanoseconds d) { sim->clock().advance(d); }
};

}  // namespace tarnel::media::testing
