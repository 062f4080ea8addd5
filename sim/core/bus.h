// The processor's bus, and plain memory on it. Values are big-endian, as the processor sees them;
// `size` is 1, 2 or 4 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/pinned.h"
#include "sim/core/mapped_memory.h"

namespace zor::sim {

// Whatever answers to a range of addresses. Offsets count from the start of that range.
class BusTarget : Pinned {
 public:
  virtual ~BusTarget() = default;
  virtual uint32_t Read(uint32_t offset, unsigned size) = 0;
  virtual void Write(uint32_t offset, unsigned size, uint32_t value) = 0;
};

inline uint32_t LoadBig(const uint8_t* bytes, unsigned size) {
  uint32_t value = 0;
  for (unsigned i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

inline void StoreBig(uint8_t* bytes, unsigned size, uint32_t value) {
  for (unsigned i = size; i-- > 0; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

class Bus : Pinned {
 public:
  // Where ranges overlap, the one mapped last answers.
  void Map(uint32_t base, uint32_t size, BusTarget& target);
  void Unmap(const BusTarget& target);

  // Nothing, or false, when no target answers.
  std::optional<uint32_t> Read(uint32_t address, unsigned size) {
    const Range* range = Find(address);
    if (range == nullptr) return std::nullopt;
    return range->target->Read(address - range->base, size);
  }
  bool Write(uint32_t address, unsigned size, uint32_t value) {
    const Range* range = Find(address);
    if (range != nullptr) range->target->Write(address - range->base, size, value);
    return range != nullptr;
  }

 private:
  struct Range {
    uint32_t base;
    uint32_t size;
    BusTarget* target;
  };

  const Range* Find(uint32_t address) const {
    for (const Range& range : ranges_) {
      if (address - range.base < range.size) return &range;
    }
    return nullptr;
  }

  std::vector<Range> ranges_;  // Latest first.
};

// Memory, parts of which a model can take over or watch: the RAM, and the processor's internal
// block with its dual-port RAM and registers. Those parts are whole 32-bit words.
class MemoryBlock : public BusTarget {
 public:
  explicit MemoryBlock(uint32_t size) : memory_(size), claim_of_word_(size / 4) {}

  // Accesses to the range go to `target` instead, with offsets counted from `offset`.
  void Map(uint32_t offset, uint32_t size, BusTarget& target);
  // The range stays memory, and `written` is told the block offset of each bus write to it, after
  // the store. A later claim of a word replaces an earlier one.
  void Watch(uint32_t offset, uint32_t size, std::function<void(uint32_t offset)> written);
  // Makes the range plain memory again.
  void Release(uint32_t offset, uint32_t size);

  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  // A model's own access, as by DMA, which no claim sees. Outside the block it finds nothing.
  uint32_t Peek(uint32_t offset, unsigned size) const {
    return Holds(offset, size) ? LoadBig(memory_.data() + offset, size) : 0;
  }
  void Poke(uint32_t offset, unsigned size, uint32_t value) {
    if (Holds(offset, size)) StoreBig(memory_.data() + offset, size, value);
  }
  std::span<uint8_t> Bytes(uint32_t offset, uint32_t size) const {
    return Holds(offset, size) ? memory_.bytes().subspan(offset, size) : std::span<uint8_t>();
  }

  void Clear() { memory_.Clear(); }
  uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }

 private:
  struct Claim {
    uint32_t offset = 0;
    uint32_t size = 0;
    BusTarget* target = nullptr;
    std::function<void(uint32_t)> written;
  };

  bool Holds(uint32_t offset, uint32_t size) const {
    return uint64_t{offset} + size <= memory_.size();
  }
  void Add(Claim claim);

  MappedMemory memory_;
  MappedMemory claim_of_word_;  // An index into claims_, whose first entry claims nothing.
  std::vector<Claim> claims_{1};
};

}  // namespace zor::sim
