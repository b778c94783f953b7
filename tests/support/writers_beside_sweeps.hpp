#pragma once

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.hpp"
#include "base/temp_file.hpp"
#include "base/temp_sweep.hpp"
#include "temp_dir.hpp"

namespace testing_support {

// What the writers of run_writers_beside_sweeps met.
struct WritersBesideSweeps {
  int failed_writes = 0;  // writes that failed or did not end whole at their name
  int most_holders = 0;   // the most threads that held the shared output's lock at one moment
  std::set<std::string> expected_names;  // what the folder holds once the writers are done
};

// Four writer threads each take the lock of one shared output and write a file of their own, a
// hundred times over, while another thread sweeps their folder `relative` below `root` with
// `kinds` until they are done (at least once).
inline WritersBesideSweeps run_writers_beside_sweeps(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative,
                                                     base::SweepKinds kinds) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 100;
  const std::filesystem::path dir = root / relative;
  std::atomic<int> writers_left{kWriters};
  std::atomic<int> holders{0};
  std::atomic<int> most_holders{0};
  std::atomic<int> failed_writes{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      const std::filesystem::path target = dir / ("file-" + std::to_string(w));
      for (int round = 0; round < kRounds; ++round) {
        if (auto lock = base::OutputLock::acquire(dir / "shared-output")) {
          const int now = holders.fetch_add(1) + 1;
          int most = most_holders.load();
          while (now > most && !most_holders.compare_exchange_weak(most, now)) {
          }
          std::this_thread::yield();
          holders.fetch_sub(1);
        }
        const std::string text = std::to_string(w) + ":" + std::to_string(round);
        if (!base::write_file_atomically(target, text) || read_file(target) != text) {
          failed_writes.fetch_add(1);
        }
      }
      writers_left.fetch_sub(1);
    });
  }
  threads.emplace_back([&] {
    int sweeps = 0;
    while (writers_left.load() > 0 || sweeps == 0) {
      base::remove_abandoned_temporaries(root, relative, kinds, {});
      ++sweeps;
    }
  });
  for (auto& thread : threads)
    thread.join();

  WritersBesideSweeps result{failed_writes.load(), most_holders.load(), {}};
  for (int w = 0; w < kWriters; ++w)
    result.expected_names.insert("file-" + std::to_string(w));
  return result;
}

}  // namespace testing_support
