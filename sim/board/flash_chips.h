// The boot flash: two 16-bit chips side by side, with the command set, block locks and busy times
// of the real parts. Programming only clears bits. Any erase or program can be made to fail, or to
// be cut short as by a loss of power.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace zor::sim {

struct FlashPart {
  uint16_t maker;
  uint16_t device;
  uint32_t size;             // this and the block sizes are bytes of the pair
  uint32_t parameter_block;  // the first main block's worth is divided into these
  uint32_t main_block;
  uint8_t buffer_log2;  // of one chip's write buffer; 0 if it has none
  bool swapped_lanes;   // the board swaps the two bytes of each chip
};

inline constexpr FlashPart kP3xFlash = {0x0089, 0x881b, 0x2000000, 0x10000, 0x40000, 6, false};
inline constexpr FlashPart kC3Flash = {0x0089, 0x88cd, 0x1000000, 0x4000, 0x20000, 0, false};

struct FlashOperation {
  enum class Kind { kProgram, kErase };
  Kind kind;
  uint32_t offset;
};

enum class FlashOutcome {
  kSucceeds,
  kFails,  // changes nothing and reports an error
  kTorn,   // makes part of its change and reports an error
};

class FlashChips {
 public:
  using Time = std::chrono::nanoseconds;

  // `contents` has the part's size and outlives this.
  FlashChips(const FlashPart& part, std::span<uint8_t> contents);

  // As at power-on: reading the contents, every block locked.
  void Reset();

  // Whole words of the bus. The chips repeat throughout their window.
  uint32_t Read(uint32_t offset, Time now) const;
  void Write(uint32_t offset, uint32_t word, Time now);

  // `decide` is asked before every erase and program of an unlocked block.
  void set_fault(std::function<FlashOutcome(const FlashOperation&)> decide) {
    decide_ = std::move(decide);
  }

  std::span<uint8_t> contents() { return contents_; }
  bool IsLocked(uint32_t offset) const { return locks_[BlockIndex(offset)] != Lock::kUnlocked; }

 private:
  enum class Mode { kArray, kStatus, kIdentifier, kQuery };
  enum class Awaiting {
    kCommand,
    kWord,
    kEraseConfirm,
    kLock,
    kCount,
    kBufferWord,
    kBufferConfirm
  };
  enum class Lock : uint8_t { kUnlocked = 0, kLocked = 1, kLockedDown = 3 };

  void TakeCommand(uint8_t command);
  void TakeLockCommand(uint32_t offset, uint8_t command);
  void Program(Time done);
  void Erase(uint32_t offset, Time done);
  FlashOutcome Begin(const FlashOperation& operation, uint8_t error, Time done);
  uint16_t Identifier(uint32_t offset) const;
  uint16_t Query(uint32_t offset) const;
  uint32_t OnBothChips(uint16_t value) const;
  uint32_t BlockSize(uint32_t offset) const;
  size_t BlockIndex(uint32_t offset) const {
    return (offset & -BlockSize(offset)) / part_.parameter_block;
  }

  const FlashPart part_;
  const std::span<uint8_t> contents_;
  std::function<FlashOutcome(const FlashOperation&)> decide_;

  std::vector<Lock> locks_;
  Mode mode_ = Mode::kArray;
  Awaiting awaiting_ = Awaiting::kCommand;
  uint8_t errors_ = 0;
  Time busy_until_{};
  size_t words_due_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> words_;  // offset and value of each word to program
};

}  // namespace zor::sim
