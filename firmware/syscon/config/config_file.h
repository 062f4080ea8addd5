// What the system controller's configuration readers share: paths, and the forms of their values.
#pragma once

#include <string_view>

#include "base/fixed_string.h"
#include "syscon/types.h"
#include "zeld/semantics.h"
#include "zeld/stream_buf.h"

namespace zor {

// A directory, which ends in its separator, or a file name.
using TPathPart = FixedString<255>;
using TPath = FixedString<2 * TPathPart::capacity()>;

TPath JoinPath(std::string_view directory, std::string_view file_name);

// Takes the "#####" that name files and plain panel files start with. False when it is missing.
bool SkipSignature(EStreamBuf& stream);

// Parses the rest of `stream` into `reader`. False after a syntax error, which the parser reports.
bool ParseConfig(EStreamBuf& stream, Semantics& reader);
// The same for a whole file; also false when it cannot be opened. Takes some 42 KB of stack.
bool ParseConfigFile(std::string_view path, Semantics& reader);

// "VAB" is levels 0, 1 and 2. Letters from P on name no level; any other character ends the list.
TLevel ParseLevelLetters(std::string_view text);

// The 0-based form of a 1-based decimal number; -1 for what is below 1, or no number.
int ParseIndex(std::string_view text);

// kInvalidSrcDest for a number that a TSrcDest cannot hold.
TSrcDest ToSrcDest(int number);

}  // namespace zor
