// Virtual time: one queue of events, and the processors that run between them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/pinned.h"

namespace zor::sim {

using namespace std::chrono_literals;

// A duration, or a moment counted from the making of the rack.
using Time = std::chrono::nanoseconds;
inline constexpr Time kNever = Time::max();

// The time that `bits` take on a line.
constexpr Time LineTime(int64_t bits, int64_t bits_per_second) {
  return Time(bits * 1'000'000'000 / bits_per_second);
}

class Processor;
class Scheduler;

// An event that its owner can start, move and cancel at little cost. Events due at the same moment
// happen in the order in which they were started.
class Timer : Pinned {
 public:
  Timer(Scheduler& scheduler, std::function<void()> action)
      : scheduler_(scheduler), action_(std::move(action)) {}
  ~Timer() { Cancel(); }

  // Each replaces an earlier start. A moment in the past means now.
  void StartAt(Time moment);
  void StartAfter(Time delay);
  void Cancel();

  bool running() const { return position_ != kNotQueued; }
  Time due() const { return due_; }

 private:
  friend class Scheduler;
  static constexpr size_t kNotQueued = SIZE_MAX;

  Scheduler& scheduler_;
  std::function<void()> action_;
  Time due_{};
  uint64_t sequence_ = 0;
  size_t position_ = kNotQueued;
  bool owned_by_scheduler_ = false;
};

class Scheduler : Pinned {
 public:
  // How far one processor may run ahead of another: less than the shortest delay between them.
  static constexpr Time kLookahead = 5us;

  ~Scheduler();

  // During a bus access this is the time of the processor that makes it, so a model that two
  // processors share may see it step back by up to kLookahead.
  Time now() const { return running_clock_ != nullptr ? Time(*running_clock_) : now_; }

  // An event that cannot be cancelled: whatever it refers to must outlive it.
  void After(Time delay, std::function<void()> action);

  // Lets the rack run. Not to be called from an event or from firmware.
  void RunUntil(Time end);
  void RunFor(Time duration) { RunUntil(now_ + duration); }

 private:
  friend class Processor;
  friend class Timer;

  void Queue(Timer& timer, Time moment);
  void Dequeue(Timer& timer);
  void Settle(size_t position, Timer& timer);
  void FireNext();
  void Run(Processor& processor, Time horizon);

  Time now_{};
  std::vector<Timer*> heap_;
  uint64_t next_sequence_ = 0;
  std::vector<Processor*> processors_;
  const int64_t* running_clock_ = nullptr;
  int64_t* running_horizon_ = nullptr;
};

}  // namespace zor::sim
