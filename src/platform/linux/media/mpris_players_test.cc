// MPRIS sessions over players that test_mpris_player.py plays on a private
// bus: players of one program told apart, and a connection that is away for
// a while.
#include <gtest/gtest.h>

#include <future>

#include "media/media_commands.h"
#include "platform/linux/media/mpris_values.h"
#include "platform/linux/testing/test_script_players.h"

namespace tarnel::platform::linux_desktop {
namespace {

using nlohmann::json;

class ScriptPlayers : public ScriptPlayersTest {};

TEST_F(ScriptPlayers, PlayersOfOneProgramAreToldApartAndSwapped) {
  open_sessions();
  std::string log_one = dir_ + "/one", log_two = dir_ + "/two";
  Child one = player({{"name", "kembar"}, {"log", log_one}, {"metadata", {{"xesam:title", "s", "Satu"}}}});
  ASSERT_TRUE(round_until(titled("Satu"))) << last_.status.dump();
  // The second instance of the same program: as a newly started player of
  // any other program, it comes first, with its elder beside it.
  Child two = player({{"name", "kembar.instance2"}, {"log", log_two}, {"metadata", {{"xesam:title", "s", "Dua"}}}});
  auto shown = [](const char* primary, const char* secondary) {
    return [=](const media::MediaRound& r) {
      return r.status["title"] == primary && r.secondary.is_object() && r.secondary["title"] == secondary;
    };
  };
  ASSERT_TRUE(round_until(shown("Dua", "Satu"))) << last_.status.dump() << " " << last_.secondary.dump();
  EXPECT_EQ(last_.source["app"], "kembar");
  EXPECT_EQ(last_.secondary["app"], "kembar");

  // Swapped: the elder comes first, and the commands go to it.
  ASSERT_TRUE(media::media_swap_session(platform_, state_));
  EXPECT_TRUE(shown("Satu", "Dua")(round())) << last_.status.dump();
  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::Next));
  EXPECT_EQ(log_lines(log_one), 1u);
  EXPECT_EQ(log_lines(log_two), 0u);
  // And back.
  ASSERT_TRUE(media::media_swap_session(platform_, state_));
  EXPECT_TRUE(shown("Dua", "Satu")(round())) << last_.status.dump();
}

TEST_F(ScriptPlayers, AfterTheConnectionIsAwayPlayersThatLeftAreForgottenAndTheOthersReadAgain) {
  open_sessions();
  Child leaves = player({{"name", "pergi"}, {"metadata", {{"xesam:title", "s", "Hantu"}}}});
  Child stays = player({{"name", "tetap"},
                        {"status", "Paused"},
                        {"metadata", {{"xesam:title", "s", "Lama"}}},
                        {"on_usr1", {{"metadata", {{"xesam:title", "s", "Baru"}}}}}});
  ASSERT_TRUE(wait_until([&] { return session_count() == 2; }));
  ASSERT_TRUE(round_until(titled("Hantu"))) << last_.status.dump();

  {
    // The connection's signal thread is held, so the connection closed now is
    // replaced only once the test lets go: what players do meanwhile is not
    // heard on any connection.
    auto other = open_test_bus(bus_.address());
    ASSERT_TRUE(other) << other.error();
    std::promise<void> holding;
    // Let go at the end of this block, however it ends.
    struct Release {
      std::promise<void> promise;
      ~Release() { promise.set_value(); }
    } release;
    std::shared_future<void> released = release.promise.get_future().share();
    connection_->call_async("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
                            2000, [&holding, released](Result<Variant>) {
                              holding.set_value();
                              released.wait();
                            });
    holding.get_future().wait();
    g_dbus_connection_close_sync(connection_->connection(), nullptr, nullptr);
    leaves.end();
    stays.signal(SIGUSR1);
    auto title_of_stays = [&] {
      auto m = (*other)->get_property("org.mpris.MediaPlayer2.tetap", "/org/mpris/MediaPlayer2",
                                      "org.mpris.MediaPlayer2.Player", "Metadata", 2000);
      return m ? string_of(m->lookup("xesam:title")) : std::string();
    };
    auto leaves_owned = [&] {
      auto r = (*other)->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              g_variant_new("(s)", "org.mpris.MediaPlayer2.pergi"), 2000);
      return !r || g_variant_get_boolean(r->child(0).get());
    };
    ASSERT_TRUE(wait_until([&] { return !leaves_owned() && title_of_stays() == "Baru"; }));
  }  // let go

  // Once the connection is back, the player that left is no session, and
  // the other says what it said in the gap.
  EXPECT_TRUE(round_until(titled("Baru"))) << last_.status.dump();
  EXPECT_EQ(session_count(), 1u);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
