/*
 * Stores one source number per destination and level in 16-bit words that are reached only through
 * the read_ and write_ function pointers. Open must come first, as it sets enabled_, which the
 * reset, read and write methods check. It rebuilds a table that it cannot trust and then stamps
 * the running software's version over the previous writer's. After that, each access turns a
 * destination and level into a word address with SourceWord.
 */
#include "syscon/core/sc_nvram.h"

#include <string_view>

#include "kernel/console.h"

namespace zor {
namespace {

// Word addresses.
constexpr unsigned kSignatureWord = 0;  // One character in each.
constexpr unsigned kMajorWord = 6;
constexpr unsigned kMinorWord = 7;
constexpr unsigned kBuildWord = 8;
constexpr unsigned kTableVersionWord = 9;
constexpr unsigned kResetMarkerWord = 10;
constexpr unsigned kDestCountWord = 32;
constexpr unsigned kLevelCountWord = 33;
constexpr unsigned kFirstSourceWord = 34;

// The six characters fill words 0 to 5, right up to kMajorWord.
constexpr std::string_view kSignature = "HR730T";
constexpr uint16_t kTableVersion = 1;
constexpr uint16_t kResetInProgress = 85;

// Levels of one destination are adjacent: destination 2, level 1 is word 34 + 2 * kScLevels + 1.
// SourceWord(kScDests, 0) is the first word past the table, which Reset uses as its end.
constexpr unsigned SourceWord(unsigned dest, unsigned level) {
  return kFirstSourceWord + dest * kScLevels + level;
}

}  // namespace

void CScNvram::Open(bool enabled) {
  enabled_ = enabled;
  if (!enabled_) return;
  // Without the signature the version word may hold anything, so 0 stands for "no table".
  const int version = HasSignature() ? read_(kTableVersionWord) : 0;
  printf("SC NVRAM: NVRAM version %d detected [Current=%d]\n", version, kTableVersion);
  if (version == 0 || read_(kResetMarkerWord) == kResetInProgress) Reset();
  // Must precede StampWriter, which overwrites these three words.
  printf("SC NVRAM: Written by version %d.%d build %d\n", read_(kMajorWord), read_(kMinorWord),
         read_(kBuildWord));
  StampWriter();
}

void CScNvram::Reset() {
  if (!enabled_) return;
  printf("SC NVRAM: Invalid table detected, resetting\n");
  // The marker goes first and is cleared last: a reset that loses power is repeated.
  write_(kResetMarkerWord, kResetInProgress);
  write_(kDestCountWord, kScDests);
  write_(kLevelCountWord, kScLevels);
  for (unsigned word = kFirstSourceWord; word < SourceWord(kScDests, 0); ++word) {
    write_(word, kInvalidSrcDest);
  }
  for (unsigned i = 0; i < kSignature.size(); ++i) write_(kSignatureWord + i, kSignature[i]);
  write_(kTableVersionWord, kTableVersion);
  StampWriter();
  write_(kResetMarkerWord, 0);
  printf("SC NVRAM: Reset complete\n");
}

bool CScNvram::HasSignature() const {
  for (unsigned i = 0; i < kSignature.size(); ++i) {
    if (static_cast<char>(read_(kSignatureWord + i)) != kSignature[i]) return false;
  }
  return true;
}

void CScNvram::StampWriter() {
  int major = 0;
  int minor = 0;
  int build = 0;
  CPlatformServices::GetVersion(&major, &minor, &build);
  write_(kMajorWord, static_cast<uint16_t>(major));
  write_(kMinorWord, static_cast<uint16_t>(minor));
  write_(kBuildWord, static_cast<uint16_t>(build));
}

bool CScNvram::WriteSource(TSrcDest dest, int level, TSrcDest source) {
  if (!enabled_) return true;
  if (!IsScDest(dest) || !IsScLevel(level)) return false;
  write_(SourceWord(dest, level), source);
  return true;
}

TSrcDest CScNvram::ReadSource(TSrcDest dest, int level) const {
  if (!enabled_) return kInvalidSrcDest;
  return IsScDest(dest) && IsScLevel(level) ? read_(SourceWord(dest, level)) : TSrcDest{0};
}

bool CScNvram::WriteSources(TSrcDest dest, const TLevelSources& sources) {
  for (int level = 0; level < kScLevels; ++level) {
    // A bad destination already fails at level 0, before anything is written.
    if (!WriteSource(dest, level, sources[level])) return false;
  }
  return true;
}

bool CScNvram::ReadSources(TSrcDest dest, TLevelSources& sources) const {
  // While disabled the destination is not checked, since ReadSource gives kInvalidSrcDest for each
  // level anyway.
  if (enabled_ && !IsScDest(dest)) return false;
  for (int level = 0; level < kScLevels; ++level) sources[level] = ReadSource(dest, level);
  return true;
}

}  // namespace zor
