// Reads a name file ("#####", then ZELD text) into a CNameTable.
#pragma once

#include <string_view>

#include "syscon/config/name_keys.h"
#include "syscon/config/name_table.h"
#include "syscon/config/name_table_manager.h"
#include "zeld/file_buf.h"
#include "zeld/semantics.h"

namespace zor {

class CNametableConfig final : public Semantics {
 public:
  // Empties `table` and loads the file into it, with its names in the stores of `manager`.
  void Init(std::string_view directory, std::string_view file_name, CNameTable* table,
            CNameTableManager* manager);

  // Adds to the table given to Init. False when the file is missing or lacks its five "#"; a
  // syntax error keeps what was read before it.
  bool LoadNameTable(std::string_view directory, std::string_view file_name);

 private:
  void DataItem(const char* key, const char* op, const char* value) override;

  CNameKeys keys_;
  EFileBuf file_;
};

}  // namespace zor
