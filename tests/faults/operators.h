// The people at the control systems. They work from the event loop, whatever else goes on, and
// write all that they ask for into the ledger.
#pragma once

#include "tests/faults/station.h"

namespace zor::test {

class Operators : Pinned {
 public:
  // Destinations 1 to this are left alone by unlocks while the locks are held.
  static constexpr int kHeldLocks = kLockable / 2;

  explicit Operators(Station& station);

  // Random requests from every client, at most `longest_pause` apart.
  void Start(Time longest_pause);
  // From now on nobody changes the first kHeldLocks locks, though some are laid again.
  void HoldLocks() { locks_held_ = true; }
  void Stop() { timer_.Cancel(); }

  // A take of the one destination that no other client uses.
  void TakeOwn(Client& client);

 private:
  void Act();
  void Take(Client& client, int output, int source);
  void Lock(Client& client, int output, bool locked);
  void TakeRange(Client& client);
  void FireSalvo(Client& client);
  void LockOrUnlock(Client& client);
  void SetMode(Client& client);
  void Monitor(Client& client);
  int PickOutput();
  int PickSource() { return station_.Pick(1, sources_); }

  Station& station_;
  const int sources_;
  sim::Timer timer_;
  Time longest_pause_{};
  bool locks_held_ = false;
};

}  // namespace zor::test
