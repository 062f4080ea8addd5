/*
 * Advances virtual time by alternating between timers and processors. Timers sit in a binary heap
 * ordered by due time, then by start order, and each knows its position so that it can be moved or
 * removed directly. RunUntil picks whichever comes first, an event or a processor, and gives the
 * processor a horizon up to which it may run.
 */
#include "sim/core/scheduler.h"

#include <algorithm>
#include <cassert>

#include "sim/core/processor.h"

namespace zor::sim {

void Timer::StartAt(Time moment) { scheduler_.Queue(*this, moment); }
void Timer::StartAfter(Time delay) { StartAt(scheduler_.now() + delay); }

void Timer::Cancel() {
  if (running()) scheduler_.Dequeue(*this);
}

Scheduler::~Scheduler() {
  while (!heap_.empty()) {
    Timer* const timer = heap_.back();
    // Marks the timer as not running, so a Timer that outlives the scheduler does not reach back
    // into it when destroyed.
    Dequeue(*timer);
    if (timer->owned_by_scheduler_) delete timer;
  }
}

void Scheduler::After(Time delay, std::function<void()> action) {
  auto* const timer = new Timer(*this, std::move(action));
  timer->owned_by_scheduler_ = true;
  timer->StartAfter(delay);
}

void Scheduler::Queue(Timer& timer, Time moment) {
  timer.due_ = std::max(moment, now());
  // A restart takes a new number and so goes behind timers already due at the same moment.
  timer.sequence_ = next_sequence_++;
  if (!timer.running()) {
    timer.position_ = heap_.size();
    heap_.push_back(&timer);
  }
  Settle(timer.position_, timer);
  // A timer started by the running processor may be due before its horizon, which is then pulled
  // in.
  if (running_horizon_ != nullptr) {
    *running_horizon_ = std::min(*running_horizon_, timer.due_.count());
  }
}

void Scheduler::Dequeue(Timer& timer) {
  Timer& last = *heap_.back();
  heap_.pop_back();
  // The last entry fills the gap, unless it was the one removed.
  if (&last != &timer) Settle(timer.position_, last);
  timer.position_ = Timer::kNotQueued;
}

// Moves `timer` up or down from the vacant `position` until the heap is in order.
void Scheduler::Settle(size_t position, Timer& timer) {
  const auto earlier = [](const Timer* a, const Timer* b) {
    return a->due_ != b->due_ ? a->due_ < b->due_ : a->sequence_ < b->sequence_;
  };
  const auto fill_from = [&](size_t other) {
    heap_[position] = heap_[other];
    heap_[position]->position_ = position;
    position = other;
  };
  while (position > 0 && earlier(&timer, heap_[(position - 1) / 2])) fill_from((position - 1) / 2);
  for (size_t child; (child = 2 * position + 1) < heap_.size(); fill_from(child)) {
    if (child + 1 < heap_.size() && earlier(heap_[child + 1], heap_[child])) ++child;
    if (!earlier(heap_[child], &timer)) break;
  }
  heap_[position] = &timer;
  timer.position_ = position;
}

void Scheduler::FireNext() {
  Timer& timer = *heap_.front();
  // Dequeued before the action runs, so the action can start the same timer again.
  Dequeue(timer);
  now_ = std::max(now_, timer.due_);
  const std::unique_ptr<Timer> spent(timer.owned_by_scheduler_ ? &timer : nullptr);
  timer.action_();
}

void Scheduler::Run(Processor& processor, Time horizon) {
  now_ = std::max(now_, processor.resume_at());
  running_clock_ = &processor.now_ns;
  running_horizon_ = &processor.horizon_ns;
  processor.Resume(horizon);
  running_clock_ = running_horizon_ = nullptr;
}

void Scheduler::RunUntil(Time end) {
  assert(running_clock_ == nullptr);
  for (;;) {
    Processor* first = nullptr;
    Time first_at = kNever;
    Time second_at = kNever;
    for (Processor* processor : processors_) {
      const Time at = processor->resume_at();
      // The max is the loser of each comparison: times 7, 3, 5 give 3 first and 5 second.
      second_at = std::min(second_at, std::max(at, first_at));
      if (at < first_at) {
        first = processor;
        first_at = at;
      }
    }
    const Time event_at = heap_.empty() ? kNever : heap_.front()->due_;
    if (std::min(event_at, first_at) > end) break;

    // On a tie the event goes first.
    if (event_at <= first_at) {
      FireNext();
    } else {
      // With processors at 10us and 12us and a distant end, the first may run to 17us, or to 14us
      // if an event is due then.
      Run(*first, std::min(event_at, std::min(second_at, end) + kLookahead));
    }
  }
  now_ = std::max(now_, end);
}

}  // namespace zor::sim
