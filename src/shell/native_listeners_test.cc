/*
 * Checks that delivery goes by event name and in the order of listening, and that a listener may
 * change the registry during its own call.
 */
#include "shell/native_listeners.h"

#include <gtest/gtest.h>

namespace tarnel::shell {
namespace {

TEST(NativeListeners, DeliversToListenersOfTheNameUntilUnlistened) {
  NativeListeners listeners;
  std::vector<std::string> got;
  uint64_t a = listeners.listen("e", [&](const std::string& p) { got.push_back("a" + p); });
  uint64_t b = listeners.listen("e", [&](const std::string& p) { got.push_back("b" + p); });
  listeners.listen("other", [&](const std::string& p) { got.push_back("o" + p); });
  EXPECT_NE(a, b);
  listeners.deliver("e", "1");
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1"}));
  listeners.unlisten(a);
  listeners.unlisten(a);  // twice is harmless
  listeners.deliver("e", "2");
  listeners.deliver("nobody", "3");
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST(NativeListeners, ListenerMayChangeTheRegistryWhileCalled) {
  // Listeners run outside the lock: these would deadlock otherwise.
  NativeListeners listeners;
  int calls = 0;
  uint64_t self = 0;
  // The lambda takes self by reference because the id is known only once listen() has returned. It
  // removes itself while running, which works because deliver() calls a copy.
  self = listeners.listen("e", [&](const std::string&) {
    ++calls;
    listeners.unlisten(self);
    listeners.listen("e", [&](const std::string&) { ++calls; });
  });
  listeners.deliver("e", "null");
  EXPECT_EQ(calls, 1);  // the one added during delivery waits for the next
  // The first listener is gone, so only the one it added runs, taking the count from 1 to 2.
  listeners.deliver("e", "null");
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tarnel::shell
