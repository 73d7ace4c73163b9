/*
 * Turns the current media sessions into three JSON payloads and emits them when they are due. In a
 * round, the session query feeds read_details, whose texts then drive the timeline, the art and
 * the classification; round_texts serialises the result for comparison and sending. MediaLoopState
 * carries track keys and art counters from round to round, so rounds sharing it must run one after
 * another, as the driver ensures by awaiting each. Failed queries and reads become empty values,
 * so a round still yields its payloads.
 */
#include "media/media_loop.h"

#include <algorithm>
#include <limits>

#include "common/base64.h"
#include "common/utf16.h"
#include "media/classify.h"
#include "media/session_reader.h"
#include "shell/report_memory.h"

namespace tarnel::media {

using nlohmann::ordered_json;
using platform::PlaybackStatus;

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kUnixEpochTicks = 116444736000000000;

// Stops at the maximum because a wrap to 0 would make a long-running track look newly changed and
// restart the reads of every round.
uint32_t bump(uint32_t n) { return n == std::numeric_limits<uint32_t>::max() ? n : n + 1; }

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

struct Details {
  std::string app, title, artist, album;
  bool playing = false;
  std::shared_ptr<platform::MediaProperties> props;  // null when they could not be had
};

std::string text_of(const Result<std::u16string>& r) { return r ? utf16_to_utf8(*r) : std::string(); }

// An unreadable status counts as not playing. Properties that fail or miss the limit leave the
// texts empty and props null, which makes both art functions skip the round.
Details read_details(platform::MediaSession& s, std::chrono::milliseconds limit) {
  Details d;
  d.app = session_key(s);
  auto status = s.playback_status();
  d.playing = status && *status == PlaybackStatus::Playing;
  auto props = wait_for(s.try_get_media_properties_async(), limit);
  if (props && *props) {
    d.props = *props;
    d.title = text_of(d.props->title());
    d.artist = text_of(d.props->artist());
    d.album = text_of(d.props->album_title());
  }
  return d;
}

// The separator keeps "ab" with "c" apart from "a" with "bc". It also means that no key is empty,
// so an empty stored key matches no track.
std::string track_key(const Details& d) { return d.app + '\x01' + d.title + '\x01' + d.artist; }

// Position and duration in seconds; a playing session's position moves on
// from the moment the application last reported it.
std::pair<double, double> timeline_seconds(platform::MediaSession& s, bool playing, int64_t now) {
  auto t = s.timeline_properties();
  if (!t) return {0.0, 0.0};
  double position = double(t->position) / kTicksPerSecond;
  double duration = double(t->end_time) / kTicksPerSecond;
  // A position of 10 s reported 2.5 s ago gives 12.5; a report time later than now adds nothing.
  if (playing && t->last_updated_time > 0) position += double(std::max<int64_t>(0, now - t->last_updated_time)) / kTicksPerSecond;
  // With a duration of 11 s, 12.5 becomes 11. A duration of 0 sets no limit.
  if (duration > 0) position = std::min(position, duration);
  return {position, duration};
}

// The picture of this round, when one is taken and it is new to the page.
std::string primary_art(const Details& d, MediaLoopState& loop, AlbumArtCache& cache, std::chrono::milliseconds limit) {
  // Returning before the key comparison keeps a round without properties from counting as a track
  // change.
  if (!d.props) return {};
  std::string key = track_key(d);
  auto& art = loop.primaryArt;
  if (key != loop.primaryKey) {
    loop.primaryKey = key;
    art.loaded = false;
    art.roundsSinceChange = 0;
    art.roundsSinceFetch = 8;
    // Emptied before the read, so the previous track's picture does not stay cached if the new one
    // has none yet.
    cache.set(std::string());
  }
  art.roundsSinceChange = bump(art.roundsSinceChange);
  art.roundsSinceFetch = bump(art.roundsSinceFetch);
  // Reads in rounds 1 to 10 of a track, since art may arrive late, then 8 rounds after the last
  // read: 18, 26, 34. Until a picture has loaded, it reads every round.
  if (!(art.roundsSinceFetch > 7 || art.roundsSinceChange < 11 || !art.loaded)) return {};
  art.roundsSinceFetch = 0;
  auto bytes = read_thumbnail_bytes(*d.props, limit);
  // The loaded flag and hash stay as they were, so a track still without a picture tries again
  // next round. The caller sees the same empty string as for an unchanged picture.
  if (!bytes) return {};
  uint64_t h = fnv1a(*bytes);
  if (art.loaded && h == art.hash) return {};
  art.loaded = true;
  art.hash = h;
  std::string url = album_art_data_url(*bytes);
  cache.set(url);
  return url;
}

// Unlike the primary's, an unchanged picture is sent again every 8th round.
std::string secondary_art(const Details& d, MediaLoopState& loop, std::chrono::milliseconds limit) {
  if (!d.props) return {};
  std::string key = track_key(d);
  auto& art = loop.secondaryArt;
  bool force;
  if (key != loop.secondaryKey) {
    loop.secondaryKey = key;
    art.loaded = false;
    // Starts at 1 because this branch skips the bump; the primary starts at 0 and bumps to 1. Both
    // therefore read in the first 10 rounds.
    art.roundsSinceChange = 1;
    force = true;
  } else {
    art.roundsSinceChange = bump(art.roundsSinceChange);
    art.roundsSinceFetch = bump(art.roundsSinceFetch);
    // Reads in rounds 2 to 10 keep resetting the fetch counter, so the first forced send of an
    // unchanged picture comes in round 18.
    force = art.roundsSinceFetch >= 8;
    if (!(force || art.roundsSinceChange < 11 || !art.loaded)) return {};
  }
  art.roundsSinceFetch = 0;
  auto bytes = read_thumbnail_bytes(*d.props, limit);
  if (!bytes) return {};
  uint64_t h = fnv1a(*bytes);
  if (art.loaded && !force && h == art.hash) return {};
  art.loaded = true;
  art.hash = h;
  return album_art_data_url(*bytes);
}

// Texts from other applications are UTF-8 by now; the writer still must not throw.
std::string payload_text(const ordered_json& v) { return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

}  // namespace

std::string album_art_data_url(const std::vector<uint8_t>& bytes) {
  // The size test must come first, as it keeps the three index reads in range.
  bool jpeg = bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
  return std::string(jpeg ? "data:image/jpeg;base64," : "data:image/png;base64,") + base64_encode(bytes);
}

MediaRoundTexts round_texts(const MediaRound& round) {
  return {payload_text(round.status), payload_text(round.source), payload_text(round.secondary)};
}

bool report_due(MediaReportMemo& memo, const MediaRoundTexts& t, const MediaState& state,
                std::chrono::steady_clock::time_point now) {
  return memo.pass(t, state.MEDIA_REPORTS_AFTER_COMMAND.open_at(now));
}

int64_t filetime_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // One second after the start of 1970 is 10,000,000 ticks, giving 116444736010000000.
  int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return kUnixEpochTicks + std::max<int64_t>(0, ticks);
}

MediaRound media_round(const MediaRoundInputs& in, MediaLoopState& loop) {
  auto& windows = *in.platform.windows;
  MediaSessionQuery query;
  if (in.platform.media) {
    // A failed query leaves the default one, and the round goes on as if no session existed.
    if (auto q = query_media_sessions(*in.platform.media, in.state.preferred, in.wait_limit)) query = std::move(*q);
  }

  Details primary;
  double position = 0, duration = 0;
  std::string art;
  if (query.primary) {
    primary = read_details(*query.primary, in.wait_limit);
    std::tie(position, duration) = timeline_seconds(*query.primary, primary.playing, in.now);
    art = primary_art(primary, loop, in.album_art, in.wait_limit);
  }

  ordered_json secondary = nullptr;
  if (query.secondary) {
    Details d = read_details(*query.secondary, in.wait_limit);
    std::string site = classify_media_source(windows, d.app, d.album, d.title).site;
    std::string url = secondary_art(d, loop, in.wait_limit);
    secondary = ordered_json{{"app", d.app},     {"title", d.title},     {"artist", d.artist},
                             {"isPlaying", d.playing}, {"albumArt", url}, {"site", site}};
  } else {
    // Forgetting the track makes a returning secondary count as new, so its picture is sent again.
    // The primary's key is kept instead, so the same track coming back sends no unchanged picture.
    loop.secondaryKey.clear();
    loop.secondaryArt.loaded = false;
  }

  MediaSource source = classify_media_source(windows, primary.app, primary.album, primary.title);

  MediaRound round;
  // The placeholders enter only the payload; the track key and the classification above use the
  // texts as read.
  round.status = ordered_json{{"title", primary.title.empty() ? kNoMediaTitle : primary.title},
                              {"artist", primary.artist.empty() ? kUnknownArtist : primary.artist},
                              {"is_playing", primary.playing},
                              {"album_art", art},
                              {"position_secs", position},
                              {"duration_secs", duration}};
  round.source = ordered_json{{"kind", source.kind}, {"app", primary.app}, {"site", source.site}};
  round.secondary = std::move(secondary);
  return round;
}

Task<void> media_session_loop(shell::App& app, std::shared_ptr<platform::Platform> p,
                              std::shared_ptr<MediaState> state, std::shared_ptr<AlbumArtCache> album_art) {
  auto runtime = app.state().get<Runtime>();
  MediaLoopState loop;
  MediaReportMemo memo;
  for (;;) {
    // The references stay valid because this coroutine's frame lives on while it awaits the
    // worker, and loop is not touched here meanwhile.
    auto round = co_await runtime->blocking([&] {
      return media_round(MediaRoundInputs{*p, *state, *album_art, filetime_now()}, loop);
    });
    // A round that gave no result sends nothing and leaves memo alone; the loop still waits before
    // trying again.
    if (round) {
      auto texts = round_texts(*round);
      if (report_due(memo, texts, *state, std::chrono::steady_clock::now())) {
        (void)shell::emit_report(app, "spotify-status-update", texts.status);
        (void)shell::emit_report(app, "media-source-update", texts.source);
        (void)shell::emit_report(app, "media-secondary-update", texts.secondary);
      }
    }
    // Asleep until the round is due or a swap asks for the next one now.
    (void)co_await wait_or_notified(state->MEDIA_SWAP_WAKE, kRoundWait);
    // Cleared before the next round starts, so a swap requested during that round stays flagged
    // until the wait after it.
    state->MEDIA_SWAP_REQUESTED.exchange(false);
  }
}

void spawn_media_loop(shell::App& app) {
  auto runtime = app.state().get<Runtime>();
  auto p = app.state().get<platform::Platform>();
  if (!runtime || !p) return;
  auto state = app.state().at<MediaState>();
  auto album_art = app.state().at<AlbumArtCache>();
  shell::App* a = &app;
  Runtime* rt = runtime.get();
  // The lambda takes parameters instead of captures because a coroutine's frame holds its
  // parameters, while captures would die with the temporary closure. The app and runtime go in as
  // raw pointers and must outlive the tasks.
  runtime->spawn([](shell::App* a, Runtime* rt, std::shared_ptr<platform::Platform> p, std::shared_ptr<MediaState> state,
                    std::shared_ptr<AlbumArtCache> album_art) -> Task<void> {
    rt->spawn(media_session_loop(*a, std::move(p), std::move(state), std::move(album_art)));
    co_return;
  }(a, rt, std::move(p), std::move(state), std::move(album_art)));
}

}  // namespace tarnel::media
