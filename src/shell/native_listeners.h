#pragma once
// The native listeners of events by name, shared by the shells. Any thread
// may listen, unlisten or deliver; listeners run on the delivering thread,
// outside the lock, so one may listen or unlisten from inside its call.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::shell {

class NativeListeners {
 public:
  using Fn = std::function<void(const std::string& payload_json)>;

  // Returns an id for unlisten; ids start at 1 and are never reused.
  uint64_t listen(std::string_view event, Fn fn);
  void unlisten(uint64_t id);
  // Calls the listeners of `event` in the order they were added.
  void deliver(std::string_view event, const std::string& payload_json) const;

 private:
  struct Listener {
    uint64_t id;
    std::string event;
    Fn fn;
  };
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  uint64_t next_id_ = 1;
};

}  // namespace tarnel::shell
