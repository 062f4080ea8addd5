// The system controller's console trace: one debug word, one bit for each category. Only
// kConfiguration is on at start-up.
#pragma once

#include <cstdint>

namespace zor {

enum class ScTraceCategory : uint8_t {
  kConfiguration,
  kTake,
  kUpdate,
  kVordaDumb,
  kVordaSlave,
  kPivo,
  kPivoClient,
  kVordaKpc,
};

const char* ScTraceName(ScTraceCategory category);
void SetScTrace(ScTraceCategory category, bool on);
bool IsScTraceOn(ScTraceCategory category);

// When the category is on, prints the text as one line, followed by a carriage return. The line
// feed is added where `format` does not end in one.
[[gnu::format(printf, 2, 3)]] void ScTrace(ScTraceCategory category, const char* format, ...);

// Announces a step of start-up or reconfiguration, whatever the debug word says.
void ScPrintStartup(const char* step);

}  // namespace zor
