#include "shell/main_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace shell {
namespace {

// Jobs pushed from several threads run on the draining thread, each thread's jobs in the order
// that thread pushed them, every job exactly once; a wake is asked once per batch.
TEST(MainQueue, KeepsEachProducersOrder) {
  std::atomic<int> wakes{0};
  MainQueue queue([&] { ++wakes; });
  constexpr int producers = 4;
  constexpr int per_producer = 5000;
  std::vector<std::vector<int>> seen(producers);
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < per_producer; ++i)
        queue.push([&seen, p, i] { seen[p].push_back(i); });
    });
  }
  std::thread drainer([&] {
    while (!done)
      queue.drain();
    queue.drain();
  });
  for (auto& thread : threads)
    thread.join();
  done = true;
  drainer.join();
  for (int p = 0; p < producers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<size_t>(per_producer));
    for (int i = 0; i < per_producer; ++i)
      ASSERT_EQ(seen[p][i], i);
  }
  EXPECT_GE(wakes.load(), 1);
}

TEST(MainQueue, AsksForOneWakePerBatch) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  std::vector<int> order;
  queue.push([&] { order.push_back(1); });
  queue.push([&] {
    order.push_back(2);
    queue.push([&] { order.push_back(4); });  // pushed while draining: runs in the same drain
  });
  queue.push([&] { order.push_back(3); });
  EXPECT_EQ(wakes, 1);
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  queue.push([&] { order.push_back(5); });
  EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace shell
