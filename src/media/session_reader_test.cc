/*
 * Runs the session query, the wait helper and the thumbnail reader against the simulated platform
 * in MediaBench. A test adds sessions, scripts failures or hangs by call name, runs the query and
 * looks at what was picked and what became of the preference. Many go through pick(), which
 * reduces a query to application keys; where two sessions share a key, titles and instances tell
 * them apart. Each test or table row builds its own bench, so no session or preference leaks into
 * the next.
 */
#include "media/session_reader.h"

#include <gtest/gtest.h>

#include "common/utf16.h"
#include "media/test_media.h"

namespace tarnel::media {
namespace {

using platform::PlaybackStatus;
using testing::kTestWaitLimit;
using testing::MediaBench;

constexpr auto Playing = PlaybackStatus::Playing;
constexpr auto Paused = PlaybackStatus::Paused;
constexpr auto Stopped = PlaybackStatus::Stopped;

// The "(none)" marker keeps a missing session distinct from one whose key is unreadable and
// therefore empty.
std::string key_of(const std::shared_ptr<platform::MediaSession>& s) { return s ? session_key(*s) : "(none)"; }

struct Picked {
  std::string primary, secondary, other_key, preference;
};

// The preference is read after the query has run, so a test sees whether the query cleared it.
Picked pick(MediaBench& b) {
  auto q = query_media_sessions(*b.p.media, b.state.preferred, kTestWaitLimit);
  EXPECT_TRUE(q.has_value());
  return {key_of(q->primary), key_of(q->secondary), q->otherKey, b.state.preferred.get().key};
}

// The preference for the simulated session `id` of application `app`.
SessionIdentity sim_session(const std::string& app, uint32_t id) { return {app, std::to_string(id)}; }

// An empty list is a successful query with empty fields, not an error.
TEST(MediaSessionQuery, NoSessionAtAll) {
  MediaBench b;
  auto p = pick(b);
  EXPECT_EQ(p.primary, "(none)");
  EXPECT_EQ(p.secondary, "(none)");
  EXPECT_EQ(p.other_key, "");
}

// Neither session becomes a candidate: one is stopped, the other has a blank title. The query then
// hands back the manager's current session unfiltered and returns before it looks for a secondary.
TEST(MediaSessionQuery, UnusableCurrentSessionIsStillThePrimaryWhenNothingElseIs) {
  MediaBench b;
  b.add("stopped.app", Stopped);
  // U+3000 is the ideographic space, so this title is not empty but is all white space, and only a
  // Unicode-aware trim reduces it to nothing.
  uint32_t blank = b.add("blank.app", Playing, " \u3000\t");
  b.media().set_current(blank);
  auto p = pick(b);
  EXPECT_EQ(p.primary, "blank.app");
  EXPECT_EQ(p.secondary, "(none)");
}

// Each row is added in order, so list order is the order written. In the "stopped sessions" row, a
// is current but filtered out, b is then the first that plays, and c is the first other one that
// plays.
TEST(MediaSessionQuery, ChoosesPrimaryAndSecondary) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, PlaybackStatus>> sessions;
    int current;  // index, -1 none
    const char* primary;
    const char* secondary;
  } cases[] = {
      {"the current one of two playing", {{"a", Playing}, {"b", Playing}}, 1, "b", "a"},
      {"the playing one over the paused current", {{"a", Paused}, {"b", Playing}}, 0, "b", "(none)"},
      {"a paused session is never the secondary", {{"a", Playing}, {"b", Paused}}, -1, "a", "(none)"},
      {"the paused current when nothing plays", {{"a", Paused}, {"b", Paused}}, 1, "b", "(none)"},
      {"the first when nothing plays and none is current", {{"a", Paused}, {"b", Paused}}, -1, "a", "(none)"},
      {"stopped sessions are skipped", {{"a", Stopped}, {"b", Playing}, {"c", Playing}}, 0, "b", "c"},
      {"the first of two sessions sharing a key", {{"x", Playing}, {"x", Playing}}, -1, "x", "x"},
  };
  for (const auto& c : cases) {
    MediaBench b;
    std::vector<uint32_t> ids;
    for (auto [app, status] : c.sessions) ids.push_back(b.add(app, status));
    // With -1 the manager has no current session, which leaves the choice to playback status and
    // list order.
    if (c.current >= 0) b.media().set_current(ids[c.current]);
    auto p = pick(b);
    EXPECT_EQ(p.primary, c.primary) << c.name;
    EXPECT_EQ(p.secondary, c.secondary) << c.name;
    // A missing secondary leaves otherKey as an empty string, while key_of shows it as "(none)".
    EXPECT_EQ(p.other_key, std::string(c.secondary) == "(none)" ? "" : c.secondary) << c.name;
  }
}

// Session a is current in every row, so b comes out as primary only through the preference. In the
// second row b is paused while a plays, so the preference is cleared and a wins as the playing
// current session.
TEST(MediaSessionQuery, PreferenceRule) {
  struct Case {
    const char* name;
    PlaybackStatus a, b;
    bool b_present;
    const char* primary;
    const char* preference_after;
  } cases[] = {
      {"a playing preferred session wins", Playing, Playing, true, "b", "b"},
      {"paused while another plays: cleared", Playing, Paused, true, "a", ""},
      {"paused while nothing else plays: kept", Paused, Paused, true, "b", "b"},
      {"gone: cleared", Playing, Playing, false, "a", ""},
  };
  for (const auto& c : cases) {
    MediaBench b;
    uint32_t a = b.add("a", c.a);
    // For the row without b, a + 1 is an id that no session on this bench has.
    uint32_t id_b = c.b_present ? b.add("b", c.b) : a + 1;
    b.media().set_current(a);
    b.state.preferred.set(sim_session("b", id_b));
    auto p = pick(b);
    EXPECT_EQ(p.primary, c.primary) << c.name;
    EXPECT_EQ(p.preference, c.preference_after) << c.name;
  }
}

// The ids differ only in letter case and both sessions play. Without the preference, list order
// would pick the first, so the second can win only by being matched.
TEST(MediaSessionQuery, KeysAreComparedExactly) {
  MediaBench b;
  b.add("Spotify", Playing);
  uint32_t id = b.add("spotify", Playing);
  b.state.preferred.set(sim_session("spotify", id));
  EXPECT_EQ(pick(b).primary, "spotify");
}

// Two players of one program share their key: each is still its own session.
TEST(MediaSessionQuery, SessionsOfOneApplicationAreToldApart) {
  MediaBench b;
  uint32_t one = b.add("mpv", Playing, "One");
  uint32_t two = b.add("mpv", Playing, "Two");
  // Both sessions have the key "mpv", so the picks are compared by title, primary first.
  auto titles = [&] {
    auto q = query_media_sessions(*b.p.media, b.state.preferred, kTestWaitLimit);
    EXPECT_TRUE(q.has_value());
    auto title = [](const std::shared_ptr<platform::MediaSession>& s) {
      if (!s) return std::string("(none)");
      auto props = wait_for(s->try_get_media_properties_async(), kTestWaitLimit);
      return utf16_to_utf8(*(*props)->title());
    };
    // otherInstance must belong to the very session returned as secondary, and be empty when there
    // is none.
    EXPECT_EQ(q->otherInstance, q->secondary ? q->secondary->instance_id() : "");
    return title(q->primary) + " " + title(q->secondary);
  };
  // The newer one, current, comes first as a newer player of another program would.
  b.media().set_current(two);
  EXPECT_EQ(titles(), "Two One");
  // The one swapped to stays first while it plays, and its elder beside it.
  b.media().set_current(one);
  b.state.preferred.set(sim_session("mpv", two));
  EXPECT_EQ(titles(), "Two One");
  // Gone, it takes its preference along, though its elder still shares the key.
  b.media().remove_session(two);
  EXPECT_EQ(titles(), "One (none)");
  EXPECT_TRUE(b.state.preferred.get().empty());
}

TEST(MediaSessionQuery, UnreadableSessionsAreSkippedAndAFailedWalkKeepsWhatItFound) {
  MediaBench b;
  b.add("a", Playing);
  b.add("b", Playing);
  b.add("c", Playing);
  b.media().fail_call("TryGetMediaPropertiesAsync", 1);  // a
  b.media().fail_call("GetAt");                          // ends the walk at once
  auto p = pick(b);
  EXPECT_EQ(p.primary, "(none)");

  // The first query ended at index 0 and never asked for properties. Now the walk works again and
  // the single property failure falls on a, which leaves b and c in list order.
  b.media().fail_call("GetAt", 0);
  b.media().fail_call("TryGetMediaPropertiesAsync", 1);
  p = pick(b);
  EXPECT_EQ(p.primary, "b");
  EXPECT_EQ(p.secondary, "c");
}

// The manager request is the one step whose failure the query reports; its text comes through
// request_manager unchanged. 0x80004005 is E_FAIL.
TEST(MediaSessionQuery, ManagerFailureIsTheError) {
  MediaBench b;
  b.media().fail_call("RequestAsync");
  auto q = query_media_sessions(*b.p.media, b.state.preferred, kTestWaitLimit);
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error(), "Unspecified error (0x80004005)");
}

TEST(MediaSessionQuery, AHungSessionIsSkippedWithinTheWaitLimit) {
  MediaBench b;
  // Added first, so the walk has to get past it to reach the one that answers.
  uint32_t hung = b.add("hung", Playing);
  b.media().edit_session(hung, [](auto& s) { s.hung = true; });
  b.add("ok", Playing);
  auto p = pick(b);
  // Picked while the hung session's call still waits for its answer.
  EXPECT_GT(b.media().held_operations(), 0u);
  EXPECT_EQ(p.primary, "ok");
  // A late answer after the wait gave up reaches a cancelled operation.
  b.media().answer_hung();
}

TEST(MediaSessionQuery, AHungManagerIsATimeout) {
  MediaBench b;
  b.media().set_manager_hung(true);
  auto q = query_media_sessions(*b.p.media, b.state.preferred, kTestWaitLimit);
  ASSERT_FALSE(q);
  // 0x800705B4 carries the Win32 timeout error 1460 (0x5B4) in an HRESULT. The platform never
  // answered, so the text stems from the wait running out.
  EXPECT_EQ(q.error(), "This operation returned because the timeout period expired. (0x800705B4)");
  b.media().answer_hung();
}

// Calls wait_for directly rather than through a query, to cover an operation that is still pending
// when it is handed over and is completed by another thread.
TEST(WinRtWait, AnOperationAnsweredFromAnotherThreadWhileWaiting) {
  MediaBench b;
  uint32_t id = b.add("a", Playing);
  b.media().edit_session(id, [](auto& s) { s.hung = true; });
  auto manager = request_manager(*b.p.media, kTestWaitLimit);
  ASSERT_TRUE(manager);
  auto list = (*manager)->get_sessions();
  auto s = (*list)->get_at(0);
  auto op = (*s)->try_get_media_properties_async();
  ASSERT_TRUE(op);
  std::thread answerer([&] {
    while (b.media().held_operations() == 0) std::this_thread::yield();
    b.media().answer_hung();
  });
  // Far longer than the answer should take, so a slow scheduler does not turn the success into a
  // timeout.
  auto props = wait_for(*op, std::chrono::seconds(10));
  // Joined before the assertion: ASSERT_TRUE returns from the test on failure, and destroying a
  // thread that is still joinable ends the process.
  answerer.join();
  ASSERT_TRUE(props);
  EXPECT_EQ(utf16_to_utf8(*(*props)->title()), "Song");
}

// Simulated ids count from 1 in list order, so the session at index 0 has id 1. The id must be
// that of a listed session. The walk stops at the first index that fails.
std::optional<std::vector<uint8_t>> thumbnail_of(MediaBench& b, uint32_t id) {
  auto manager = request_manager(*b.p.media, kTestWaitLimit);
  auto list = (*manager)->get_sessions();
  std::shared_ptr<platform::MediaSession> session;
  for (uint32_t i = 0;; ++i) {
    auto s = (*list)->get_at(i);
    if (!s) break;
    if (i + 1 == id) session = *s;
  }
  auto props = wait_for(session->try_get_media_properties_async(), kTestWaitLimit);
  return read_thumbnail_bytes(**props, kTestWaitLimit);
}

// `reported` replaces the size the stream gives while the data stays as it is. With 3 bytes and a
// reported 4, the read comes back short and is refused; 16 MiB + 1 is refused on its size alone.
TEST(ThumbnailBytes, PresentAbsentShortAndOversized) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<uint64_t> reported;
    bool fail_read;
    bool expect;
  } cases[] = {
      {"present", std::vector<uint8_t>{1, 2, 3}, std::nullopt, false, true},
      {"no thumbnail", std::nullopt, std::nullopt, false, false},
      {"size 0", std::vector<uint8_t>{}, std::nullopt, false, false},
      {"fewer bytes than reported", std::vector<uint8_t>{1, 2, 3}, 4, false, false},
      {"more than 16 MiB reported", std::vector<uint8_t>{1, 2, 3}, (16u << 20) + 1, false, false},
      {"read fails", std::vector<uint8_t>{1, 2, 3}, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    MediaBench b;
    uint32_t id = b.add("a", Playing);
    b.media().edit_session(id, [&](auto& s) {
      s.thumbnail = c.bytes;
      s.thumbnail_size = c.reported;
    });
    if (c.fail_read) b.media().fail_call("ReadAsync", 1);
    auto got = thumbnail_of(b, id);
    EXPECT_EQ(got.has_value(), c.expect) << c.name;
    // Rows that expect nothing may have no bytes to compare with, so c.bytes is dereferenced only
    // for a row that expects a result.
    if (got && c.expect) {
      EXPECT_EQ(*got, *c.bytes) << c.name;
    }
  }
}

// 16u << 20 is 16777216, exactly kMaxThumbnailBytes: the limit itself is still accepted.
TEST(ThumbnailBytes, ExactlySixteenMebibytesIsRead) {
  MediaBench b;
  uint32_t id = b.add("a", Playing);
  b.media().edit_session(id, [](auto& s) { s.thumbnail = std::vector<uint8_t>(16u << 20, 7); });
  auto got = thumbnail_of(b, id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 16u << 20);
}

}  // namespace
}  // namespace tarnel::media
