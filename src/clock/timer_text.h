#pragma once
// Reading timers out of the Clock app's element names: the remaining time
// of each timer ("Timer 1, 00:04:59", or spoken, "5 minutes 30 seconds"),
// and whether it runs, told by the pause or resume button that lies next to
// it in the element list. Pure functions of the names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clock/reader.h"

namespace tarnel::clock {

using WordList = std::span<const std::string_view>;

inline constexpr std::string_view kSkipWordsData[] = {"add", "plus", "extra", "tambah", "tambahkan"};
inline constexpr std::string_view kJoinWordsData[] = {"and", "dan"};
inline constexpr std::string_view kPauseWordsData[] = {"pause", "jeda"};
inline constexpr std::string_view kResumeWordsData[] = {"resume", "play", "start", "lanjut", "mulai", "putar"};
inline constexpr std::string_view kResetWordsData[] = {"reset", "atur ulang", "setel ulang"};

inline constexpr WordList kSkipWords = kSkipWordsData;
inline constexpr WordList kJoinWords = kJoinWordsData;
inline constexpr WordList kPauseWords = kPauseWordsData;
inline constexpr WordList kResumeWords = kResumeWordsData;
inline constexpr WordList kResetWords = kResetWordsData;

struct TimerEntry {
  size_t element_index = 0;
  uint32_t seconds = 0;
};

struct TimerButtonState {
  bool found = false;
  size_t button_index = 0;
  uint32_t seconds = 0;
  std::optional<bool> running;  // none: unknown
};

// One value per text. When any text holds a digital time (h:mm:ss), only
// digital times count; otherwise the spoken form is read.
std::vector<std::optional<uint32_t>> parse_clock_timers(const std::vector<std::string>& texts);

// The two rules on one text, for the table tests.
std::optional<uint32_t> clock_string_seconds(std::string_view text);
std::optional<uint32_t> spoken_seconds(std::string_view text);

std::vector<TimerEntry> timer_entries(const std::vector<ClockElement>& elements);
std::vector<TimerButtonState> timer_button_states(const std::vector<ClockElement>& elements);

// A word with a space matches anywhere in the name; any other word matches
// a whole letter run of it ("Replay" is not "play").
bool name_matches_words(std::string_view lower_name, WordList words);

// Unicode lower case (full mapping), as UTF-8.
std::string lower_case(std::string_view utf8);

}  // namespace tarnel::clock
