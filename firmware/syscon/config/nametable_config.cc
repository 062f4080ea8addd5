/*
 * Loads a plain name file into a name table: the parser calls DataItem for each key, which hands
 * it to CNameKeys.
 */
#include "syscon/config/nametable_config.h"

#include "kernel/console.h"
#include "syscon/config/config_file.h"
#include "syscon/platform/sc_trace.h"

namespace zor {

void CNametableConfig::Init(std::string_view directory, std::string_view file_name,
                            CNameTable* table, CNameTableManager* manager) {
  // Empties the table first, so a file that fails to load leaves it without names.
  keys_.Init(table, manager);
  puts("CNametableConfig::Init");
  LoadNameTable(directory, file_name);
}

bool CNametableConfig::LoadNameTable(std::string_view directory, std::string_view file_name) {
  const TPathPart name(file_name);
  file_.Init(JoinPath(directory, name));
  file_.Open('r');
  // Also the test for a file that did not open, as the result of Open is not looked at.
  const bool valid = SkipSignature(file_);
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

void CNametableConfig::DataItem(const char* key, const char* /*op*/, const char* value) {
  // Objects are not followed as they open, so each item selects its enclosing object before it is
  // stored.
  if (const context_t* const object = CurrentContext()) keys_.Select(*object);
  keys_.Store(key, value);
}

}  // namespace zor
