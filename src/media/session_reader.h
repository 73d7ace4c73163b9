#pragma once
// The media session reader: asks the media-session manager for the sessions
// other applications publish, keeps those that play or are paused and have a
// title, and picks the primary (the one the tarnel shows and the commands
// drive) and the secondary (another one that plays at the same time).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "media/media_state.h"
#include "media/winrt_wait.h"
#include "platform/media_sessions.h"

namespace tarnel::media {

// A thumbnail larger than this comes from a confused or hostile application:
// it counts as no art rather than a buffer of its choosing.
inline constexpr uint32_t kMaxThumbnailBytes = 16u << 20;

struct MediaSessionCandidate {
  std::string key;       // source application id, empty when unreadable
  std::string instance;  // tells it from other sessions of its application
  std::shared_ptr<platform::MediaSession> session;
  bool playing = false;
};

struct MediaSessionQuery {
  std::string otherKey;       // the secondary's key; empty when there is none
  std::string otherInstance;  // the secondary's instance
  std::shared_ptr<platform::MediaSession> primary;
  std::shared_ptr<platform::MediaSession> secondary;  // never the primary
};

// The manager, requested and waited for.
Result<std::shared_ptr<platform::MediaSessionManager>> request_manager(
    platform::MediaSessions& sessions, std::chrono::milliseconds limit = kWinRtWaitLimit);

// An error only when the manager itself cannot be had. Reads and may clear
// the preference. Blocks for at most `limit` per operation it waits for:
// call it on a blocking-pool worker.
Result<MediaSessionQuery> query_media_sessions(platform::MediaSessions& sessions, PreferredMediaSession& preferred,
                                               std::chrono::milliseconds limit = kWinRtWaitLimit);

// A session's application id as UTF-8 (lone surrogates replaced), empty when
// unreadable.
std::string session_key(platform::MediaSession& session);
// Its key and instance: the session itself, even beside others of its
// application.
SessionIdentity session_identity(platform::MediaSession& session);

// The thumbnail's bytes; nothing on any failure, for a size of 0 or above
// kMaxThumbnailBytes, or when the read returns fewer bytes than the size.
std::optional<std::vector<uint8_t>> read_thumbnail_bytes(platform::MediaProperties& props,
                                                         std::chrono::milliseconds limit = kWinRtWaitLimit);

}  // namespace tarnel::media
