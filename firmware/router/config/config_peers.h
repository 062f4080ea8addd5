// What this controller knows of its own and the other controllers' configurations, and the rule
// that decides from it whether a pending configuration may become active. No locking, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zor {

// The checksums of a controller's two banks; none for a bank that is not valid.
struct ConfigIdentity {
  std::optional<uint16_t> active;
  std::optional<uint16_t> pending;
};

enum class Agreement { kNoInformation = 0, kMayActivate = 1, kMayNotActivate = 2 };

class ConfigPeers {
 public:
  using Mac = std::array<uint8_t, 6>;

  struct Position {
    uint8_t priority;  // The controller address; the lowest wins.
    uint8_t frame;
  };
  static constexpr uint8_t kUnknownPriority = 0xff;

  struct Slot {
    ConfigIdentity identity;
    Mac mac{};
    Position position{kUnknownPriority, 0};
    bool used = false;
  };

  // Forgets the peers.
  void ClearPeers() { peers_ = {}; }
  // Notes what a peer reports, keeping its old position if it gives none. A fourth is dropped.
  void Record(const Mac& mac, const ConfigIdentity& identity, std::optional<Position> position);
  // Whether the controller at `address` may activate the configuration `pending`.
  Agreement Decide(uint16_t pending, uint8_t address) const;
  void Print() const;

  Slot own;

 private:
  std::array<Slot, 3> peers_;
};

}  // namespace zor
