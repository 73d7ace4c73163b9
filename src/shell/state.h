#pragma once
// Managed state: one value per type, registered once. A second registration
// of the same type keeps the first.
//
// Thread safety: every method may be called from any thread at any time; the
// registry's own lock is held only to find or insert the pointer, never while
// the value is used. Each value guards its own contents (its header says how).
//
// Lifetime: process-wide state is registered by the setup sequence before the
// threads, tasks and commands that use it start, and lives as long as the App
// (in the running program, until exit). Nothing is removed or replaced. A
// thread that may outlive a caller's reference keeps its own shared_ptr. When
// the registry goes, values are released in the reverse order of their
// registration, so a value may use what was registered before it (a
// transport posting into the runtime is stopped before the runtime).
// Commands and threads read with `at` or `get`; they do not create state.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tarnel::shell {

class StateRegistry {
 public:
  StateRegistry() = default;
  StateRegistry(const StateRegistry&) = delete;
  StateRegistry& operator=(const StateRegistry&) = delete;
  ~StateRegistry() {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) values_.erase(*it);
  }

  // Returns false (and keeps the first) when T is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    bool added = values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    if (added) order_.emplace_back(typeid(T));
    return added;
  }

  // The registered T, registering a default-made one first when there is
  // none. For the setup sequence and test benches; users read with `at`.
  template <typename T>
  std::shared_ptr<T> ensure() {
    std::lock_guard lock(mutex_);
    auto [it, added] = values_.try_emplace(std::type_index(typeid(T)), nullptr);
    if (added) {
      it->second = std::make_shared<T>();
      order_.emplace_back(typeid(T));
    }
    return std::static_pointer_cast<T>(it->second);
  }

  // Null when T was never registered (for state that is optional in a run,
  // such as the platform).
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // The registered T, which the setup sequence guarantees: a missing one is a
  // fault in the start-up order, so the process stops and names the type.
  template <typename T>
  std::shared_ptr<T> at() const {
    auto value = get<T>();
    if (!value) {
      std::fprintf(stderr, "state not registered at start-up: %s\n", typeid(T).name());
      std::abort();
    }
    return value;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
  std::vector<std::type_index> order_;  // registration order
};

}  // namespace tarnel::shell
