/*
 * Carries out the media commands by finding the session to act on, starting the request and
 * waiting for its answer. Each failed step returns its error text at once, and a request answered
 * with false becomes a refusal message. Transport and seek share current_media_session; the swap
 * only changes the preferred session in the shared MediaState and wakes the loop.
 */
#include "media/media_commands.h"

#include <cmath>
#include <limits>

#include "media/session_reader.h"
#include "platform/windows_error.h"

namespace tarnel::media {

namespace {

std::string no_session() { return platform::windows_error_text(platform::E_POINTER, "Invalid pointer"); }

const char* refusal(Transport which) {
  switch (which) {
    case Transport::TogglePlayPause: return "Sesi media menolak perintah putar/jeda";
    case Transport::Next: return "Sesi media menolak perintah berikutnya";
    case Transport::Previous: return "Sesi media menolak perintah sebelumnya";
  }
  return "";
}

// Opens the media loop's report window when the command ends, whatever
// its outcome.
struct ReportsAfterCommand {
  // The guard is declared first in a command and so destroyed last: the window is counted from the
  // end of the waiting, on early error returns too.
  MediaState& state;
  ~ReportsAfterCommand() {
    state.MEDIA_REPORTS_AFTER_COMMAND.open_until(std::chrono::steady_clock::now() + kReportsAfterCommand);
  }
};

}  // namespace

Result<std::shared_ptr<platform::MediaSession>> current_media_session(platform::Platform& p, MediaState& state,
                                                                      std::chrono::milliseconds limit) {
  if (!p.media) return fail(no_session());
  // The limit is given anew to the query and to the manager request below, so a command may wait
  // longer than one limit in all.
  auto query = query_media_sessions(*p.media, state.preferred, limit);
  if (!query) return fail(query.error());
  if (query->primary) return query->primary;
  auto manager = request_manager(*p.media, limit);
  if (!manager) return fail(manager.error());
  auto current = (*manager)->get_current_session();
  if (!current) return fail(current.error());
  if (!*current) return fail(no_session());
  return *current;
}

Status media_transport(platform::Platform& p, MediaState& state, Transport which, std::chrono::milliseconds limit) {
  ReportsAfterCommand reports{state};
  auto session = current_media_session(p, state, limit);
  if (!session) return fail(session.error());
  auto& s = **session;
  // Only the chosen branch is evaluated, so just one request is started.
  auto started = which == Transport::TogglePlayPause ? s.try_toggle_play_pause_async()
                 : which == Transport::Next          ? s.try_skip_next_async()
                                                     : s.try_skip_previous_async();
  auto done = wait_for(started, limit);
  if (!done) return fail(done.error());
  // The wait succeeded but the session answered no, which is reported apart from a failed or
  // timed-out wait.
  if (!*done) return fail(refusal(which));
  return ok();
}

int64_t seek_ticks(double position_secs) {
  if (std::isnan(position_secs) || position_secs <= 0) return 0;
  double ticks = position_secs * 10'000'000.0;
  // The bound is 2 to the 63rd, which a double holds exactly, while the largest int64_t is not
  // representable. Converting a value from there on would be undefined, so it is caught before the
  // cast; 12.75 seconds passes and gives 127500000.
  if (ticks >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return int64_t(ticks);
}

Status media_seek(platform::Platform& p, MediaState& state, double position_secs, std::chrono::milliseconds limit) {
  ReportsAfterCommand reports{state};
  auto session = current_media_session(p, state, limit);
  if (!session) return fail(session.error());
  auto done = wait_for((*session)->try_change_playback_position_async(seek_ticks(position_secs)), limit);
  if (!done) return fail(done.error());
  if (!*done) return fail(kSeekRefused);
  return ok();
}

Status media_swap_session(platform::Platform& p, MediaState& state, std::chrono::milliseconds limit) {
  if (!p.media) return fail(no_session());
  auto query = query_media_sessions(*p.media, state.preferred, limit);
  if (!query) return fail(query.error());
  if (query->secondary) {
    // The preference is set before the flag is stored with release order, so a reader that
    // acquires the flag also sees the new preference.
    state.preferred.set({query->otherKey, query->otherInstance});
    state.MEDIA_SWAP_REQUESTED.store(true, std::memory_order_release);
    state.MEDIA_SWAP_WAKE.notify_one();
  }
  return ok();
}

}  // namespace tarnel::media
