#include "shell/detail/main_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
    // One drain runs a bounded batch: the rest needs more.
    while (queue.drain()) {
    }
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
  // A batch time no pause of a loaded machine reaches: this drain must run every job.
  MainQueue queue([&] { ++wakes; }, std::chrono::hours(1));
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

using Clock = std::chrono::steady_clock;

// The longest time between two calls of a main-loop source.
struct Gaps {
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  int ticks = 0;
  static gboolean tick(gpointer data) {
    auto& gaps = *static_cast<Gaps*>(data);
    const auto now = Clock::now();
    gaps.longest = std::max(gaps.longest, now - gaps.last);
    gaps.last = now;
    ++gaps.ticks;
    return G_SOURCE_CONTINUE;
  }
  // Counts the time since the last call too, for a source that stopped being called.
  void end() { longest = std::max(longest, Clock::now() - last); }
  long long longest_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  }
};

// A request of the page arriving from outside the queue; its answer goes through the queue.
struct Request {
  MainQueue* queue = nullptr;
  std::atomic<int>* events_run = nullptr;
  Clock::time_point sent;
  Clock::time_point answered;
  int events_before_answer = -1;
  static gboolean arrive(gpointer data) {
    auto& request = *static_cast<Request*>(data);
    request.queue->push([&request] {
      request.answered = Clock::now();
      request.events_before_answer = request.events_run->load();
    });
    return G_SOURCE_REMOVE;
  }
};

// A producer that emits events faster than the main thread can show them, as an engine's
// output can: the loop still runs its timers (input), its frames (drawing) and answers a
// request that arrives in the middle of the burst before the burst is over.
TEST(MainQueue, ABurstOfEventsLeavesTheLoopResponsive) {
  constexpr int kEvents = 300000;
  MainQueue* queue_ptr = nullptr;
  MainQueue queue([&] { schedule_drain(*queue_ptr); });
  queue_ptr = &queue;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::atomic<int> events_run{0};
  Request request;
  request.queue = &queue;
  request.events_run = &events_run;

  Gaps timer, frames;
  const guint timer_id = g_timeout_add(5, Gaps::tick, &timer);
  // Drawing runs below default priority, like the toolkit's frame clock.
  const guint frame_id =
      g_timeout_add_full(G_PRIORITY_HIGH_IDLE + 20, 16, Gaps::tick, &frames, nullptr);
  const auto started = Clock::now();
  std::thread producer([&] {
    for (int i = 0; i < kEvents; ++i) {
      queue.push([&events_run] {
        // What showing one event in the page costs the main thread, at least.
        const auto until = Clock::now() + std::chrono::microseconds(3);
        while (Clock::now() < until) {
        }
        ++events_run;
      });
      if (i == kEvents / 3) {
        request.sent = Clock::now();
        g_idle_add(Request::arrive, &request);
      }
      // Spread over about half a second, still well ahead of the main thread (3 us an event),
      // so the burst outlasts a loaded machine's pauses of the main thread: an unpaced loop
      // pushes everything before the main thread gets to look at the request.
      if (i % 1000 == 999) std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
    queue.push([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  timer.end();
  frames.end();
  producer.join();
  const auto total = Clock::now() - started;
  g_source_remove(timer_id);
  g_source_remove(frame_id);
  g_main_loop_unref(loop);

  auto ms = [](Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  EXPECT_EQ(events_run.load(), kEvents);
  // A drain that kept the loop for the whole burst would leave one gap as long as the burst. The
  // bound is a share of the burst, so a loaded machine that slows everything down still passes.
  const long long bound = std::max(150LL, ms(total) / 4);
  EXPECT_LT(timer.longest_ms(), bound) << timer.ticks << " timer ticks";
  EXPECT_LT(frames.longest_ms(), bound) << frames.ticks << " frames";
  ASSERT_GE(request.events_before_answer, 0) << "the request was not answered during the burst";
  std::printf(
      "burst of %d events: %lld ms; longest gap: timer %lld ms, frame %lld ms; "
      "request answered after %lld ms, %d events in\n",
      kEvents, ms(total), timer.longest_ms(), frames.longest_ms(),
      ms(request.answered - request.sent), request.events_before_answer);
  EXPECT_LT(request.events_before_answer, kEvents) << "answered only after the whole burst";
}

}  // namespace
}  // namespace shell
