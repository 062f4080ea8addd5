#include "storage/fat/fat_entry.h"

#include <algorithm>
#include <bit>

#include "base/byte_order.h"
#include "base/text.h"

namespace zor {
namespace {

// Fields of a short entry.
constexpr size_t kAttributes = 11;
constexpr size_t kHundredths = 13;
constexpr size_t kCreationTime = 14;
constexpr size_t kCreationDate = 16;
constexpr size_t kAccessDate = 18;
constexpr size_t kClusterHigh = 20;
constexpr size_t kWriteTime = 22;
constexpr size_t kWriteDate = 24;
constexpr size_t kClusterLow = 26;
constexpr size_t kSize = 28;

// Fields of a long-name entry.
constexpr size_t kOrder = 0;
constexpr size_t kChecksum = 13;
constexpr std::array<uint8_t, 13> kCharacterOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                       18, 20, 22, 24, 28, 30};
constexpr uint8_t kLastPart = 0x40;
constexpr uint16_t kNamePadding = 0xffff;

constexpr uint8_t kDeleted = 0xe5;
constexpr uint8_t kEscapedDeleted = 0x05;  // A name that really begins with 0xe5.
constexpr uint8_t kAttrLongPart = 0x0f;
constexpr uint8_t kAttrDefined = 0x3f;
constexpr size_t kBaseLength = 8;
constexpr uint32_t kEpochYear = 1980;
constexpr uint32_t kLastYear = kEpochYear + 127;

constexpr struct {
  uint8_t stored;
  uint32_t word;
} kAttributeBits[] = {{0x01, kFileReadOnly},
                      {0x02, kFileHidden},
                      {0x04, kFileSystem},
                      {kFatAttrDirectory, kFileDirectory},
                      {0x20, kFileArchive}};

uint16_t PackDate(const FileTime& time) {
  const uint32_t year = std::clamp(time.year, kEpochYear, kLastYear) - kEpochYear;
  return static_cast<uint16_t>(year << 9 | (time.month & 0xf) << 5 | (time.day & 0x1f));
}

uint16_t PackTime(const FileTime& time) {
  return static_cast<uint16_t>(time.hour << 11 | (time.minute & 0x3f) << 5 |
                               (time.second / 2 & 0x1f));
}

FileTime Unpack(uint32_t date, uint32_t time, uint32_t hundredths) {
  return {.year = kEpochYear + (date >> 9),
          .month = std::max<uint32_t>(1, date >> 5 & 0xf),
          .day = std::max<uint32_t>(1, date & 0x1f),
          .hour = time >> 11,
          .minute = time >> 5 & 0x3f,
          .second = (time & 0x1f) * 2 + hundredths / 100};
}

uint8_t Checksum(const FatShortName& name) {
  uint8_t sum = 0;
  for (const uint8_t byte : name) sum = static_cast<uint8_t>(std::rotr(sum, 1) + byte);
  return sum;
}

uint8_t Upper(uint8_t c) { return static_cast<uint8_t>(ToUpper(static_cast<char>(c))); }

bool IsShortNameCharacter(uint8_t c) {
  constexpr std::string_view kPunctuation = "$%'-_@~`!(){}^#&";
  return IsUpper(c) || IsDigit(c) || c >= 0x80 ||
         kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// Fills `field` from `text`. True when a character had to be replaced.
bool FillField(std::span<uint8_t> field, std::string_view text) {
  bool changed = false;
  size_t length = 0;
  for (const char c : text) {
    if (length == field.size()) break;
    if (c == ' ') continue;
    const uint8_t upper = Upper(static_cast<uint8_t>(c));
    const bool allowed = IsShortNameCharacter(upper);
    field[length++] = allowed ? upper : '_';
    changed |= !allowed;
  }
  return changed;
}

bool FieldMatches(std::span<const uint8_t> field, std::string_view text) {
  if (text.size() > field.size()) return false;
  for (size_t i = 0; i < field.size(); ++i) {
    if (Upper(field[i]) != (i < text.size() ? Upper(static_cast<uint8_t>(text[i])) : ' ')) {
      return false;
    }
  }
  return true;
}

std::span<const uint8_t> WithoutPadding(std::span<const uint8_t> field) {
  while (!field.empty() && field.back() == ' ') field = field.first(field.size() - 1);
  return field;
}

FatShortName Unescaped(FatShortName name) {
  if (name[0] == kEscapedDeleted) name[0] = kDeleted;
  return name;
}

}  // namespace

FatEntry FatEntry::Short(const FatShortName& name, uint8_t attributes, const FileTime& now) {
  FatEntry entry;
  std::ranges::copy(name, entry.bytes.begin());
  entry.bytes[kAttributes] = attributes;
  StoreLe16(&entry.bytes[kCreationTime], PackTime(now));
  StoreLe16(&entry.bytes[kCreationDate], PackDate(now));
  StoreLe16(&entry.bytes[kAccessDate], PackDate(now));
  entry.SetWriteTime(now);
  return entry;
}

FatEntry FatEntry::LongPart(std::string_view name, uint32_t number,
                            const FatShortName& short_name) {
  FatEntry entry;
  entry.bytes[kOrder] =
      static_cast<uint8_t>(number | (number == LongPartCount(name) ? kLastPart : 0));
  entry.bytes[kAttributes] = kAttrLongPart;
  entry.bytes[kChecksum] = Checksum(short_name);
  size_t at = (number - 1) * kCharacterOffsets.size();
  for (const uint8_t offset : kCharacterOffsets) {
    uint16_t character = at == name.size() ? 0 : kNamePadding;
    if (at < name.size()) character = static_cast<uint8_t>(name[at]);
    StoreLe16(&entry.bytes[offset], character);
    ++at;
  }
  return entry;
}

bool FatEntry::is_end() const { return bytes[0] == 0; }
bool FatEntry::is_deleted() const { return bytes[0] == kDeleted; }
bool FatEntry::is_long_part() const {
  return !is_end() && !is_deleted() && (attributes() & kAttrDefined) == kAttrLongPart;
}

FatShortName FatEntry::name() const {
  FatShortName name;
  std::copy_n(bytes.begin(), name.size(), name.begin());
  return name;
}

uint8_t FatEntry::attributes() const { return bytes[kAttributes]; }
uint32_t FatEntry::cluster() const {
  return uint32_t{LoadLe16(&bytes[kClusterHigh])} << 16 | LoadLe16(&bytes[kClusterLow]);
}
uint32_t FatEntry::size() const { return LoadLe32(&bytes[kSize]); }

void FatEntry::Describe(FileSysStat& status) const {
  const auto word = [&](size_t offset) { return LoadLe16(&bytes[offset]); };
  status.size = size();
  status.created = Unpack(word(kCreationDate), word(kCreationTime), bytes[kHundredths]);
  status.accessed = Unpack(word(kAccessDate), 0, 0).date();
  status.modified = Unpack(word(kWriteDate), word(kWriteTime), bytes[kHundredths]);
  status.attributes &= ~kFileAttributeMask;
  for (const auto& bit : kAttributeBits) {
    if ((attributes() & bit.stored) != 0) status.attributes |= bit.word;
  }
}

void FatEntry::MarkDeleted() { bytes[0] = kDeleted; }

void FatEntry::SetData(uint32_t cluster, uint32_t size) {
  StoreLe16(&bytes[kClusterHigh], static_cast<uint16_t>(cluster >> 16));
  StoreLe16(&bytes[kClusterLow], static_cast<uint16_t>(cluster));
  StoreLe32(&bytes[kSize], size);
}

void FatEntry::SetWriteTime(const FileTime& time) {
  StoreLe16(&bytes[kWriteTime], PackTime(time));
  StoreLe16(&bytes[kWriteDate], PackDate(time));
  bytes[kHundredths] = static_cast<uint8_t>(time.second % 2 * 100);
}

void FatEntry::SetAttributes(uint32_t word) {
  bytes[kAttributes] = 0;
  for (const auto& bit : kAttributeBits) {
    if ((word & bit.word) != 0) bytes[kAttributes] |= bit.stored;
  }
}

uint32_t LongPartCount(std::string_view name) {
  return fat::DivideUp(static_cast<uint32_t>(name.size()), kCharacterOffsets.size());
}

bool LongNameCollector::Add(const FatEntry& part) {
  const uint8_t number = part.bytes[kOrder] & static_cast<uint8_t>(~kLastPart);
  if (number == 0 || number > kMaxParts) {
    Clear();
    return true;
  }
  if ((part.bytes[kOrder] & kLastPart) != 0) {
    parts_ = number;
    checksum_ = part.bytes[kChecksum];
    characters_.fill(0);
  } else if (!empty() && part.bytes[kChecksum] != checksum_) {
    Clear();
    return false;
  }
  size_t at = (number - 1u) * kPartLength;
  for (const uint8_t offset : kCharacterOffsets) characters_[at++] = LoadLe16(&part.bytes[offset]);
  return true;
}

bool LongNameCollector::BelongsTo(const FatEntry& short_entry) const {
  return !empty() && checksum_ == Checksum(short_entry.name());
}

std::span<const uint16_t> LongNameCollector::name() const {
  const auto stored = std::span(characters_).first(parts_ * kPartLength);
  return {stored.begin(), std::ranges::find(stored, 0)};
}

bool LongNameCollector::Matches(std::string_view wanted) const {
  return std::ranges::equal(name(), wanted, [](uint16_t stored, char c) {
    return stored < 0x80 && Upper(static_cast<uint8_t>(stored)) == Upper(static_cast<uint8_t>(c));
  });
}

ShortNameBasis MakeShortName(std::string_view name) {
  name.remove_prefix(name.find_first_not_of(" ."));
  ShortNameBasis basis;
  basis.name.fill(' ');
  const std::span<uint8_t> fields(basis.name);
  basis.changed = FillField(fields.first(kBaseLength), name.substr(0, name.find('.')));
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    basis.changed |= FillField(fields.subspan(kBaseLength), name.substr(dot + 1));
  }
  if (basis.name[0] == kDeleted) basis.name[0] = kEscapedDeleted;
  return basis;
}

FatShortName WithNumericTail(FatShortName name, uint32_t number) {
  size_t at = kBaseLength;
  for (; number != 0; number /= 10) name[--at] = static_cast<uint8_t>('0' + number % 10);
  name[--at] = '~';
  return name;
}

uint32_t NumericTail(const FatShortName& name) {
  size_t first = kBaseLength;
  while (first > 0 && IsDigit(name[first - 1])) --first;
  uint32_t number = 0;
  for (size_t i = first; i < kBaseLength; ++i) number = number * 10 + (name[i] - uint32_t{'0'});
  return number;
}

FatShortName DotShortName(std::string_view name) {
  FatShortName stored;
  stored.fill(' ');
  std::ranges::copy(name, stored.begin());
  return stored;
}

bool ShortNameMatches(const FatShortName& name, std::string_view wanted) {
  if (IsDotName(wanted)) return name == DotShortName(wanted);
  const FatShortName plain = Unescaped(name);
  const size_t dot = std::min(wanted.find('.'), wanted.size());
  return FieldMatches(std::span(plain).first(kBaseLength), wanted.substr(0, dot)) &&
         FieldMatches(std::span(plain).subspan(kBaseLength),
                      wanted.substr(std::min(dot + 1, wanted.size())));
}

void FormatShortName(const FatShortName& name, std::span<char> out) {
  const FatShortName plain = Unescaped(name);
  const auto extension = WithoutPadding(std::span(plain).subspan(kBaseLength));
  auto end =
      std::ranges::copy(WithoutPadding(std::span(plain).first(kBaseLength)), out.begin()).out;
  if (!extension.empty()) *end++ = '.';
  *std::ranges::copy(extension, end).out = '\0';
}

}  // namespace zor
