// MPRIS sessions over players that test_mpris_player.py plays on a private
// bus: players of one program told apart.
#include <gtest/gtest.h>

#include "media/media_commands.h"
#include "platform/linux/test_script_players.h"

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

}  // namespace
}  // namespace tarnel::platform::linux_desktop
