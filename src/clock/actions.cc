#include "clock/actions.h"

#include <vector>

#include "clock/reader.h"
#include "clock/timer_text.h"

namespace tarnel::clock {

namespace {

uint64_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Index of the value closest to target, the first on ties.
template <typename T, typename Seconds>
std::optional<size_t> closest(const std::vector<T>& items, uint32_t target, Seconds seconds) {
  std::optional<size_t> best;
  for (size_t i = 0; i < items.size(); ++i)
    if (!best || distance(seconds(items[i]), target) < distance(seconds(items[*best]), target)) best = i;
  return best;
}

// Candidates of one word list: after the anchor in increasing order, then
// before it nearest first; without an anchor, in element order.
std::vector<size_t> candidates(const std::vector<ClockElement>& elements, WordList words,
                               std::optional<size_t> anchor) {
  std::vector<size_t> matching;
  for (size_t i = 0; i < elements.size(); ++i)
    if (name_matches_words(elements[i].lower_name, words)) matching.push_back(i);
  if (!anchor) return matching;
  std::vector<size_t> out;
  for (size_t i : matching)
    if (i > *anchor) out.push_back(i);
  for (auto it = matching.rbegin(); it != matching.rend(); ++it)
    if (*it < *anchor) out.push_back(*it);
  return out;
}

}  // namespace

bool uia_invoke_element(platform::UiaSession& uia, platform::UiaElement element) {
  return uia.invoke(element).has_value();
}

Result<std::string> clock_app_action(platform::Platform& p, ActionMode mode, std::optional<uint32_t> remaining,
                                     bool want_running) {
  auto app = clock_app_of(p);
  auto client = app->automation()->create();
  if (!client || !*client) return fail(std::string(kUiaInitFailed));
  auto session = (*client)->open_session();  // its elements are released when the action ends
  auto& uia = *session;
  auto pids = app->find_pids();
  if (pids.empty()) return fail(std::string(kClockNotRunning));
  auto window = app->find_window(pids);
  if (!window) return fail(std::string(kNoClockWindow));
  auto elements = read_element_names(uia, *window);
  if (elements.empty()) return fail(std::string(kUnreadableWindow));

  // Each word list is searched only for its own meaning: a resume or a reset
  // never falls back to pressing a pause button, which would report success
  // for the opposite of what was asked.
  std::vector<WordList> lists;
  if (mode == ActionMode::Toggle) {
    auto states = timer_button_states(elements);
    std::optional<size_t> target;
    if (remaining) target = closest(states, *remaining, [](const TimerButtonState& s) { return s.seconds; });
    else if (!states.empty()) target = 0;
    if (target && states[*target].running) {
      const auto& s = states[*target];
      if (*s.running == want_running) return std::string(kAlreadyInState);
      if (uia_invoke_element(uia, elements[s.button_index].element)) return elements[s.button_index].name;
    }
    lists = {want_running ? kResumeWords : kPauseWords};
  } else {
    lists = {kResetWords};
  }

  std::optional<size_t> anchor;
  if (remaining) {
    auto entries = timer_entries(elements);
    if (auto i = closest(entries, *remaining, [](const TimerEntry& e) { return e.seconds; }))
      anchor = entries[*i].element_index;
  }
  for (auto words : lists)
    for (size_t i : candidates(elements, words, anchor))
      if (uia_invoke_element(uia, elements[i].element)) return elements[i].name;
  return fail(std::string(kNoButton));
}

}  // namespace tarnel::clock
