// The Brimal line format, as the system controller speaks it: lines to messages and back. No state
// and no I/O; docs/brimal.md has the grammar. The frame controller's dialect differs in small ways
// that its peers rely on, and has its own parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/fixed_string.h"
#include "base/fixed_vector.h"
#include "syscon/protocols/brimal_fields.h"
#include "syscon/types.h"

namespace zor {

// With the member of TBrimalMessage that holds the body.
enum EBrimalKind : uint32_t {
  BRIMAL_NONE = 0,
  BRIMAL_POLL,               // .#01            poll
  BRIMAL_ACK,                // .A
  BRIMAL_ERROR,              // .E
  BRIMAL_INTERROGATE_REPLY,  // .AV1,2          xpt
  BRIMAL_TALLY,              // .UV1,2          xpt
  BRIMAL_MULTI_UPDATE,       // .mV1-3,2        text, for BrimalParseTakeList
  BRIMAL_INTERROGATE,        // .IV1            xpt
  BRIMAL_LOCK,               // .BL1            lock
  BRIMAL_NAME_READ,          // .RS1            name; written as the answer, .RAS001,CAM
  BRIMAL_NAME_WRITE,         // .WS1,CAM        name
  BRIMAL_TAKE,               // .SV1,2          xpt
  BRIMAL_FIRE_SALVO,         // .F1             salvo
  BRIMAL_MULTI_TAKE,         // .MV1-3,2        text, for BrimalParseTakeList; written from entries
  BRIMAL_KEYWORD,            // .&MONSRC,1,2    keyword
  BRIMAL_REFRESH,            // .P
  BRIMAL_SALVO_EDIT,         // .QC1            edit, and xpt for an append
  BRIMAL_INTERROGATE_LIST,   // .IV1-3          text, for BrimalParseInterrogateList
  BRIMAL_LOCK_QUERY_LIST,    // .BI1-3          text, for BrimalParseLockQueryList
  BRIMAL_L_QUERY,            // .LV1,-          xpt
  BRIMAL_L_PAIR,             // .LV1,2          xpt
  BRIMAL_AT_FIELDS,          // .AT1:2:3:4      at
  BRIMAL_AT_RM,              // .ATRM1          at.values[0]
};

struct TBrimalPoll {
  static constexpr uint32_t kPoll = 0x01;
  static constexpr uint32_t kReconfigure = 0x12;
  static constexpr uint32_t kDeviceStatus = 0x45;

  uint32_t code = 0;
  uint32_t device = 0;
};

struct TBrimalLock {
  enum SubKind : uint32_t { kUnlock, kLock, kQuery, kState };
  static constexpr std::string_view kLetters = "ULIA";
  static constexpr uint32_t kLocked = 255;

  SubKind subKind = kUnlock;
  uint32_t number = 0;  // The destination, 1-based as on the wire.
  uint32_t state = 0;
};

struct TBrimalName {
  enum SubKind : uint32_t { kDisplayLevel, kDisplaySource, kDisplayDest, kLevel, kSource, kDest };
  static constexpr std::string_view kLetters = "MTELSD";

  bool IsLevel() const { return subKind == kDisplayLevel || subKind == kLevel; }

  SubKind subKind = kDisplayLevel;
  TSrcDest index = 0;
  FixedString<19> name{};
};

struct TBrimalSalvoEdit {
  enum SubKind : uint32_t { kSelect, kReset, kAppend, kDelete, kFire, kLength };
  static constexpr std::string_view kLetters = "CRSDFL";
  static constexpr int32_t kAbsent = -1;

  SubKind subKind = kSelect;
  int32_t number = kAbsent;  // 1-based.
};

struct TBrimalKeyword {
  // Whether the word is `name`, or a start of it.
  bool Abbreviates(std::string_view name) const { return name.starts_with(word); }

  std::string_view text{};  // The word and its arguments.
  std::string_view word{};
  FixedVector<std::string_view, 10> args{};
};

struct TBrimalAt {
  std::array<uint32_t, 4> values{};
  std::string_view rest{};
};

// Numbers are 1-based as on the wire, and 0 in an empty entry.
struct TBrimalListEntry {
  bool IsComplete() const { return source != 0 && destination != 0 && levels != 0; }
  bool operator==(const TBrimalListEntry&) const = default;

  uint32_t source;
  uint32_t destination;
  TLevel levels;
};

// A parsed message points into its line, and is valid as long as that is.
struct TBrimalMessage {
  EBrimalKind kind = BRIMAL_NONE;
  std::string_view text{};

  TCrosspoint xpt{};  // 0-based; the wire's source 0 is kNoSource.
  TBrimalPoll poll{};
  TBrimalLock lock{};
  TBrimalName name{};
  uint32_t salvo = 0;  // 1-based.
  TBrimalSalvoEdit edit{};
  TBrimalKeyword keyword{};
  TBrimalAt at{};
  FixedVector<TCrosspoint, kScLevels> entries{};  // 0-based.
};

// The message that asks for the lock `value` on the 0-based `dest`, and the one that reports it.
TBrimalMessage BrimalLockRequest(TSrcDest dest, TDestLock value);
TBrimalMessage BrimalLockState(TSrcDest dest, TDestLock value);

// `text` is one line with its CR. False when it is no message; `message` is then to be ignored.
bool BrimalParseMessage(TBrimalMessage& message, std::string_view text);

// Holds every line that can be written.
using TBrimalLine = FixedString<255>;

// The line, with its CR; empty for a kind that cannot be written.
TBrimalLine BrimalFormatMessage(const TBrimalMessage& message);

// These expand a list line into `entries`, clearing the rest of them, and return how many
// destinations it has; nothing when it is malformed. A range ends where `entries` does.
std::optional<size_t> BrimalParseTakeList(std::span<TBrimalListEntry> entries,
                                          std::string_view text);
std::optional<size_t> BrimalParseInterrogateList(std::span<TBrimalListEntry> entries,
                                                 std::string_view text);
std::optional<size_t> BrimalParseLockQueryList(std::span<TBrimalListEntry> entries,
                                               std::string_view text);

}  // namespace zor
