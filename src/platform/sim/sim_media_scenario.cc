// The media sessions and the audio device of a scenario file:
//
// "media": {
//   "sessions": [{"app": "Spotify.exe", "status": "playing" | "paused" | "stopped",
//                 "title": "...", "artist": "...", "album": "...",
//                 "durationSecs": 215, "positionSecs": 12, "thumbnail": "<base64>",
//                 "refuses": false, "hung": false, "playlist": ["title", ...]}],
//   "current": 0,  // index into sessions; absent: none
//   "timeline": [{"afterMs": 5000, "session": 0,
//                 "action": "play" | "pause" | "remove" | "current" | "track",
//                 "title": "...", "artist": "...", "album": "...", "durationSecs": 180}]
// },
// "audio": {
//   "device": true, "volume": 0.5, "muted": false,
//   "mixFormat": {"tag": "float" | "pcm" | "extensible", "subFormat": "float" | "pcm",
//                 "channels": 2, "rate": 48000, "bits": 32},
//   "signal": {"tones": [{"hz": 1000, "amplitude": 0.5}], "noise": 0,
//              "silentFlag": false, "stalled": false}
// }
// The media timeline runs on the world's clock from the moment it is loaded.
#include "platform/sim/sim_media_scenario.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_media.h"

namespace tarnel::platform::sim {

using nlohmann::json;

namespace {

// A value that is not a string becomes empty text, which matches no status, so a number or null
// gets the same error as an unknown word.
Result<PlaybackStatus> read_status(const json& v, const std::string& where) {
  std::string s = v.is_string() ? v.get<std::string>() : "";
  if (s == "playing") return PlaybackStatus::Playing;
  if (s == "paused") return PlaybackStatus::Paused;
  if (s == "stopped") return PlaybackStatus::Stopped;
  if (s == "closed") return PlaybackStatus::Closed;
  return fail(where + ": expected \"playing\", \"paused\", \"stopped\" or \"closed\"");
}

// A missing key takes its default, so `{}` is a valid session: playing, with empty texts and zero
// times. A key of the wrong type makes `value()` throw, which `load_media_scenario` catches; the
// status and the thumbnail are checked here instead, so their errors carry the full path in
// `where`.
Result<SimSession> read_session(const json& v, const std::string& where) {
  if (!v.is_object()) return fail(where + ": expected a session object");
  SimSession s;
  s.app_id = v.value("app", "");
  auto status = read_status(v.value("status", json("playing")), where + ".status");
  if (!status) return fail(status.error());
  s.status = *status;
  s.title = v.value("title", "");
  s.artist = v.value("artist", "");
  s.album = v.value("album", "");
  s.duration_secs = v.value("durationSecs", 0.0);
  s.position_secs = v.value("positionSecs", 0.0);
  // A thumbnail that is not a string is folded into the decoder's own error type, so both failures
  // share one message: the value 5 ends in "expected Base64 text (not a string)". Without the key,
  // `s.thumbnail` is left as constructed.
  if (v.contains("thumbnail")) {
    auto bytes = v["thumbnail"].is_string() ? base64_decode(v["thumbnail"].get<std::string>())
                                            : std::expected<std::vector<uint8_t>, std::string>(std::unexpected("not a string"));
    if (!bytes) return fail(fmt::format("{}.thumbnail: expected Base64 text ({})", where, bytes.error()));
    s.thumbnail = std::move(*bytes);
  }
  s.refuses = v.value("refuses", false);
  s.hung = v.value("hung", false);
  s.playlist = v.value("playlist", std::vector<std::string>{});
  return s;
}

// Turns a timeline entry into a delay and a closure without touching the media. `ids` translates
// the file's zero-based session index into the id that `add_session` returned.
Result<SimMedia::TimedChange> read_change(const json& v, const std::vector<uint32_t>& ids, const std::string& where) {
  if (!v.is_object()) return fail(where + ": expected a change object");
  SimMedia::TimedChange c;
  c.after = std::chrono::milliseconds(v.value("afterMs", 0));
  size_t index = v.value("session", size_t(0));
  // Checked before the action is looked at. A missing "session" means index 0, so with no sessions
  // loaded this fails even for an entry that names none. A negative number converts to a huge
  // `size_t` and fails here too.
  if (index >= ids.size()) return fail(where + ".session: no such session");
  uint32_t id = ids[index];
  std::string action = v.value("action", "");
  if (action == "play") {
    // The closure holds the id by value because it outlives this function's locals; the `SimMedia`
    // to act on is passed in when the change is applied.
    c.apply = [id](SimMedia& m) { m.play(id); };
  } else if (action == "pause") {
    c.apply = [id](SimMedia& m) { m.pause(id); };
  } else if (action == "remove") {
    c.apply = [id](SimMedia& m) { m.remove_session(id); };
  } else if (action == "current") {
    c.apply = [id](SimMedia& m) { m.set_current(id); };
  } else if (action == "track") {
    // The texts are read now, so a wrong type fails the load and not the later change. A key left
    // out is passed on as empty text or 0, not as "keep the old one".
    std::string title = v.value("title", ""), artist = v.value("artist", ""), album = v.value("album", "");
    double duration = v.value("durationSecs", 0.0);
    c.apply = [=](SimMedia& m) { m.change_track(id, title, artist, album, duration); };
  } else {
    return fail(where + ".action: expected \"play\", \"pause\", \"remove\", \"current\" or \"track\"");
  }
  return c;
}

Result<WaveFormat> read_format(const json& v) {
  if (!v.is_object()) return fail("audio.mixFormat: expected an object");
  WaveFormat f;
  std::string tag = v.value("tag", "extensible");
  if (tag == "float") f.format_tag = WAVE_FORMAT_IEEE_FLOAT;
  else if (tag == "pcm") f.format_tag = WAVE_FORMAT_PCM;
  else if (tag == "extensible") f.format_tag = WAVE_FORMAT_EXTENSIBLE;
  else return fail("audio.mixFormat.tag: expected \"float\", \"pcm\" or \"extensible\"");
  std::string sub = v.value("subFormat", "float");
  // Outside the extensible tag the sub-format is None, whatever the file says. An unknown word is
  // no error here, unlike an unknown tag: it becomes Other, so a scenario can describe a format
  // that is neither float nor PCM.
  f.sub_format = f.format_tag != WAVE_FORMAT_EXTENSIBLE ? SubFormat::None
                 : sub == "float"                      ? SubFormat::IeeeFloat
                 : sub == "pcm"                        ? SubFormat::Pcm
                                                       : SubFormat::Other;
  f.channels = v.value("channels", uint16_t(2));
  f.samples_per_sec = v.value("rate", 48000u);
  f.bits_per_sample = v.value("bits", uint16_t(32));
  // Bytes in one frame across the channels: the defaults give 2 * 32 / 8 = 8, mono 16-bit gives 2.
  f.block_align = uint16_t(f.channels * f.bits_per_sample / 8);
  return f;
}

}  // namespace

// The order matters: sessions come first because "current" and the timeline refer to them by
// index. Sessions are added as they are read, so an error further on leaves the earlier ones in
// `media`.
Status load_media_scenario(SimMedia& media, const json& section) {
  if (!section.is_object()) return fail("media: expected an object");
  try {
    // `ids[i]` belongs to `sessions[i]`; the loop must push exactly one id per entry for the later
    // index lookups to hold.
    std::vector<uint32_t> ids;
    const auto sessions = section.value("sessions", json::array());
    for (size_t i = 0; i < sessions.size(); ++i) {
      auto s = read_session(sessions[i], fmt::format("media.sessions[{}]", i));
      if (!s) return fail(s.error());
      ids.push_back(media.add_session(std::move(*s)));
    }
    if (section.contains("current")) {
      // An explicit null is not the same as an absent key: `get` throws on it and the load fails.
      size_t index = section["current"].get<size_t>();
      if (index >= ids.size()) return fail("media.current: no such session");
      media.set_current(ids[index]);
    }
    std::vector<SimMedia::TimedChange> changes;
    const auto timeline = section.value("timeline", json::array());
    for (size_t i = 0; i < timeline.size(); ++i) {
      auto c = read_change(timeline[i], ids, fmt::format("media.timeline[{}]", i));
      if (!c) return fail(c.error());
      changes.push_back(std::move(*c));
    }
    // Handed over as one list after the last entry has parsed, so a bad entry means no timed
    // change is added.
    media.add_timeline(std::move(changes));
  } catch (const json::exception& e) {
    // Reached when a value has the wrong type; the exception text describes the mismatch and the
    // prefix gives the section.
    return fail(fmt::format("media: {}", e.what()));
  }
  return ok();
}

// Device, volume and mute are set even when their keys are absent, to present, 0.5 and unmuted.
// The mix format and the signal are left alone unless the file gives them.
Status load_audio_scenario(SimAudio& audio, const json& section) {
  if (!section.is_object()) return fail("audio: expected an object");
  try {
    audio.set_device_present(section.value("device", true));
    audio.set_volume(section.value("volume", 0.5f), section.value("muted", false));
    if (section.contains("mixFormat")) {
      auto f = read_format(section["mixFormat"]);
      if (!f) return fail(f.error());
      audio.set_mix_format(*f);
    }
    // `contains` has to come first: `operator[]` on a const json must not be asked for a missing
    // key. A given signal replaces the whole of the old one, so `{}` means no tones, no noise and
    // both flags off.
    if (section.contains("signal")) {
      const auto& s = section["signal"];
      SimSignal signal;
      for (const auto& t : s.value("tones", json::array()))
        signal.tones.push_back(SimTone{t.value("hz", 1000.0), t.value("amplitude", 0.5)});
      signal.noise = s.value("noise", 0.0);
      signal.silent_flag = s.value("silentFlag", false);
      signal.stalled = s.value("stalled", false);
      audio.set_signal(std::move(signal));
    }
  } catch (const json::exception& e) {
    return fail(fmt::format("audio: {}", e.what()));
  }
  return ok();
}

}  // namespace tarnel::platform::sim
