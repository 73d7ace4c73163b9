#pragma once
// Managed state: one value per type, registered once. A second registration
// of the same type keeps the first.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tarnel::shell {

class StateRegistry {
 public:
  // Returns false (and keeps the first) when T is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered T, registering a default-made one first when there is
  // none (for process-wide state that any of its users may reach first).
  template <typename T>
  std::shared_ptr<T> ensure() {
    std::lock_guard lock(mutex_);
    auto [it, added] = values_.try_emplace(std::type_index(typeid(T)), nullptr);
    if (added) it->second = std::make_shared<T>();
    return std::static_pointer_cast<T>(it->second);
  }

  // Null when T was never registered.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace tarnel::shell
