/*
 * Interprets bus writes as commands to two flash chips that work in step, and answers reads with
 * contents, status, identity or query data. Write is a small state machine: awaiting_ tells what
 * the next word means, and each word either ends the sequence or sets what follows. Erase and
 * Program both go through Begin, which checks the lock and asks the fault hook. No timer runs; the
 * caller passes the time, which is compared with busy_until_.
 */
#include "sim/board/flash_chips.h"

#include <algorithm>
#include <string_view>

#include "base/byte_order.h"

namespace zor::sim {
namespace {

using namespace std::chrono_literals;

constexpr auto kWordProgramTime = 12us;
constexpr auto kBufferProgramTime = 120us;
constexpr auto kEraseTime = 400ms;

enum Command : uint8_t {
  kLock = 0x01,
  kErase = 0x20,
  kLockDown = 0x2f,
  kProgram = 0x40,
  kClearStatus = 0x50,
  kLockSetup = 0x60,
  kReadStatus = 0x70,
  kReadIdentifier = 0x90,
  kReadQuery = 0x98,
  kConfirm = 0xd0,
  kWriteToBuffer = 0xe8,
  kReadArray = 0xff,
};

constexpr uint8_t kReady = 0x80;
constexpr uint8_t kEraseError = 0x20;
constexpr uint8_t kProgramError = 0x10;
constexpr uint8_t kSequenceError = kEraseError | kProgramError;
constexpr uint8_t kLockedError = 0x02;

constexpr uint32_t kWordSize = 4;
// A torn program leaves these bits as they were.
constexpr uint32_t kTornBits = 0x55555555;

}  // namespace

FlashChips::FlashChips(const FlashPart& part, std::span<uint8_t> contents)
    : part_(part), contents_(contents) {
  Reset();
}

void FlashChips::Reset() {
  // A main block uses only the first entry of its share. In kP3xFlash offset 0x45000 lies in the
  // main block at 0x40000, which is entry 4; entries 5 to 7 are never looked up.
  locks_.assign(part_.size / part_.parameter_block, Lock::kLocked);
  mode_ = Mode::kArray;
  awaiting_ = Awaiting::kCommand;
  errors_ = 0;
  busy_until_ = {};
}

uint32_t FlashChips::Read(uint32_t offset, Time now) const {
  // The size is a power of two, so this wraps the offset and aligns it to a word: with 0x2000000
  // bytes, 0x2000006 becomes 4.
  offset &= part_.size - kWordSize;
  if (mode_ == Mode::kArray) return LoadBe32(&contents_[offset]);
  if (mode_ == Mode::kIdentifier) return OnBothChips(Identifier(offset));
  if (mode_ == Mode::kQuery) return OnBothChips(Query(offset));
  return OnBothChips(now < busy_until_ ? 0 : kReady | errors_);
}

void FlashChips::Write(uint32_t offset, uint32_t word, Time now) {
  // Whatever is written while the chips are busy is lost, so mode_ stays kStatus until the
  // operation is over.
  if (now < busy_until_) return;
  offset &= part_.size - kWordSize;
  // Swapped lanes carry a command in the upper byte of each half: 0x20002000 becomes 0x200020, and
  // both chips see 0x20.
  const uint32_t lanes = part_.swapped_lanes ? word >> 8 : word;
  const auto command = static_cast<uint8_t>(lanes);
  const bool chips_agree = command == static_cast<uint8_t>(lanes >> 16);
  // With the fallback to kCommand made first, a branch that does not ask for more ends the
  // sequence, and so does an error.
  const Awaiting awaited = std::exchange(awaiting_, Awaiting::kCommand);

  if (awaited == Awaiting::kWord) {
    // Data may differ between the chips, so it is taken without chips_agree and stored with its
    // lanes as they came.
    words_ = {{offset, word}};
    Program(now + kWordProgramTime);
  } else if (awaited == Awaiting::kBufferWord) {
    words_.emplace_back(offset, word);
    awaiting_ = words_.size() < words_due_ ? Awaiting::kBufferWord : Awaiting::kBufferConfirm;
  } else if (chips_agree && awaited == Awaiting::kCommand) {
    TakeCommand(command);
  } else if (chips_agree && awaited == Awaiting::kLock) {
    TakeLockCommand(offset, command);
  } else if (chips_agree && awaited == Awaiting::kCount) {
    words_.clear();
    // The count is sent less one: 0x1f announces 32 words.
    words_due_ = command + 1u;
    awaiting_ = Awaiting::kBufferWord;
  } else if (chips_agree && awaited == Awaiting::kEraseConfirm && command == kConfirm) {
    Erase(offset, now + kEraseTime);
  } else if (chips_agree && awaited == Awaiting::kBufferConfirm && command == kConfirm &&
             (words_.front().first ^ words_.back().first) < 2u << part_.buffer_log2) {
    // The first and last offsets share one aligned window of the pair, 2 << 6 = 128 bytes for
    // kP3xFlash: 0x00 and 0x7c pass, 0x7c and 0x80 do not.
    Program(now + kBufferProgramTime);
  } else {
    errors_ |= kSequenceError;
  }
}

void FlashChips::TakeCommand(uint8_t command) {
  const auto await = [this](Awaiting next) {
    mode_ = Mode::kStatus;
    awaiting_ = next;
  };
  switch (command) {
    case kReadArray:
      mode_ = Mode::kArray;
      break;
    case kReadIdentifier:
      mode_ = Mode::kIdentifier;
      break;
    case kReadQuery:
      mode_ = Mode::kQuery;
      break;
    case kClearStatus:
      errors_ = 0;
      break;
    case kProgram:
      return await(Awaiting::kWord);
    case kErase:
      return await(Awaiting::kEraseConfirm);
    case kLockSetup:
      return await(Awaiting::kLock);
    case kWriteToBuffer:
      // A part with no write buffer only switches to status, and the words that follow are taken
      // as new commands.
      return await(part_.buffer_log2 != 0 ? Awaiting::kCount : Awaiting::kCommand);
    case kReadStatus:
    default:
      mode_ = Mode::kStatus;
  }
}

void FlashChips::TakeLockCommand(uint32_t offset, uint8_t command) {
  Lock& lock = locks_[BlockIndex(offset)];
  // Only Reset ends a lock-down.
  if (lock == Lock::kLockedDown) return;
  if (command == kLock) lock = Lock::kLocked;
  if (command == kLockDown) lock = Lock::kLockedDown;
  if (command == kConfirm) lock = Lock::kUnlocked;
}

// The contents change at once; only the status waits for `done`.
FlashOutcome FlashChips::Begin(const FlashOperation& operation, uint8_t error, Time done) {
  // The lock is checked before the busy time is set, so a refusal shows at once: programming a
  // locked block gives status 0x80 | 0x10 | 0x02 = 0x92.
  if (IsLocked(operation.offset)) {
    errors_ |= error | kLockedError;
    return FlashOutcome::kFails;
  }
  busy_until_ = done;
  const FlashOutcome outcome = decide_ ? decide_(operation) : FlashOutcome::kSucceeds;
  if (outcome != FlashOutcome::kSucceeds) errors_ |= error;
  return outcome;
}

void FlashChips::Program(Time done) {
  const FlashOutcome outcome =
      Begin({FlashOperation::Kind::kProgram, words_.front().first}, kProgramError, done);
  if (outcome == FlashOutcome::kFails) return;
  const uint32_t kept = outcome == FlashOutcome::kTorn ? kTornBits : 0;
  for (const auto& [offset, word] : words_) {
    // The AND keeps programming from setting bits: 0xf0 over 0x3c leaves 0x30. When torn, zero
    // over an erased 0xffffffff leaves 0x55555555.
    StoreBe32(&contents_[offset], LoadBe32(&contents_[offset]) & (word | kept));
  }
}

void FlashChips::Erase(uint32_t offset, Time done) {
  const uint32_t size = BlockSize(offset);
  // Block sizes are powers of two, so -size masks down to the start: 0x12344 in kP3xFlash gives
  // 0x10000.
  const uint32_t start = offset & -size;
  const FlashOutcome outcome = Begin({FlashOperation::Kind::kErase, start}, kEraseError, done);
  if (outcome == FlashOutcome::kFails) return;
  // A torn erase leaves a block that looks blank from its first bytes, and is not.
  constexpr uint32_t kTornEraseSize = 16;
  std::ranges::fill(
      contents_.subspan(start, outcome == FlashOutcome::kTorn ? kTornEraseSize : size), 0xff);
}

uint16_t FlashChips::Identifier(uint32_t offset) const {
  constexpr uint32_t kFirstSerialWord = 0x81;
  constexpr uint32_t kSerialWords = 4;
  const uint32_t word = offset % BlockSize(offset) / kWordSize;
  if (word == 0) return part_.maker;
  if (word == 1) return part_.device;
  if (word == 2) return static_cast<uint16_t>(locks_[BlockIndex(offset)]);
  // The subtraction is unsigned, so words below 0x81 wrap to large values and fail the same test;
  // 0x81 itself reads 0x5a81.
  return word - kFirstSerialWord < kSerialWords ? static_cast<uint16_t>(0x5a00 | word) : 0;
}

uint16_t FlashChips::Query(uint32_t offset) const {
  constexpr uint32_t kSignatureWord = 0x10;
  constexpr uint32_t kBufferSizeWord = 0x2a;
  constexpr std::string_view kSignature = "QRY";
  const uint32_t word = offset / kWordSize;
  if (word - kSignatureWord < kSignature.size()) return kSignature[word - kSignatureWord];
  return word == kBufferSizeWord ? part_.buffer_log2 : 0;
}

uint32_t FlashChips::OnBothChips(uint16_t value) const {
  // The product repeats the value in both halves: 0x0089 becomes 0x00890089, or 0x89008900 with
  // swapped lanes.
  return (part_.swapped_lanes ? ByteSwap16(value) : value) * 0x10001u;
}

uint32_t FlashChips::BlockSize(uint32_t offset) const {
  return offset < part_.main_block ? part_.parameter_block : part_.main_block;
}

}  // namespace zor::sim
