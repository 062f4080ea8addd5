// The parsers of list lines.
#include <algorithm>

#include "base/text.h"
#include "syscon/protocols/brimal_codec.h"

namespace zor {
namespace {

// "a" or "a-b", upwards or downwards.
struct Range {
  // Calls `use` with each number after the first, while it returns true.
  template <typename Use>
  void ForEachAfterFirst(Use use) const {
    for (uint32_t number = first; number != last;) {
      number = number < last ? number + 1 : number - 1;
      if (!use(number)) return;
    }
  }

  uint32_t first;
  uint32_t last;
};

class ListParser {
 public:
  ListParser(std::span<TBrimalListEntry> entries, std::string_view body)
      : entries_(entries), cursor_(body) {
    std::ranges::fill(entries_, TBrimalListEntry{});
  }

  // Groups of destinations and sources.
  std::optional<size_t> ParseTakes() {
    do {
      if (!ParseTakeDests() || !ParseSources()) return std::nullopt;
      if (sources_ == entries_.size() || AtLineEnd()) return dests_;
    } while (BrimalSkip(cursor_, ","));
    return std::nullopt;
  }

  // Destinations alone.
  std::optional<size_t> ParseQueries(bool with_levels) {
    do {
      if ((with_levels && !ParseLevels()) || !ParseDests()) return std::nullopt;
      if (dests_ == entries_.size() || AtLineEnd()) return dests_;
    } while (BrimalSkip(cursor_, ",") || BrimalSkip(cursor_, "+"));
    return std::nullopt;
  }

 private:
  bool AtLineEnd() const { return cursor_.starts_with(kBrimalLineEnd); }

  std::optional<Range> ParseRange() {
    Range range{};
    if (!BrimalParseNumber(cursor_, range.first)) return std::nullopt;
    range.last = range.first;
    if (BrimalSkip(cursor_, "-") && !BrimalParseNumber(cursor_, range.last)) return std::nullopt;
    return range;
  }

  // Letters hold until the next ones. False while the line has had none.
  bool ParseLevels() {
    if (cursor_.empty() || !IsUpper(cursor_.front())) return dests_ != 0;
    levels_ = BrimalParseLevels(cursor_);
    return true;
  }

  bool AddDest(uint32_t number) {
    if (dests_ == entries_.size()) return false;
    entries_[dests_].destination = number;
    entries_[dests_++].levels = levels_;
    return true;
  }

  bool ParseDests() {
    const std::optional<Range> range = ParseRange();
    if (!range || !AddDest(range->first)) return false;
    range->ForEachAfterFirst([&](uint32_t number) { return AddDest(number); });
    return true;
  }

  bool ParseTakeDests() {
    do {
      if (!ParseLevels() || !ParseDests()) return false;
    } while (BrimalSkip(cursor_, "+"));
    return BrimalSkip(cursor_, ",");
  }

  bool AddSource(uint32_t number, size_t limit) {
    if (sources_ >= limit) return false;
    entries_[sources_++].source = number;
    return true;
  }

  // The n-th source of the line belongs to its n-th destination, even to one of a later group.
  bool ParseSources() {
    for (;;) {
      const std::optional<Range> range = ParseRange();
      if (!range) return false;
      AddSource(range->first, entries_.size());
      range->ForEachAfterFirst([&](uint32_t number) { return AddSource(number, dests_); });
      if (BrimalSkip(cursor_, "+")) {
        if (sources_ == entries_.size()) return true;
        continue;
      }
      // Destinations left over get the first number of the last item, not its last.
      while (sources_ < dests_) AddSource(range->first, dests_);
      return AtLineEnd() || cursor_.starts_with(',');
    }
  }

  std::span<TBrimalListEntry> entries_;
  std::string_view cursor_;
  TLevel levels_ = 0;
  size_t dests_ = 0;
  size_t sources_ = 0;
};

}  // namespace

std::optional<size_t> BrimalParseTakeList(std::span<TBrimalListEntry> entries,
                                          std::string_view text) {
  if (!BrimalSkip(text, ".M") && !BrimalSkip(text, ".m")) return std::nullopt;
  return ListParser(entries, text).ParseTakes();
}

std::optional<size_t> BrimalParseInterrogateList(std::span<TBrimalListEntry> entries,
                                                 std::string_view text) {
  if (!BrimalSkip(text, ".I")) return std::nullopt;
  return ListParser(entries, text).ParseQueries(/*with_levels=*/true);
}

std::optional<size_t> BrimalParseLockQueryList(std::span<TBrimalListEntry> entries,
                                               std::string_view text) {
  if (!BrimalSkip(text, ".BI")) return std::nullopt;
  return ListParser(entries, text).ParseQueries(/*with_levels=*/false);
}

}  // namespace zor
