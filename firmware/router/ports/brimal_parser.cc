#include "router/ports/brimal_parser.h"

#include <algorithm>

#include "base/text.h"

namespace zor {
namespace {

constexpr int kMaxDigits = 4;
constexpr char kEnd = '\r';

// Reads the fields of a line. A field that is missing or out of range fails the whole line, so a
// command reads all of its fields and asks ok() once.
class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> line) : rest_(line) {}

  bool ok() const { return ok_; }
  void Require(bool condition) { ok_ = ok_ && condition; }

  // Consumes `c` if it comes next.
  bool Accept(char c) {
    if (!ok_ || Peek() != c) return false;
    Skip();
    return true;
  }
  void Expect(char c) { Require(Accept(c)); }

  // What follows a number may be ignored, but not a further digit of it.
  void EndOfNumber() { Require(!IsDigit(Peek())); }

  // The mask of up to `most` level letters; 0 when there is none.
  uint16_t OptionalLevels(size_t most = kBrimalLevelLetters.size()) {
    uint16_t mask = 0;
    for (; most > 0; --most) {
      const size_t level = kBrimalLevelLetters.find(Peek());
      if (level == std::string_view::npos) break;
      mask |= static_cast<uint16_t>(1 << level);
      Skip();
    }
    return mask;
  }

  uint16_t Levels(size_t most = kBrimalLevelLetters.size()) {
    const uint16_t mask = OptionalLevels(most);
    Require(mask != 0);
    return mask;
  }

  TSrcDest Dest() {
    const int number = Number(MAX_DESTS);
    Require(number > 0);
    return static_cast<TSrcDest>(number - 1);
  }

  TSrcDest Source() {
    const int number = Number(kMaxInputs);
    return number == 0 ? kNoSource : static_cast<TSrcDest>(number - 1);
  }

 private:
  char Peek() const { return rest_.empty() ? '\0' : static_cast<char>(rest_.front()); }
  void Skip() { rest_ = rest_.subspan(1); }

  int Number(int highest) {
    int number = 0;
    int digits = 0;
    for (; digits <= kMaxDigits && Peek() >= '0' && Peek() <= '9'; ++digits) {
      number = number * 10 + (Peek() - '0');
      Skip();
    }
    Require(digits > 0 && digits <= kMaxDigits && number <= highest);
    return number;
  }

  std::span<const uint8_t> rest_;
  bool ok_ = true;
};

using NumberList = std::array<TSrcDest, BrimalTakeList::kCapacity>;

// Appends `first` to `last`, up or down, as far as the list has room. Returns the new length.
int AppendRange(NumberList& list, int length, int first, int last) {
  const int step = last < first ? -1 : 1;
  for (int number = first; number != last + step && length < std::ssize(list); number += step) {
    list[length++] = static_cast<TSrcDest>(number);
  }
  return length;
}

// `levels` are those of the item before, which an item without letters keeps.
void ReadDestList(FieldReader& in, BrimalTakeList& takes, uint16_t& levels) {
  do {
    if (const uint16_t given = in.OptionalLevels()) levels = given;
    const TSrcDest first = in.Dest();
    const TSrcDest last = in.Accept('-') ? in.Dest() : first;
    in.Require(levels != 0 && takes.count < BrimalTakeList::kCapacity);
    if (!in.ok()) return;

    const int start = takes.count;
    takes.count = AppendRange(takes.dests, start, first, last);
    std::fill(takes.levels.begin() + start, takes.levels.begin() + takes.count, levels);
  } while (in.Accept('+'));
}

// Reads a group's sources, and repeats the last for the destinations that are left without one.
void ReadSourceList(FieldReader& in, BrimalTakeList& takes, int& source_count) {
  TSrcDest last = 0;
  do {
    const TSrcDest first = in.Source();
    last = in.Accept('-') ? in.Source() : first;
    in.Require((first == kNoSource) == (last == kNoSource));
    if (!in.ok()) return;
    source_count = AppendRange(takes.sources, source_count, first, last);
  } while (in.Accept('+'));

  while (source_count < takes.count) takes.sources[source_count++] = last;
}

BrimalCommand ReadMultipleTake(FieldReader& in, BrimalTakeList& takes) {
  takes.count = 0;
  int source_count = 0;
  uint16_t levels = 0;
  do {
    ReadDestList(in, takes, levels);
    in.Expect(',');
    ReadSourceList(in, takes, source_count);
  } while (in.Accept(','));
  in.Expect(kEnd);
  return {.verb = BrimalVerb::kMultipleTake};
}

BrimalCommand ReadTake(FieldReader& in) {
  BrimalCommand take{.verb = BrimalVerb::kTake, .levels = in.Levels(), .dest = in.Dest()};
  in.Expect(',');
  take.source = in.Source();
  return take;
}

BrimalCommand ReadInterrogate(FieldReader& in) {
  const BrimalCommand query{
      .verb = BrimalVerb::kInterrogate, .levels = in.Levels(1), .dest = in.Dest()};
  in.Expect(kEnd);
  return query;
}

BrimalCommand ReadList(FieldReader& in) {
  BrimalCommand list{.verb = BrimalVerb::kList, .levels = in.Levels()};
  if (!in.Accept('-')) list.dest = in.Dest();
  in.Expect(',');
  if (!in.Accept('-')) list.source = in.Source();
  in.Expect(kEnd);
  return list;
}

BrimalCommand ReadLockCommand(FieldReader& in) {
  const BrimalVerb verb = in.Accept('L')   ? BrimalVerb::kLock
                          : in.Accept('U') ? BrimalVerb::kUnlock
                          : in.Accept('I') ? BrimalVerb::kLockQuery
                                           : BrimalVerb::kInvalid;
  BrimalCommand command;
  command.verb = verb;
  command.dest = in.Dest();
  in.Expect(kEnd);
  return command;
}

// The code has two digits: .#012 is no poll, and .#120 no reload.
BrimalCommand ReadSystemCommand(FieldReader& in) {
  const bool poll = in.Accept('0');
  if (!poll) in.Expect('1');
  in.Expect(poll ? '1' : '2');
  in.EndOfNumber();
  return {.verb = poll ? BrimalVerb::kPoll : BrimalVerb::kReconfigure};
}

BrimalCommand ReadCommand(FieldReader& in, BrimalTakeList& takes) {
  in.Expect('.');
  if (in.Accept('S')) return ReadTake(in);
  if (in.Accept('M')) return ReadMultipleTake(in, takes);
  if (in.Accept('I')) return ReadInterrogate(in);
  if (in.Accept('L')) return ReadList(in);
  if (in.Accept('B')) return ReadLockCommand(in);
  if (in.Accept('#')) return ReadSystemCommand(in);
  if (in.Accept('A') || in.Accept('E')) return {.verb = BrimalVerb::kAnswer};
  return {};
}

}  // namespace

BrimalCommand ParseBrimalLine(std::span<const uint8_t> line, BrimalTakeList& takes) {
  FieldReader in(line);
  const BrimalCommand command = ReadCommand(in, takes);
  return in.ok() ? command : BrimalCommand{};
}

}  // namespace zor
