#pragma once
// Test helper: environment variables changed for one test or fixture and put
// back as they were (set to their old value, or unset) when the object ends,
// whatever the test's outcome, so that no later test in the process inherits
// them. Objects nest: each puts back what it found, the last made first.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  // The value before this object first touched the name.
  void remember(const std::string& name) {
    for (auto& [n, v] : saved_)
      if (n == name) return;
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarnel::testing
