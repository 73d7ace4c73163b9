#pragma once
// The media-session loop: each round it asks the reader for the primary and
// secondary sessions, reads their details and album art, classifies them and
// emits `spotify-status-update`, `media-source-update` and
// `media-secondary-update`, then waits about 400 ms (less after a swap).
//
// media_round is the round as a step: it reads the system time only through
// the `now` it is given (FILETIME ticks), so tests run whole timelines on the
// simulation's clock. media_session_loop is the real driver: it runs each
// round on a blocking-pool worker (the rounds wait for other applications)
// and emits from the task.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/album_art.h"
#include "common/change_gate.h"
#include "common/runtime.h"
#include "media/media_state.h"
#include "media/winrt_wait.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace tarnel::media {

inline constexpr std::chrono::milliseconds kRoundWait{400};
inline constexpr const char* kNoMediaTitle = "Tidak ada media";
inline constexpr const char* kUnknownArtist = "Unknown Artist";

struct AlbumArtState {
  bool loaded = false;
  uint64_t hash = 0;
  uint32_t roundsSinceChange = 0;  // both stop at their maximum
  uint32_t roundsSinceFetch = 0;
};

// Kept across rounds.
struct MediaLoopState {
  std::string primaryKey;
  AlbumArtState primaryArt;
  std::string secondaryKey;
  AlbumArtState secondaryArt;
};

// The three payloads of one round, in emission order.
struct MediaRound {
  nlohmann::ordered_json status;     // spotify-status-update
  nlohmann::ordered_json source;     // media-source-update
  nlohmann::ordered_json secondary;  // media-secondary-update (null or an object)
};

struct MediaRoundInputs {
  platform::Platform& platform;
  MediaState& state;
  AlbumArtCache& album_art;
  int64_t now;  // system time, 100 ns ticks from 1601-01-01
  std::chrono::milliseconds wait_limit = kWinRtWaitLimit;
};

MediaRound media_round(const MediaRoundInputs& in, MediaLoopState& loop);

// The three payloads of a round. A round goes out when it differs from the
// last one sent (a playing track's position moves, so its rounds always do),
// and while the window after a command is open; a page that listens later
// hears the last one from the shell's ReportMemory.
struct MediaRoundTexts {
  std::string status, source, secondary;
  bool operator==(const MediaRoundTexts&) const = default;
};
using MediaReportMemo = ChangeGate<MediaRoundTexts>;
MediaRoundTexts round_texts(const MediaRound& round);
// Whether to send `texts` now; when so, `memo` holds them from then on.
bool report_due(MediaReportMemo& memo, const MediaRoundTexts& texts, const MediaState& state,
                std::chrono::steady_clock::time_point now);

// The system time as FILETIME ticks; a clock before 1970 counts as 1970.
int64_t filetime_now();

// "data:image/jpeg;base64," for bytes that begin as a JPEG does, else
// "data:image/png;base64,", and the padded Base64 of the bytes. The label
// names what the native side made of the art (a PNG or, for a photo, a
// JPEG); bytes of any other kind keep the PNG label.
std::string album_art_data_url(const std::vector<uint8_t>& bytes);

// The task body; never returns.
Task<void> media_session_loop(shell::App& app, std::shared_ptr<platform::Platform> p,
                              std::shared_ptr<MediaState> state, std::shared_ptr<AlbumArtCache> album_art);

// Start-up: spawns a task that spawns media_session_loop with the platform,
// MediaState and AlbumArtCache of managed state. Without a registered
// platform or runtime nothing starts.
void spawn_media_loop(shell::App& app);

}  // namespace tarnel::media
