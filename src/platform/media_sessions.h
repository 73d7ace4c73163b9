#pragma once
// The Windows Runtime's media-session manager
// (GlobalSystemMediaTransportControlsSessionManager), its sessions, their
// media properties and thumbnail streams, and the asynchronous operations
// they answer with.
//
// Every object is one reference: dropping the pointer releases it. Objects
// are agile: any thread may call them, several at once. An asynchronous
// operation may complete on any thread, much later, or never (a hung
// application); callers wait for it with a time limit (media/winrt_wait.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform {

// AsyncStatus.
enum class AsyncStatus { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

// IAsyncOperation<T>.
template <typename T>
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual AsyncStatus status() = 0;
  // put_Completed: the handler runs once when the operation ends, on any
  // thread; at once, on the calling thread, when it has already ended. The
  // operation holds the handler until then.
  virtual Status set_completed(std::function<void()> handler) = 0;
  // GetResults: the value of a completed operation, else its error text.
  virtual Result<T> get_results() = 0;
  virtual void cancel() = 0;  // Cancel
};

template <typename T>
using AsyncOp = std::shared_ptr<AsyncOperation<T>>;

// GlobalSystemMediaTransportControlsSessionPlaybackStatus.
enum class PlaybackStatus : int32_t { Closed = 0, Opened = 1, Changing = 2, Stopped = 3, Playing = 4, Paused = 5 };

// GlobalSystemMediaTransportControlsSessionTimelineProperties: 100 ns
// counts; last_updated_time is a FILETIME-style count from 1601-01-01.
struct TimelineProperties {
  int64_t start_time = 0;
  int64_t end_time = 0;
  int64_t position = 0;
  int64_t last_updated_time = 0;
};

// IRandomAccessStreamWithContentType, opened for reading.
class RandomAccessStream {
 public:
  virtual ~RandomAccessStream() = default;
  virtual Result<uint64_t> size() = 0;  // Size
  // ReadAsync(buffer of `capacity`, count, InputStreamOptions::None): the
  // filled buffer, whose length may be less than asked.
  virtual Result<AsyncOp<std::vector<uint8_t>>> read_async(uint32_t capacity, uint32_t count) = 0;
};

// IRandomAccessStreamReference.
class StreamReference {
 public:
  virtual ~StreamReference() = default;
  virtual Result<AsyncOp<std::shared_ptr<RandomAccessStream>>> open_read_async() = 0;  // OpenReadAsync
};

// GlobalSystemMediaTransportControlsSessionMediaProperties. Texts are the
// HSTRINGs as they come (UTF-16, possibly with lone surrogates).
class MediaProperties {
 public:
  virtual ~MediaProperties() = default;
  virtual Result<std::u16string> title() = 0;
  virtual Result<std::u16string> artist() = 0;
  virtual Result<std::u16string> album_title() = 0;
  // Thumbnail: null when the session publishes none.
  virtual Result<std::shared_ptr<StreamReference>> thumbnail() = 0;
};

// GlobalSystemMediaTransportControlsSession.
class MediaSession {
 public:
  virtual ~MediaSession() = default;
  virtual Result<std::u16string> source_app_user_model_id() = 0;
  // What tells this session from every other one present beside it, the
  // same for its whole life, never the same for a later session. Sessions
  // of one application share their application id; each is still its own
  // session object (its identity tells it), or over MPRIS its own bus
  // connection (its unique name). Empty when the session cannot tell.
  virtual std::string instance_id() = 0;
  // GetPlaybackInfo().PlaybackStatus.
  virtual Result<PlaybackStatus> playback_status() = 0;
  virtual Result<TimelineProperties> timeline_properties() = 0;  // GetTimelineProperties
  // TryGetMediaPropertiesAsync: null media properties are a possible answer.
  virtual Result<AsyncOp<std::shared_ptr<MediaProperties>>> try_get_media_properties_async() = 0;
  virtual Result<AsyncOp<bool>> try_toggle_play_pause_async() = 0;
  virtual Result<AsyncOp<bool>> try_skip_next_async() = 0;
  virtual Result<AsyncOp<bool>> try_skip_previous_async() = 0;
  // TryChangePlaybackPositionAsync(requested position in 100 ns).
  virtual Result<AsyncOp<bool>> try_change_playback_position_async(int64_t position) = 0;
};

// IVectorView<GlobalSystemMediaTransportControlsSession>.
class MediaSessionList {
 public:
  virtual ~MediaSessionList() = default;
  virtual Result<std::shared_ptr<MediaSession>> get_at(uint32_t index) = 0;  // GetAt; E_BOUNDS past the end
};

class MediaSessionManager {
 public:
  virtual ~MediaSessionManager() = default;
  // GetCurrentSession: null when there is none.
  virtual Result<std::shared_ptr<MediaSession>> get_current_session() = 0;
  virtual Result<std::shared_ptr<MediaSessionList>> get_sessions() = 0;  // GetSessions
};

class MediaSessions {
 public:
  virtual ~MediaSessions() = default;
  // GlobalSystemMediaTransportControlsSessionManager::RequestAsync.
  virtual Result<AsyncOp<std::shared_ptr<MediaSessionManager>>> request_async() = 0;
};

}  // namespace tarnel::platform
