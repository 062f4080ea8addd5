// The people at the control systems. They work from the event loop, whatever else goes on, and
// write all that they ask for into the ledger.
#pragma once

#include <array>
#include <map>
#include <string>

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
  // Corrections that have begun are dropped.
  void Stop() {
    timer_.Cancel();
    ++round_;
  }

  // A take of the one destination that no other client uses.
  void TakeOwn(Client& client);

  // How many quick corrections were made, for the diary.
  std::string DescribeCorrections() const;

  // Something has begun to set the cards up: for a while, takes of outputs and monitors come
  // thick and fast, as they would in a studio that is on air.
  void DuringSetUp(const std::string& kind);
  // How many set-ups of each kind met such takes, and how many takes the system controller was
  // asked to make of what it believed an output to show, after its frame's own port had switched
  // the output to an input that router00.zeld does not map.
  std::string DescribeSetUps() const;

 private:
  void Act();
  // Each of these returns whether it was sent.
  bool Take(Client& client, int output, int source);
  bool Lock(Client& client, int output, bool locked);
  void TakeRange(Client& client);
  void FireSalvo(Client& client);
  void LockOrUnlock(Client& client);
  void SetMode(Client& client);
  bool SetMode(Client& client, int output, int mode);
  void Monitor(Client& client);
  // Source 0 for none.
  bool Monitor(Client& client, int dest, int source);
  void Correct(Client& client);
  int PickOutput();
  // Any but those that the clients have to themselves.
  int PickAnyOutput();
  int PickSource() { return station_.Pick(1, sources_); }
  // One that the client's port can take: the system controller's take no unmapped input.
  int PickSource(const Client& client);
  void TakeDuringSetUp(const std::string& kind, Time end);
  // In master mode, a take of an unmapped input on the frame's own port; a few seconds later, a
  // client of the system controller takes the output back to what it was told of it.
  void TakeUnmapped();

  Station& station_;
  const int sources_;
  sim::Timer timer_;
  Time longest_pause_{};
  bool locks_held_ = false;
  int round_ = 0;

  // What a correction corrects.
  enum Kind { kTake, kLock, kMode, kMonitor, kKinds };
  struct Corrections {
    std::array<int, kKinds> made{};
    int by_two = 0;
    int begun_on_system_controller = 0;
  };
  Corrections corrections_;

  struct SetUps {
    int met = 0;
    int takes = 0;
  };
  std::map<std::string, SetUps> set_ups_;
  int unmapped_takes_ = 0;
  int taken_back_ = 0;
};

}  // namespace zor::test
