/*
 * Runs the sound code against a real PulseAudio daemon and uses pactl as an independent witness of
 * what the server holds. Volume and mute are changed from one side and read from the other, a
 * generated tone is followed through the monitor capture into spectrum bands, and client numbers
 * show whether the connection is reused. Tests that need a server check that the daemon is ready
 * first. The last test points the library at a socket that does not exist.
 */
#include "platform/linux/media/pulse_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/test_environment.h"
#include "media/spectrum.h"
#include "media/volume_commands.h"
#include "platform/endpoint_volume.h"
#include "platform/linux/testing/test_sound.h"
#include "status/system_volume.h"

namespace tarnel::platform::linux_desktop {
namespace {

// Makes no connection yet: that happens at the first use, so a test can still start a daemon or
// change the environment after this call.
Platform pulse_platform() {
  Platform p;
  p.audio = std::make_shared<PulseAudioDevices>();
  return p;
}

// pactl's reading of the sink: "Volume: front-left: 42598 /  65% / …".
int pactl_percent() {
  // Only the first channel is read, from the text after the first slash: atoi skips the blanks and
  // stops at the percent sign, so "/  65% /" gives 65. Output without a slash gives -1, which no
  // expected level matches.
  std::string out = output_of("pactl get-sink-volume tarnel_test");
  auto slash = out.find('/');
  if (slash == std::string::npos) return -1;
  return std::atoi(out.c_str() + slash + 1);
}
bool pactl_muted() { return output_of("pactl get-sink-mute tarnel_test") == "Mute: yes"; }

class PulseSound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon_.ready()) << "pulseaudio did not start"; }
  // Declared before platform_, so it is destroyed after it and the connection closes while the
  // daemon object still exists.
  PulseDaemon daemon_;
  Platform platform_ = pulse_platform();
};

TEST_F(PulseSound, VolumeSetHereReadsBackThroughPactlAndTheReverse) {
  ASSERT_TRUE(status::system_volume_set(platform_, 37));
  EXPECT_EQ(pactl_percent(), 37);

  ASSERT_EQ(std::system("pactl set-sink-volume tarnel_test 64% && pactl set-sink-mute tarnel_test 1"), 0);
  auto v = status::system_volume_get(platform_);
  EXPECT_TRUE(v.supported);
  // 64 % is stored as 41943 of 65536, a hair under 0.64, so a conversion that cut off the fraction
  // would show 63.
  EXPECT_EQ(v.level, 64);
  EXPECT_TRUE(v.muted);

  // A change above 0 unmutes; the scalar reads back as set.
  media::VolumeLock lock;
  auto after = media::volume_set(platform_, lock, 0.25f);
  ASSERT_TRUE(after) << after.error();
  // The server's steps are 1/65536, about 0.000015, so the tolerance covers rounding: 0.35 is
  // stored as 22938 and reads back as 0.350006.
  EXPECT_NEAR(*after, 0.25f, 0.0001f);
  EXPECT_EQ(pactl_percent(), 25);
  EXPECT_FALSE(pactl_muted());

  auto stepped = media::volume_step(platform_, lock, 0.1f);
  ASSERT_TRUE(stepped) << stepped.error();
  EXPECT_NEAR(*stepped, 0.35f, 0.0001f);
  EXPECT_EQ(pactl_percent(), 35);

  // 0 % leaves the mute as it was; a boost above 100 % reads as the top.
  ASSERT_EQ(std::system("pactl set-sink-mute tarnel_test 1"), 0);
  ASSERT_TRUE(status::system_volume_set(platform_, 0));
  EXPECT_TRUE(pactl_muted());
  ASSERT_EQ(std::system("pactl set-sink-volume tarnel_test 130%"), 0);
  EXPECT_EQ(status::system_volume_get(platform_).level, 100);
}

TEST_F(PulseSound, UnevenChannelsKeepTheirBalance) {
  ASSERT_EQ(std::system("pactl set-sink-volume tarnel_test 80% 40%"), 0);
  ASSERT_TRUE(status::system_volume_set(platform_, 50));
  // The whole text is searched because pactl_percent() sees only the first channel. Scaling the
  // louder channel from 80 to 50 takes the other from 40 to 25.
  std::string out = output_of("pactl get-sink-volume tarnel_test");
  EXPECT_NE(out.find("/  50% /"), std::string::npos) << out;
  EXPECT_NE(out.find("/  25% /"), std::string::npos) << out;
}

// Bands peak where the tone is; after the tone ends the bars fall to zeros.
TEST_F(PulseSound, SpectrumFollowsAToneOnTheOutput) {
  auto now = std::chrono::steady_clock::now;
  auto run = media::start_capture_run(*platform_.audio, now());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ((*run)->format.kind, media::SampleKind::Float32);
  EXPECT_EQ((*run)->format.sample_rate, 48000u);

  // 3 kHz sits in the fourth band (1500..4500 Hz).
  Child tone({"sh", "-c", "sox -q -n -t raw -r 48000 -c 2 -b 16 -e signed - synth 600 sine 3000 vol 0.5 | "
                          "pacat --raw --rate=48000 --channels=2 --format=s16le --device=tarnel_test"});
  media::SpectrumLevels last{};
  // Returns whether this pass produced new levels. `last` keeps the latest ones, so a failed
  // expectation can print them.
  auto pass = [&] {
    std::this_thread::sleep_for(media::kCapturePass);
    auto p = media::capture_pass(**run, now(), true);
    EXPECT_FALSE(p.end);
    if (p.levels) last = *p.levels;
    return p.levels.has_value();
  };
  bool peaked = wait_until([&] {
    if (!pass()) return false;
    // Index 3 is the fourth band. With equal values max_element returns the first, so silence
    // gives index 0 and cannot pass for the tone.
    auto top = std::max_element(last.begin(), last.end()) - last.begin();
    return top == 3 && last[3] > 0.5f;
  });
  EXPECT_TRUE(peaked) << last[0] << " " << last[1] << " " << last[2] << " " << last[3] << " " << last[4];

  tone.end();
  bool silent = wait_until([&] {
    // Requires fresh levels from this very pass, not old ones left in `last`.
    return pass() && std::all_of(last.begin(), last.end(), [](float v) { return v == 0.0f; });
  });
  EXPECT_TRUE(silent) << last[3];

  // The false argument is what makes the pass report the end; the passes above hand in true and
  // expect the run to go on.
  auto ended = media::capture_pass(**run, now(), false);
  EXPECT_TRUE(ended.end);
  media::end_capture_run(std::move(*run));
  // The capture stream is gone from the server once the run ends.
  EXPECT_TRUE(wait_until([] { return output_of("pactl list short source-outputs").empty(); }));
}

// The server's numbers of the clients that call themselves tarnel.
std::vector<std::string> our_clients() {
  std::vector<std::string> ours;
  std::string all = output_of("pactl list clients");
  for (size_t at = all.find("Client #"); at != std::string::npos;) {
    size_t next = all.find("Client #", at + 1);
    std::string block = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (block.find("application.name = \"tarnel\"") != std::string::npos)
      ours.push_back(block.substr(8, block.find('\n') - 8));
    at = next;
  }
  return ours;
}

TEST(PulseConnection, ReadsShareOneConnectionThatComesBackWithTheServer) {
  auto daemon = std::make_unique<PulseDaemon>();
  ASSERT_TRUE(daemon->ready()) << "pulseaudio did not start";
  Platform p = pulse_platform();
  auto& devices = static_cast<PulseAudioDevices&>(*p.audio);
  auto probed = probe_pulse(devices);
  ASSERT_TRUE(probed) << probed.error();
  auto first = our_clients();
  ASSERT_EQ(first.size(), 1u);
  media::VolumeLock lock;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(status::system_volume_get(p).supported);
    EXPECT_TRUE(media::volume_get(p));
  }
  // Comparing the numbers, not just how many there are, also catches a connection that was dropped
  // and replaced between the reads.
  EXPECT_EQ(our_clients(), first);

  // The server goes away and another one comes: the next reads reach it,
  // again through one connection.
  daemon.reset();
  // This read finds the kept connection dead and fails to make a new one. Nothing stale is kept,
  // so later reads can connect to the next daemon.
  EXPECT_FALSE(status::system_volume_get(p).supported);
  daemon = std::make_unique<PulseDaemon>();
  ASSERT_TRUE(daemon->ready()) << "pulseaudio did not start again";
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(status::system_volume_get(p).supported);
  // Only the count is compared, since the new server hands out its own client numbers.
  EXPECT_EQ(our_clients().size(), 1u);
}

TEST(PulseAbsent, NoServerIsNoDevice) {
  std::string dir = fresh_folder("nopulse");
  tarnel::testing::ScopedEnvironment env;
  // Set before the first use, because the library looks up the server address when the connection
  // is made.
  env.set("PULSE_SERVER", "unix:" + dir + "/none");
  env.set("PULSE_RUNTIME_PATH", dir);
  Platform p = pulse_platform();
  auto v = status::system_volume_get(p);
  EXPECT_FALSE(v.supported);
  EXPECT_EQ(v.level, 0);
  EXPECT_FALSE(status::system_volume_set(p, 50));
  media::VolumeLock lock;
  EXPECT_FALSE(media::volume_get(p));
  EXPECT_FALSE(media::start_capture_run(*p.audio, std::chrono::steady_clock::now()));
  EXPECT_FALSE(probe_pulse(static_cast<PulseAudioDevices&>(*p.audio)));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
