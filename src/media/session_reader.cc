/*
 * Turns the platform's session list into a primary and perhaps a secondary session, and reads
 * thumbnail streams into memory. A query gets the manager, notes its current session, passes the
 * listed sessions through usable() into a vector in list order, then picks from that vector. The
 * picks are pointers into it, so nothing may be added once picking starts. The preference passed
 * in is the state that carries over from one query to the next.
 */
#include "media/session_reader.h"

#include "common/utf16.h"
#include "media/media_text.h"

namespace tarnel::media {

using platform::PlaybackStatus;

Result<std::shared_ptr<platform::MediaSessionManager>> request_manager(platform::MediaSessions& sessions,
                                                                       std::chrono::milliseconds limit) {
  auto manager = wait_for(sessions.request_async(), limit);
  if (!manager) return fail(manager.error());
  // A request that succeeds with a null manager becomes an error here, so callers need only one
  // check before using the result.
  if (!*manager) return fail(platform::windows_error_text(platform::E_POINTER, "Invalid pointer"));
  return *manager;
}

std::string session_key(platform::MediaSession& session) {
  auto id = session.source_app_user_model_id();
  return id ? utf16_to_utf8(*id) : std::string();
}

SessionIdentity session_identity(platform::MediaSession& session) {
  return {session_key(session), session.instance_id()};
}

namespace {

std::optional<MediaSessionCandidate> usable(std::shared_ptr<platform::MediaSession> session,
                                            std::chrono::milliseconds limit) {
  auto [key, instance] = session_identity(*session);
  auto status = session->playback_status();
  // Checked before the properties are requested, so a session that neither plays nor is paused
  // costs no wait.
  if (!status || (*status != PlaybackStatus::Playing && *status != PlaybackStatus::Paused)) return std::nullopt;
  auto props = wait_for(session->try_get_media_properties_async(), limit);
  if (!props || !*props) return std::nullopt;
  auto title = (*props)->title();
  if (!title || trim_unicode(utf16_to_utf8(*title)).empty()) return std::nullopt;
  return MediaSessionCandidate{std::move(key), std::move(instance), std::move(session),
                               *status == PlaybackStatus::Playing};
}

bool is(const MediaSessionCandidate& c, const SessionIdentity& who) {
  return c.key == who.key && c.instance == who.instance;
}

// List order settles ties. The pointer is good only while the list stays unchanged.
template <typename Pred>
const MediaSessionCandidate* first(const std::vector<MediaSessionCandidate>& list, Pred pred) {
  for (const auto& c : list)
    if (pred(c)) return &c;
  return nullptr;
}

}  // namespace

Result<MediaSessionQuery> query_media_sessions(platform::MediaSessions& sessions, PreferredMediaSession& preferred,
                                               std::chrono::milliseconds limit) {
  auto manager = request_manager(sessions, limit);
  if (!manager) return fail(manager.error());

  std::shared_ptr<platform::MediaSession> current;
  // Failing to get a current session is no error: current stays null and the choice rests on the
  // candidates.
  if (auto c = (*manager)->get_current_session(); c) current = *c;
  // Told apart by instance too: a new session of an application that
  // already has one is the current one, not its elder.
  SessionIdentity current_session = current ? session_identity(*current) : SessionIdentity();

  std::vector<MediaSessionCandidate> candidates;
  if (auto list = (*manager)->get_sessions(); list && *list) {
    // Walked by index until the first failure: the list's size is not asked.
    for (uint32_t i = 0;; ++i) {
      auto session = (*list)->get_at(i);
      if (!session || !*session) break;
      if (auto c = usable(std::move(*session), limit)) candidates.push_back(std::move(*c));
    }
  }

  const MediaSessionCandidate* primary = nullptr;
  if (SessionIdentity want = preferred.get(); !want.empty()) {
    const auto* p = first(candidates, [&](const auto& c) { return is(c, want); });
    // With the preferred session paused and another playing, the preference is dropped; with both
    // paused it stands. When p is null the address test excludes nobody, and the preference is
    // dropped either way.
    bool other_plays = first(candidates, [&](const auto& c) { return &c != p && c.playing; }) != nullptr;
    if (p && (p->playing || !other_plays)) primary = p;
    else preferred.set({});
  }
  // Each step runs only if those before it found nothing. With a paused and current and b playing,
  // this line finds none and the next picks b.
  if (!primary) primary = first(candidates, [&](const auto& c) { return c.playing && is(c, current_session); });
  if (!primary) primary = first(candidates, [&](const auto& c) { return c.playing; });
  if (!primary) primary = first(candidates, [&](const auto& c) { return is(c, current_session); });
  if (!primary && !candidates.empty()) primary = &candidates.front();

  MediaSessionQuery q;
  if (!primary) {
    q.primary = std::move(current);  // whatever the manager calls current, usable or not
    return q;
  }
  q.primary = primary->session;
  // Compared by address, not by key, so a second session of the same application can be the
  // secondary.
  if (const auto* s = first(candidates, [&](const auto& c) { return &c != primary && c.playing; })) {
    q.secondary = s->session;
    q.otherKey = s->key;
    q.otherInstance = s->instance;
  }
  return q;
}

std::optional<std::vector<uint8_t>> read_thumbnail_bytes(platform::MediaProperties& props,
                                                         std::chrono::milliseconds limit) {
  auto ref = props.thumbnail();
  if (!ref || !*ref) return std::nullopt;
  auto stream = wait_for((*ref)->open_read_async(), limit);
  if (!stream || !*stream) return std::nullopt;
  auto size64 = (*stream)->size();
  if (!size64) return std::nullopt;
  // Compared at 64 bits before the narrowing below: a size of 2^32 + 5 would otherwise pass as 5.
  if (*size64 == 0 || *size64 > kMaxThumbnailBytes) return std::nullopt;
  auto size = uint32_t(*size64);
  auto buffer = wait_for((*stream)->read_async(size, size), limit);
  if (!buffer || buffer->size() < size) return std::nullopt;
  buffer->resize(size);
  return std::move(*buffer);
}

}  // namespace tarnel::media
