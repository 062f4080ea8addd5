// Reads "system00.zeld" into a CScConfig. A key goes to the record that was opened last, whatever
// the nesting; what the reader does not know it ignores.
#pragma once

#include <string_view>

#include "syscon/config/sc_config.h"
#include "zeld/semantics.h"

namespace zor {

class CScConfigParser final : public Semantics {
 public:
  // Resets the configuration and reads the file from `directory`. Returns true: a missing file
  // leaves the defaults, and a broken one what was read before the error.
  bool Init(std::string_view directory, CScConfig* pConfig);

  // Where the keys go.
  struct Cursor {
    CScConfig* config;
    int port;
    int device;
    int salvo;
    int salvo_index;
    int level;
    TCrosspoint crosspoint;  // Collected until its object ends.
  };

 private:
  void ObjectBegin() override;
  void ObjectEnd() override;
  void DataItem(const char* key, const char* op, const char* value) override;

  Cursor cursor_{};
};

}  // namespace zor
