/*
 * Puts MPRIS sessions on a private bus behind platform_.media, so the rounds inherited from
 * MediaRoundsTest read scripted players. SetUp checks the bus and makes a folder for the test;
 * open_sessions must run before has_owner, which calls over the connection it opens. Players join
 * the same bus by its address, and titled and log_lines serve as conditions to wait for.
 */
#pragma once
// A fixture for tests of the MPRIS sessions with players played by
// test_mpris_player.py on a private bus: the sessions over their own
// connection, and helpers to start players and read what they log.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/linux/media/mpris_sessions.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_media_rounds.h"

namespace tarnel::platform::linux_desktop {

inline const std::string kPlayerScript = std::string(TARNEL_SOURCE_DIR) + "/src/platform/linux/testing/test_mpris_player.py";

class ScriptPlayersTest : public MediaRoundsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.ready());
    dir_ = fresh_folder("players");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The ASSERTs leave only this function, so a test body goes on after a failure unless it checks
  // for one. By default no process counts as our own and time is the steady clock.
  void open_sessions(OwnProcess ours = [](uint32_t) { return false; },
                     SteadyNow now = std::chrono::steady_clock::now) {
    auto connection = open_test_bus(bus_.address());
    ASSERT_TRUE(connection) << connection.error();
    connection_ = *connection;
    auto sessions = MprisSessions::open(connection_, std::move(ours), std::move(now));
    ASSERT_TRUE(sessions) << sessions.error();
    sessions_ = *sessions;
    platform_.media = sessions_;
  }
  Child player(const nlohmann::json& spec) {
    return Child({"/usr/bin/python3", kPlayerScript, bus_.address(), spec.dump()});
  }
  bool has_owner(const std::string& name) {
    auto r = connection_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", name.c_str()), 2000);
    // A failed call or a reply of another type counts as no owner.
    return r && r->is(G_VARIANT_TYPE("(b)")) && g_variant_get_boolean(r->child(0).get());
  }
  static std::function<bool(const media::MediaRound&)> titled(const std::string& title) {
    return [title](const media::MediaRound& r) { return r.status["title"] == title; };
  }
  size_t log_lines(const std::string& path) {
    // A file that does not exist yet counts as 0 lines, so a test can poll before anything is
    // logged.
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  PrivateBus bus_;
  std::string dir_;
  std::shared_ptr<Bus> connection_;
  std::shared_ptr<MprisSessions> sessions_;
};

}  // namespace tarnel::platform::linux_desktop
