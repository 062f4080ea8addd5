#include "syscon/config/nametable_config.h"

#include <optional>

#include "base/text.h"
#include "kernel/console.h"
#include "syscon/config/config_file.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr std::string_view kSignature = "#####";

constexpr NamedValue<std::optional<ENameKind>> kObjects[] = {
    {ENameKind::kSource, "Source"}, {ENameKind::kSource, "Src"},  {ENameKind::kDest, "Destination"},
    {ENameKind::kDest, "Dst"},      {ENameKind::kLevel, "Level"},
};

enum class Field { kNone, kCount, kName, kLevels, kPhysical };

struct Key {
  ENameKind kind;
  Field field;
};

constexpr NamedValue<Key> kKeys[] = {
    {{ENameKind::kSource, Field::kCount}, "numSources"},
    {{ENameKind::kSource, Field::kName}, "sourceName"},
    {{ENameKind::kSource, Field::kName}, "sN"},
    {{ENameKind::kSource, Field::kLevels}, "sLevels"},
    {{ENameKind::kSource, Field::kPhysical}, "sRm"},
    {{ENameKind::kDest, Field::kCount}, "numDestinations"},
    {{ENameKind::kDest, Field::kName}, "destinationName"},
    {{ENameKind::kDest, Field::kName}, "dN"},
    {{ENameKind::kDest, Field::kLevels}, "dLevels"},
    {{ENameKind::kDest, Field::kPhysical}, "dRm"},
    {{ENameKind::kLevel, Field::kCount}, "numLevels"},
    {{ENameKind::kLevel, Field::kName}, "lvlName"},
    {{ENameKind::kLevel, Field::kName}, "lN"},
};

}  // namespace

void CNametableConfig::Init(std::string_view directory, std::string_view file_name,
                            CNameTable* table, CNameTableManager* manager) {
  table_ = table;
  manager_ = manager;
  indices_ = {};
  table_->Init();
  puts("CNametableConfig::Init");
  LoadNameTable(directory, file_name);
}

bool CNametableConfig::LoadNameTable(std::string_view directory, std::string_view file_name) {
  const TPathPart name(file_name);
  file_.Init(JoinPath(directory, name));
  file_.Open('r');
  const bool valid = SkipSignature();
  if (valid) {
    ScTrace(ScTraceCategory::kConfiguration,
            "CNametableConfig::LoadNameTable Reading un-compressed ZELD file %s\n", name.c_str());
    ParseConfig(file_, *this);
  } else {
    ScTrace(ScTraceCategory::kConfiguration, "ERROR: Invalid config file %s\n", name.c_str());
  }
  file_.Close();
  return valid;
}

bool CNametableConfig::SkipSignature() {
  for (const char expected : kSignature) {
    if (file_.sbumpc() != expected) return false;
  }
  return true;
}

void CNametableConfig::DataItem(const char* key, const char* /*op*/, const char* value) {
  if (const context_t* const object = CurrentContext()) {
    if (const auto kind = LookupName(object->name, kObjects, {})) {
      IndexOf(*kind) = ParseIndex(object->argument);
    }
  }
  if (value == nullptr) return;

  const auto [kind, field] = LookupName(key, kKeys, {});
  switch (field) {
    case Field::kCount:
      table_->SetCount(kind, LeadingSigned(value));
      break;
    case Field::kName:
      manager_->AssignName(*table_, kind, IndexOf(kind), value);
      break;
    case Field::kLevels:
      table_->SetLevelMask(kind, IndexOf(kind), ParseLevelLetters(value));
      break;
    case Field::kPhysical:
      table_->SetMap(kind, IndexOf(kind), ToSrcDest(ParseIndex(value)));
      break;
    case Field::kNone:
      break;
  }
}

}  // namespace zor
