#include "syscon/config/router_io_parser.h"

#include <cstddef>

#include "base/assert.h"
#include "base/text.h"
#include "syscon/config/config_file.h"

namespace zor {
namespace {

enum class Object { kOther, kAudioOffsets, kDest, kLevelOutput, kSource, kLevelInput };

constexpr NamedValue<Object> kObjects[] = {
    {Object::kAudioOffsets, "KnownAudioOffsets"}, {Object::kDest, "Dst"},
    {Object::kLevelOutput, "LevelOutput"},        {Object::kSource, "Src"},
    {Object::kLevelInput, "LevelInput"},
};

enum class Key {
  kOther,
  kOutputOffset,
  kInputOffset,
  kLevels,
  kPhysical,
  kOutputMonitor,
  kInputMonitor,
};

constexpr NamedValue<Key> kKeys[] = {
    {Key::kOutputOffset, "AudioOutputOffset"},
    {Key::kInputOffset, "AudioInputOffset"},
    {Key::kLevels, "AudioOffsetLevels"},
    {Key::kPhysical, "OutputNumber"},
    {Key::kLevels, "OutputLevel"},
    {Key::kPhysical, "InputNumber"},
    {Key::kLevels, "InputLevel"},
    {Key::kOutputMonitor, "OutputMonitor"},
    {Key::kInputMonitor, "InputMonitor"},
};

Object ObjectOf(const context_t* context) {
  return Semantics::LookupName(context != nullptr ? context->name : nullptr, kObjects,
                               Object::kOther);
}

}  // namespace

bool CRouterIoParser::Init(std::string_view directory, std::string_view file_name,
                           CRouterMap* RouteMap) {
  ZOR_ASSERT(RouteMap != NULL);
  map_ = RouteMap;
  map_->Reset();
  outputs_ = inputs_ = {};
  audio_levels_ = 0;
  output_monitors_.fill(kInvalidSrcDest);
  input_monitors_.fill(kInvalidSrcDest);
  return ParseConfigFile(JoinPath(directory, file_name), *this);
}

void CRouterIoParser::ObjectBegin() {
  const context_t* const context = CurrentContext();
  if (context == nullptr) return;  // After a syntax error.
  switch (ObjectOf(context)) {
    case Object::kAudioOffsets:
      outputs_.number = inputs_.number = 0;
      levels_ = 0;
      break;
    case Object::kDest:
      outputs_.number = ParseIndex(context->argument);
      break;
    case Object::kSource:
      inputs_.number = ParseIndex(context->argument);
      break;
    case Object::kLevelOutput:
      BeginLevel(outputs_, ParseIndex(context->argument));
      break;
    case Object::kLevelInput:
      BeginLevel(inputs_, ParseIndex(context->argument));
      break;
    case Object::kOther:
      break;
  }
}

void CRouterIoParser::ObjectEnd() {
  const Object object = ObjectOf(CurrentContext());
  if (object == Object::kAudioOffsets) AcceptAudioOffsets();
  if (object == Object::kLevelOutput) EndLevel(outputs_, &CRouterMap::SetDestMapping);
  if (object == Object::kLevelInput) EndLevel(inputs_, &CRouterMap::SetSourceMapping);
}

void CRouterIoParser::DataItem(const char* key, const char* /*op*/, const char* value) {
  if (value == nullptr) return;
  switch (LookupName(key, kKeys, Key::kOther)) {
    case Key::kOutputOffset:
      outputs_.number = LeadingSigned(value);
      break;
    case Key::kInputOffset:
      inputs_.number = LeadingSigned(value);
      break;
    case Key::kLevels:
      levels_ = ParseLevelLetters(value);
      break;
    case Key::kPhysical:
      physical_ = ParseIndex(value);
      break;
    case Key::kOutputMonitor:
      SetMonitor(output_monitors_, ParseIndex(value));
      break;
    case Key::kInputMonitor:
      SetMonitor(input_monitors_, ParseIndex(value));
      break;
    case Key::kOther:
      break;
  }
}

void CRouterIoParser::BeginLevel(Side& side, int level) {
  side.level = level;
  physical_ = -1;
  levels_ = 0;
}

void CRouterIoParser::EndLevel(const Side& side, void (CRouterMap::*set)(int, int, int, TLevel)) {
  if (ToSrcDest(physical_) == kInvalidSrcDest) return;
  const int offset = HasLevel(audio_levels_, side.level) ? side.audio_offset : 0;
  (map_->*set)(side.number, side.level, physical_ + offset,
               levels_ != 0 ? levels_ : LevelBit(side.level));
}

void CRouterIoParser::AcceptAudioOffsets() {
  audio_levels_ = IsScDest(outputs_.number) && IsScSource(inputs_.number) ? levels_ : TLevel{0};
  outputs_.audio_offset = outputs_.number;
  inputs_.audio_offset = inputs_.number;
}

// A monitor of either kind is fed by a router output: that of the Dst object it stands in.
void CRouterIoParser::SetMonitor(Monitors& monitors, int level) const {
  if (IsScLevel(level) && IsScDest(outputs_.number)) monitors[level] = ToSrcDest(outputs_.number);
}

}  // namespace zor
