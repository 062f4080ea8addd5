// The devices that a master polls on one Vorda link: which are online, whose turn is next, and
// when one counts as lost. Hosted panels and KPC devices follow the same rules. It has no lock.
#pragma once

#include <array>
#include <cstdint>

#include "base/linked_list.h"
#include "syscon/protocols/vorda_link.h"

namespace zor {

struct VordaPollState {
  bool awaiting_reply = false;  // Set by a poll; the owner clears it at any answer.
  int skip_count = 0;           // OFF POLL turns to sit out.
  int nak_count = 0;            // In a row.
  int unanswered_polls = 0;
  uint32_t answer_tick = 0;
};

struct VordaDevice : ListNode<>, VordaPollState {
  // Counts a NAK to an ON POLL. True at the seventh in a row, when the device must go offline.
  bool CountNak();
  // Whether an online device has left too many polls unanswered.
  bool HasStoppedResponding(uint32_t now) const;

  uint8_t address = 0;
};

class VordaRoster {
 public:
  static constexpr int kOffPollGapMs = 5;

  // Forgets every device.
  void Clear();
  // Adds an offline device. False when the address is no device's, or is in use.
  bool Add(int address);
  // Null unless a device has that address, which may be any number.
  VordaDevice* Find(int address);

  bool IsOnline(const VordaDevice& device) const { return online_.devices.Contains(&device); }
  // The device that a loop stands on may be moved offline.
  const CLinkedList<VordaDevice>& online() const { return online_.devices; }

  // Both put the device last in its new list, with its flag and counters cleared.
  void MoveOnline(VordaDevice& device) { Move(device, online_, 0); }
  void MoveOffline(VordaDevice& device, int skip_count = 0) { Move(device, offline_, skip_count); }

  // Poll the next device of their list, and return it; null when no poll went out.
  VordaDevice* SendNextOffPoll(CVordaLink& link);
  VordaDevice* SendNextOnPoll(CVordaLink& link, int gap_ms);

 private:
  struct Rota {
    VordaDevice* Advance() { return cursor = devices.GetNext(cursor, /*wrap=*/true); }
    void Remove(VordaDevice& device);

    CLinkedList<VordaDevice> devices;
    VordaDevice* cursor = nullptr;  // The device whose turn was last.
  };

  void Remove(VordaDevice& device);
  void Move(VordaDevice& device, Rota& to, int skip_count);

  std::array<VordaDevice, kVordaDevices> devices_;  // By address; in use while on a list.
  Rota offline_;
  Rota online_;
};

}  // namespace zor
