/*
 * Keeps callbacks by event name and calls them with an event's JSON text; one mutex guards the
 * list and the id counter.
 */
#include "shell/native_listeners.h"

namespace tarnel::shell {

uint64_t NativeListeners::listen(std::string_view event, Fn fn) {
  std::lock_guard lock(mutex_);
  uint64_t id = next_id_++;
  listeners_.push_back({id, std::string(event), std::move(fn)});
  return id;
}

void NativeListeners::unlisten(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void NativeListeners::deliver(std::string_view event, const std::string& payload_json) const {
  // Copies are called, so a listener removed after the lock is released may still get this event.
  std::vector<Fn> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_)
      if (l.event == event) targets.push_back(l.fn);
  }
  for (auto& fn : targets) fn(payload_json);
}

}  // namespace tarnel::shell
