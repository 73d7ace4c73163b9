#pragma once
// The bodies of the media commands: the transport buttons, the seek and the
// swap between primary and secondary session. They wait for other
// applications (with a time limit): run them on blocking-pool workers.
#include <chrono>
#include <cstdint>
#include <memory>

#include "common/result.h"
#include "media/media_state.h"
#include "media/winrt_wait.h"
#include "platform/platform.h"

namespace tarnel::media {

inline constexpr const char* kSeekRefused = "Sesi media menolak perintah seek";

enum class Transport { TogglePlayPause, Next, Previous };

// The session the commands act on: the primary the loop shows, else the
// manager's current session; none is E_POINTER's error text.
Result<std::shared_ptr<platform::MediaSession>> current_media_session(
    platform::Platform& p, MediaState& state, std::chrono::milliseconds limit = kWinRtWaitLimit);

// Waits for the session's answer, so that a refusal reaches the page (which
// then undoes its optimistic change): no session, a failed request and a
// refusal are errors.
Status media_transport(platform::Platform& p, MediaState& state, Transport which,
                       std::chrono::milliseconds limit = kWinRtWaitLimit);

// Seconds to 100 ns ticks: negative and NaN give 0, fractions are cut toward
// zero, and the result saturates at the largest signed 64-bit value.
int64_t seek_ticks(double position_secs);

Status media_seek(platform::Platform& p, MediaState& state, double position_secs,
                  std::chrono::milliseconds limit = kWinRtWaitLimit);

// Makes the secondary session the preferred one and asks the loop for a
// round at once; with no secondary nothing changes.
Status media_swap_session(platform::Platform& p, MediaState& state, std::chrono::milliseconds limit = kWinRtWaitLimit);

}  // namespace tarnel::media
