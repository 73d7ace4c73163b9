#include "clock/timer_text.h"

#include <gtest/gtest.h>

namespace tarnel::clock {
namespace {

using Seconds = std::optional<uint32_t>;

std::vector<ClockElement> elements(std::initializer_list<const char*> names) {
  std::vector<ClockElement> out;
  platform::UiaElement id = 1;
  for (auto n : names) out.push_back({n, lower_case(n), id++});
  return out;
}

TEST(TimerText, ClockStringRule) {
  struct Case {
    const char* text;
    Seconds seconds;
  } cases[] = {
      {"Timer 1, 00:04:59", 299},
      {"04:59", std::nullopt},
      {"1:02:03:04", std::nullopt},
      {"1:5:7", 3907},
      {"99:59:59", 359999},
      {"100:00:00", std::nullopt},       // three digits of hours
      {"00:60:00", std::nullopt},        // minutes below 60
      {"00:00:60", std::nullopt},
      {"a 1:2 then 0:01:30", 90},        // the first qualifying run wins
      {"00::00", std::nullopt},
      {"٠٠:٠٤:٥٩", std::nullopt},        // Arabic-Indic digits are not digits here
      {"", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(clock_string_seconds(c.text), c.seconds) << c.text;
}

TEST(TimerText, SpokenRule) {
  struct Case {
    const char* text;
    Seconds seconds;
  } cases[] = {
      {"5 minutes 30 seconds", 330},
      {"1 jam 5 menit dan 10 detik", 3910},
      {"Add 1 minute", std::nullopt},
      {"+1 min", std::nullopt},
      {"30 seconds 5 minutes", 30},
      {"1 minute 1 minute", 60},
      {"2 hours", 7200},
      {"2h", 7200},
      {"Tambahkan 5 menit", std::nullopt},
      {"1 hour and 2 minutes", 3720},
      {"0 seconds", 0},
      {"Timer 2: 10 MIN", 600},                      // units after lower-casing
      {"Timer 1", std::nullopt},                     // a number without a unit
      {"5 minutes5 seconds", 305},                   // a digit after a letter starts a new token
      {"5 menitan", std::nullopt},                   // a longer word is not a unit
      {"4294967295 hours", 4294967295u},             // saturates
      {"99999999999 minutes", std::nullopt},         // too long for 32 bits
      {"1 hour 99999999999 minutes", std::nullopt},
      {"5 минут", std::nullopt},                     // a non-Latin word is a word, not a unit
      {"٥ minutes", std::nullopt},                   // a non-Latin digit is no number
      {"5 dakika 3 s", 3},                           // the first number-unit pair starts the sum
  };
  for (auto& c : cases) EXPECT_EQ(spoken_seconds(c.text), c.seconds) << c.text;
}

TEST(TimerText, DigitalTimesSilenceTheSpokenForm) {
  EXPECT_EQ(parse_clock_timers({"00:10:00", "5 minutes", "Start"}), (std::vector<Seconds>{600, std::nullopt, std::nullopt}));
  EXPECT_EQ(parse_clock_timers({"Timer 1", "5 minutes", "Add 1 minute"}),
            (std::vector<Seconds>{std::nullopt, 300, std::nullopt}));
  EXPECT_TRUE(parse_clock_timers({}).empty());
}

TEST(TimerText, NameMatchesWords) {
  struct Case {
    const char* name;
    WordList words;
    bool match;
  } cases[] = {
      {"Atur ulang timer", kResetWords, true},
      {"Replay", kResumeWords, false},
      {"PAUSE", kPauseWords, true},
      {"Pause Timer 1", kPauseWords, true},
      {"Mulai", kResumeWords, true},
      {"Lanjutkan", kResumeWords, false},
      {"start2", kResumeWords, true},     // digits split runs
      {"Setel  ulang", kResetWords, false},  // a phrase matches as written
      {"Resumé", kResumeWords, false},
  };
  for (auto& c : cases) EXPECT_EQ(name_matches_words(lower_case(c.name), c.words), c.match) << c.name;
}

TEST(TimerText, LowerCaseIsUnicode) {
  EXPECT_EQ(lower_case("JEDA Ä Σ"), "jeda ä σ");
  EXPECT_EQ(lower_case("İ"), "i\xcc\x87");  // full mapping
}

TEST(TimerText, ButtonNextToATimerDecides) {
  // Each timer takes the first button after it; the last one, having none,
  // the last button before it.
  auto states = timer_button_states(elements({"Clock", "Timer 1, 00:04:59", "Pause", "Reset", "Timer 2, 00:10:00",
                                              "Start", "Reset", "Timer 3, 00:00:05"}));
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].seconds, 299u);
  EXPECT_EQ(states[0].button_index, 2u);
  EXPECT_EQ(states[0].running, true);
  EXPECT_EQ(states[1].running, false);
  EXPECT_EQ(states[1].button_index, 5u);
  EXPECT_TRUE(states[2].found);
  EXPECT_EQ(states[2].button_index, 5u);
  EXPECT_EQ(states[2].running, false);

  auto none = timer_button_states(elements({"Timer 1, 00:04:59", "Reset"}));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_FALSE(none[0].found);
  EXPECT_FALSE(none[0].running.has_value());
}

}  // namespace
}  // namespace tarnel::clock
