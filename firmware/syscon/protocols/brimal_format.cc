// BrimalFormatMessage.
#include "base/decimal.h"
#include "syscon/protocols/brimal_codec.h"

namespace zor {
namespace {

constexpr size_t kCapacity = TBrimalLine::capacity();
constexpr size_t kNumberDigits = 3;

unsigned OneBased(TSrcDest index) { return index + 1U; }

// No format string: this runs for every tally on every port.
TBrimalLine FormatCrosspoint(std::string_view command, TCrosspoint xpt) {
  const bool no_source = xpt.source == kNoSource || xpt.source == kNoSource - 1;
  TBrimalLine line(command);
  line.Append(BrimalFormatLevels(xpt.levels));
  line.Append(Decimal(OneBased(xpt.dest), kNumberDigits).text());
  line.Append(',');
  line.Append(Decimal(no_source ? 0 : OneBased(xpt.source), kNumberDigits).text());
  line.Append(kBrimalLineEnd);
  return line;
}

TBrimalLine FormatLock(const TBrimalLock& lock) {
  if (lock.subKind >= TBrimalLock::kLetters.size()) return {};
  TBrimalLine line =
      Format<kCapacity>(".B%c%03u", TBrimalLock::kLetters[lock.subKind], unsigned{lock.number});
  if (lock.subKind == TBrimalLock::kState) line.AppendFormat(",%03u", unsigned{lock.state});
  line.Append(kBrimalLineEnd);
  return line;
}

TBrimalLine FormatName(const TBrimalName& name) {
  if (name.subKind >= TBrimalName::kLetters.size()) return {};
  const char letter = TBrimalName::kLetters[name.subKind];
  if (!name.IsLevel()) {
    return Format<kCapacity>(".RA%c%03u,%s\r", letter, OneBased(name.index), name.name.c_str());
  }
  if (name.index >= kBrimalAlphabet.size()) return {};
  return Format<kCapacity>(".RA%c%c,%s\r", letter, kBrimalAlphabet[name.index], name.name.c_str());
}

TBrimalLine FormatMultiTake(std::span<const TCrosspoint> entries) {
  if (entries.empty()) return {};
  TBrimalLine line(".M");
  TLevel levels = 0;
  for (const TCrosspoint& entry : entries) {
    if (entry.levels != levels) line.Append(BrimalFormatLevels(entry.levels));
    levels = entry.levels;
    line.AppendFormat("%03u,%03u%c", OneBased(entry.dest), OneBased(entry.source),
                      &entry == &entries.back() ? kBrimalLineEnd : ',');
  }
  return line;
}

}  // namespace

TBrimalMessage BrimalLockRequest(TSrcDest dest, TDestLock value) {
  return {
      .kind = BRIMAL_LOCK,
      .lock = {value == kDestLocked ? TBrimalLock::kLock : TBrimalLock::kUnlock, OneBased(dest)}};
}

TBrimalMessage BrimalLockState(TSrcDest dest, TDestLock value) {
  return {.kind = BRIMAL_LOCK,
          .lock = {TBrimalLock::kState, OneBased(dest),
                   value == kDestLocked ? TBrimalLock::kLocked : 0}};
}

TBrimalLine BrimalFormatMessage(const TBrimalMessage& message) {
  switch (message.kind) {
    case BRIMAL_POLL:
      return TBrimalLine(message.poll.code == TBrimalPoll::kPoll ? ".#01\r" : "");
    case BRIMAL_ACK:
      return TBrimalLine(".A\r");
    case BRIMAL_ERROR:
      return TBrimalLine(".E\r");
    case BRIMAL_INTERROGATE_REPLY:
      return FormatCrosspoint(".A", message.xpt);
    case BRIMAL_TALLY:
      return FormatCrosspoint(".U", message.xpt);
    case BRIMAL_TAKE:
      return FormatCrosspoint(".S", message.xpt);
    case BRIMAL_INTERROGATE:
      return Format<kCapacity>(".I%s%03u\r", BrimalFormatLevels(message.xpt.levels).c_str(),
                               OneBased(message.xpt.dest));
    case BRIMAL_LOCK:
      return FormatLock(message.lock);
    case BRIMAL_NAME_READ:
      return FormatName(message.name);
    case BRIMAL_FIRE_SALVO:
      return Format<kCapacity>(".F%03u\r", unsigned{message.salvo});
    case BRIMAL_MULTI_TAKE:
      return FormatMultiTake(message.entries);
    default:
      return {};
  }
}

}  // namespace zor
