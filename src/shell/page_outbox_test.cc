#include "shell/page_outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::shell {
namespace {

using Lane = PageOutbox::Lane;
constexpr size_t kEightMiB = 8 * 1024 * 1024;

// Stands in for the main loop: records the turns arranged and the messages
// handed over, and keeps the large messages' signals until the test says
// the page has taken them.
struct Loop {
  std::vector<Lane> arranged;
  std::vector<std::string> delivered;
  std::vector<PageOutbox::Taken> untaken;
  PageOutbox outbox{[this](Lane lane) { arranged.push_back(lane); }};

  void push(std::string name, size_t bytes) {
    outbox.push(
        [this, name](PageOutbox::Taken taken) {
          delivered.push_back(name);
          untaken.push_back(std::move(taken));
        },
        bytes);
  }
  // The page takes what it was handed, in order.
  void page_takes_all() {
    auto signals = std::move(untaken);
    untaken.clear();
    for (auto& taken : signals) taken();
  }
};

TEST(PageOutbox, ASmallReplyIsNotHeldBehindLargeOnes) {
  Loop loop;
  for (int i = 0; i < 200; ++i) loop.push("large" + std::to_string(i), kEightMiB);
  loop.push("greet", 60);
  ASSERT_EQ(loop.arranged, (std::vector{Lane::Large, Lane::Small}));

  // One large reply goes and the lane then waits for the page to take it;
  // the greet goes in the small lane's first turn all the same.
  EXPECT_FALSE(loop.outbox.turn(Lane::Large));
  EXPECT_EQ(loop.delivered, std::vector<std::string>{"large0"});
  EXPECT_FALSE(loop.outbox.turn(Lane::Small));
  EXPECT_EQ(loop.delivered.back(), "greet");
  EXPECT_EQ(loop.outbox.large_bytes_waiting(), 199 * kEightMiB);
  EXPECT_EQ(loop.outbox.large_bytes_out(), kEightMiB);

  // Each taken reply arranges the next turn, which hands over exactly one:
  // never more than one large reply is out at a time, and order holds.
  for (int i = 1; i < 200; ++i) {
    loop.arranged.clear();
    loop.page_takes_all();
    ASSERT_EQ(loop.arranged, std::vector{Lane::Large});
    EXPECT_FALSE(loop.outbox.turn(Lane::Large));
    ASSERT_EQ(loop.delivered.back(), "large" + std::to_string(i));
    EXPECT_EQ(loop.outbox.large_bytes_out(), kEightMiB);
  }
  loop.arranged.clear();
  loop.page_takes_all();
  EXPECT_TRUE(loop.arranged.empty());  // nothing left to hand over
  EXPECT_EQ(loop.outbox.large_bytes_waiting(), 0u);
  EXPECT_EQ(loop.outbox.large_bytes_out(), 0u);
  EXPECT_EQ(loop.delivered.size(), 201u);
}

TEST(PageOutbox, LargeMessagesGoAsFarAsTheBoundAllows) {
  Loop loop;
  const size_t medium = 256 * 1024;  // four fill the bound
  for (int i = 0; i < 6; ++i) loop.push("m" + std::to_string(i), medium);
  EXPECT_FALSE(loop.outbox.turn(Lane::Large));
  EXPECT_EQ(loop.delivered, (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
  // The page takes one: one turn is arranged, though more are taken before
  // it runs.
  loop.arranged.clear();
  loop.untaken.front()();
  loop.untaken[1]();
  EXPECT_EQ(loop.arranged, std::vector{Lane::Large});
  EXPECT_FALSE(loop.outbox.turn(Lane::Large));
  EXPECT_EQ(loop.delivered, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4", "m5"}));
}

TEST(PageOutbox, ASignalLetGoUncalledCountsAsTaken) {
  PageOutbox::Taken kept;
  std::vector<Lane> arranged;
  PageOutbox outbox{[&](Lane lane) { arranged.push_back(lane); }};
  outbox.push([](PageOutbox::Taken) {}, kEightMiB);   // drops it
  outbox.push([&](PageOutbox::Taken t) { kept = t; }, kEightMiB);
  outbox.push([](PageOutbox::Taken t) { t(); t(); }, kEightMiB);  // a second call counts nothing
  EXPECT_TRUE(outbox.turn(Lane::Large));  // the first was taken at once: the lane goes on
  EXPECT_EQ(outbox.large_bytes_out(), 0u);
  EXPECT_FALSE(outbox.turn(Lane::Large));
  EXPECT_EQ(outbox.large_bytes_out(), kEightMiB);
  arranged.clear();
  kept = nullptr;
  EXPECT_EQ(arranged, std::vector{Lane::Large});
  EXPECT_FALSE(outbox.turn(Lane::Large));
  EXPECT_EQ(outbox.large_bytes_out(), 0u);
  EXPECT_EQ(outbox.large_bytes_waiting(), 0u);
}

TEST(PageOutbox, SmallMessagesKeepTheirOrderAndTheirTurns) {
  Loop loop;
  loop.push("a", 10);
  loop.push("b", 10);  // the turn is already arranged
  EXPECT_EQ(loop.arranged.size(), 1u);
  EXPECT_FALSE(loop.outbox.turn(Lane::Small));
  loop.push("c", 10);
  EXPECT_EQ(loop.arranged.size(), 2u);
  loop.outbox.deliver_small_now();  // the main thread's own, at once
  EXPECT_EQ(loop.delivered, (std::vector<std::string>{"a", "b", "c"}));
  // The arranged turn finds nothing and ends, so the next message arranges one.
  EXPECT_FALSE(loop.outbox.turn(Lane::Small));
  loop.push("d", 10);
  EXPECT_EQ(loop.arranged.size(), 3u);

  // A message queued while a turn runs waits for the next turn.
  std::vector<std::string> order;
  PageOutbox outbox{[](Lane) {}};
  outbox.push(
      [&](PageOutbox::Taken) {
        order.push_back("first");
        outbox.push([&](PageOutbox::Taken) { order.push_back("queued meanwhile"); }, 10);
      },
      10);
  EXPECT_TRUE(outbox.turn(Lane::Small));
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  EXPECT_FALSE(outbox.turn(Lane::Small));
  EXPECT_EQ(order.back(), "queued meanwhile");
}

}  // namespace
}  // namespace tarnel::shell
