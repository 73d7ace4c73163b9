/*
 * Turns the element names of the Clock window into remaining seconds and running states.
 * timer_button_states is the outermost step: it sorts names into pause and resume buttons, gets
 * the timers from timer_entries, and pairs the two by their position in the list. The times come
 * from parse_clock_timers, which prefers the digital rule and falls back to the spoken one.
 * Indexes in the results refer to the element vector passed in, so they hold only while that
 * vector is unchanged.
 */
#include "clock/timer_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

namespace tarnel::clock {

namespace {

constexpr uint32_t kMaxSeconds = std::numeric_limits<uint32_t>::max();

// Next code point of UTF-8 text; an invalid byte reads as U+FFFD.
UChar32 next_code_point(std::string_view s, size_t& i) {
  UChar32 c;
  int32_t pos = int32_t(i);
  // U8_NEXT moves past at least one byte even on malformed input, which is what ends the callers'
  // loops. The index must be below the text's size on entry.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, int32_t(s.size()), c);
  i = size_t(pos);
  return c < 0 ? 0xFFFD : c;
}

bool is_letter(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // U+00AA is the first alphabetic code point beyond ASCII, so lower ones need no lookup. Accented
  // letters count, which keeps "resumé" one run that does not equal "resume".
  return c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// ASCII digits only, since tokens_of computes values as d - '0'.
bool is_digit(UChar32 c) { return c >= '0' && c <= '9'; }

// Runs of letters, each as UTF-8 (the caller lower-cases as it needs).
std::vector<std::string> letter_runs(std::string_view text) {
  std::vector<std::string> runs;
  std::string cur;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    UChar32 c = next_code_point(text, i);
    if (is_letter(c)) {
      cur.append(text.substr(start, i - start));
    } else if (!cur.empty()) {
      runs.push_back(std::move(cur));
      // A moved-from string has unspecified content, so it is cleared before the next run is
      // collected.
      cur.clear();
    }
  }
  if (!cur.empty()) runs.push_back(std::move(cur));
  return runs;
}

bool in_list(std::string_view word, WordList list) { return std::ranges::find(list, word) != list.end(); }

struct Token {
  bool number;
  std::string text;  // a word lower-cased
  std::optional<uint32_t> value;  // a number that fits 32 bits
};

std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> out;
  enum { None, Number, Word } kind = None;
  std::string cur;
  auto flush = [&] {
    if (kind == Number) {
      std::optional<uint32_t> v = 0;
      for (char d : cur) {
        uint64_t n = uint64_t(*v) * 10 + uint64_t(d - '0');
        if (n > kMaxSeconds) {
          // The token stays in the list as a number without a value, so spoken_seconds can reject
          // the whole text instead of overlooking the number.
          v.reset();
          break;
        }
        v = uint32_t(n);
      }
      out.push_back(Token{true, cur, v});
    } else if (kind == Word) {
      out.push_back(Token{false, lower_case(cur), std::nullopt});
    }
    kind = None;
    cur.clear();
  };
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    UChar32 c = next_code_point(text, i);
    auto k = is_digit(c) ? Number : is_letter(c) ? Word : None;
    // Flushing comes before the kind is updated, because flush reads the old kind to decide what
    // the collected text was.
    if (k != kind) flush();
    kind = k;
    if (k != None) cur.append(text.substr(start, i - start));
  }
  flush();
  return out;
}

std::optional<uint32_t> unit_seconds(const Token& t) {
  static constexpr std::string_view hours[] = {"h", "hr", "hrs", "hour", "hours", "jam"};
  static constexpr std::string_view minutes[] = {"m", "min", "mins", "minute", "minutes", "menit"};
  static constexpr std::string_view seconds[] = {"s", "sec", "secs", "second", "seconds", "detik"};
  if (t.number) return std::nullopt;
  if (in_list(t.text, hours)) return 3600;
  if (in_list(t.text, minutes)) return 60;
  if (in_list(t.text, seconds)) return 1;
  return std::nullopt;
}

// The sum is made in 64 bits and then capped. The caller caps b first, so the addition itself
// cannot wrap.
uint32_t saturating_add(uint32_t a, uint64_t b) { return uint32_t(std::min<uint64_t>(kMaxSeconds, a + b)); }

std::optional<uint32_t> one_run(std::string_view run) {
  uint32_t parts[3];
  size_t n = 0, start = 0;
  // The index runs one past the end so that the end closes the last part as a colon would.
  for (size_t i = 0; i <= run.size(); ++i) {
    if (i < run.size() && run[i] != ':') continue;
    size_t len = i - start;
    // Checked before the write, so a fourth part never reaches parts[3]. "00::00" fails here on
    // its empty middle part.
    if (n == 3 || len < 1 || len > 2) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = start; k < i; ++k) v = v * 10 + uint32_t(run[k] - '0');
    parts[n++] = v;
    start = i + 1;
  }
  // Hours may go up to 99, so the largest result is 359999. "1:5:7" gives 3600 + 300 + 7 = 3907.
  if (n != 3 || parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace

std::string lower_case(std::string_view utf8) {
  // UTF-16 never needs more units than the UTF-8 text has bytes; the extra one is for the
  // terminator.
  std::u16string wide(utf8.size() + 1, u'\0');
  int32_t wide_len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), int32_t(wide.size()), &wide_len, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                       nullptr, &err);
  if (U_FAILURE(err)) return std::string(utf8);
  // Full lower-casing may grow the text (İ becomes i and a combining dot).
  std::u16string lower(size_t(wide_len) * 3 + 1, u'\0');
  err = U_ZERO_ERROR;
  int32_t lower_len = u_strToLower(lower.data(), int32_t(lower.size()), wide.data(), wide_len, "", &err);
  if (U_FAILURE(err)) return std::string(utf8);
  // One UTF-16 unit takes at most three UTF-8 bytes. If any conversion fails, the input is
  // returned as it came, possibly with capitals.
  std::string out(size_t(lower_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), int32_t(out.size()), &out_len, lower.data(), lower_len, &err);
  if (U_FAILURE(err)) return std::string(utf8);
  out.resize(size_t(out_len));
  return out;
}

std::optional<uint32_t> clock_string_seconds(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    bool in_run = i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ':');
    if (in_run) continue;
    // A run that does not qualify is passed over: in "Timer 1, 00:04:59" the run "1" fails and the
    // next gives 4 * 60 + 59 = 299.
    if (auto v = one_run(text.substr(start, i - start))) return v;
    start = i + 1;
  }
  return std::nullopt;
}

std::optional<uint32_t> spoken_seconds(std::string_view text) {
  // A plus sign, like the skip words below, marks a label that offers to add time, not a timer's
  // remaining time.
  if (text.find('+') != std::string_view::npos) return std::nullopt;
  auto tokens = tokens_of(text);
  for (auto& t : tokens)
    if (!t.number && in_list(t.text, kSkipWords)) return std::nullopt;
  // Skips to the first number directly followed by a unit: in "Timer 2: 10 MIN" the 2 is followed
  // by another number, so the sum starts at 10.
  size_t i = 0;
  while (i + 1 < tokens.size() && !(tokens[i].number && unit_seconds(tokens[i + 1]))) ++i;
  if (i + 1 >= tokens.size()) return std::nullopt;
  uint32_t total = 0;
  std::optional<uint32_t> previous_unit;
  while (i + 1 < tokens.size() && tokens[i].number) {
    auto unit = unit_seconds(tokens[i + 1]);
    // Units must get strictly smaller, so "30 seconds 5 minutes" stops at 30 and "1 minute 1
    // minute" at 60.
    if (!unit || (previous_unit && *unit >= *previous_unit)) break;
    // A number too long for 32 bits is no time anyone set.
    if (!tokens[i].value) return std::nullopt;
    // The product is formed in 64 bits and capped, so "4294967295 hours" gives the maximum instead
    // of wrapping.
    total = saturating_add(total, std::min<uint64_t>(kMaxSeconds, uint64_t(*tokens[i].value) * *unit));
    previous_unit = unit;
    i += 2;
    if (i < tokens.size() && !tokens[i].number && in_list(tokens[i].text, kJoinWords)) ++i;
  }
  return total;
}

std::vector<std::optional<uint32_t>> parse_clock_timers(const std::vector<std::string>& texts) {
  std::vector<std::optional<uint32_t>> digital;
  digital.reserve(texts.size());
  bool any = false;
  for (auto& t : texts) {
    digital.push_back(clock_string_seconds(t));
    any = any || digital.back().has_value();
  }
  // One digital time anywhere decides for the whole list: with "00:10:00" present, "5 minutes"
  // yields no value. Either way the result has one slot per text, which timer_entries needs to map
  // values back to elements.
  if (any) return digital;
  std::vector<std::optional<uint32_t>> spoken;
  spoken.reserve(texts.size());
  for (auto& t : texts) spoken.push_back(spoken_seconds(t));
  return spoken;
}

std::vector<TimerEntry> timer_entries(const std::vector<ClockElement>& elements) {
  std::vector<std::string> names;
  names.reserve(elements.size());
  for (auto& e : elements) names.push_back(e.name);
  auto values = parse_clock_timers(names);
  std::vector<TimerEntry> out;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i]) out.push_back(TimerEntry{i, *values[i]});
  return out;
}

bool name_matches_words(std::string_view lower_name, WordList words) {
  std::vector<std::string> runs;
  bool have_runs = false;
  for (auto w : words) {
    if (w.find(' ') != std::string_view::npos) {
      if (lower_name.find(w) != std::string_view::npos) return true;
      continue;
    }
    // The name is split into runs once, and only when a single word has to be compared.
    if (!have_runs) {
      runs = letter_runs(lower_name);
      have_runs = true;
    }
    if (std::ranges::find(runs, w) != runs.end()) return true;
  }
  return false;
}

std::vector<TimerButtonState> timer_button_states(const std::vector<ClockElement>& elements) {
  struct Button {
    size_t index;
    bool running;
  };
  std::vector<Button> buttons;
  for (size_t i = 0; i < elements.size(); ++i) {
    // Pause is tested first, so a name holding both kinds of word counts as pause. A pause button
    // means the timer is running.
    if (name_matches_words(elements[i].lower_name, kPauseWords)) buttons.push_back({i, true});
    else if (name_matches_words(elements[i].lower_name, kResumeWords)) buttons.push_back({i, false});
  }
  std::vector<TimerButtonState> out;
  for (auto& entry : timer_entries(elements)) {
    TimerButtonState s;
    s.seconds = entry.seconds;
    // Buttons were collected in element order, so the first one past the timer is also the
    // nearest. The strict comparisons here and below keep a timer's own element from serving as
    // its button.
    auto after = std::ranges::find_if(buttons, [&](const Button& b) { return b.index > entry.element_index; });
    const Button* pick = after != buttons.end() ? &*after : nullptr;
    // With no button after the timer, the last one before it is kept: a timer at 7 with buttons at
    // 2 and 5 gets 5.
    if (!pick)
      for (auto& b : buttons)
        if (b.index < entry.element_index) pick = &b;
    if (pick) {
      s.found = true;
      s.button_index = pick->index;
      s.running = pick->running;
    }
    // A timer without a button is still reported, with its seconds but with found false and
    // running unset.
    out.push_back(s);
  }
  return out;
}

}  // namespace tarnel::clock
