// How the menu's actions ask their questions. Every answer is a line that ends with CR, from the
// serial console or the telnet client. A prompt takes only so many characters; further ones are
// neither kept nor echoed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/fixed_string.h"

namespace zor {

// ---- Lines ----

enum class Echo {
  kPlain,
  kSecret,  // As asterisks, and not into the session log.
};

// Reads at most `buffer.size()` - 1 characters, terminates them and returns their count. Sets
// `*cut` to whether more were typed.
size_t menuGetLine(std::span<char> buffer, Echo echo = Echo::kPlain, bool* cut = nullptr);

inline constexpr size_t kLongestAnswer = 255;
inline constexpr size_t kAddressLength = 15;  // Of a dotted quad.

struct Answer {
  // Whether it can be acted on: what is left of a longer name or number is another one.
  bool usable() const { return !text.empty() && !cut; }
  // The text if usable, and otherwise an empty one.
  std::string_view whole() const { return cut ? std::string_view() : text.view(); }

  FixedString<kLongestAnswer> text;
  bool cut = false;
};

// Prints `prompt` and reads at most `length` characters.
Answer Ask(std::string_view prompt, size_t length, Echo echo = Echo::kPlain);

// ---- Numbers ----

// Removes the number at the start of `text`. Nothing if it has no digit or exceeds 32 bits.
std::optional<uint32_t> TakeNumber(std::string_view& text, unsigned base = 10);

// The number that a usable answer starts with.
std::optional<uint32_t> NumberOf(const Answer& answer, unsigned base = 10);

// The same, provided it lies in low..high; otherwise prints `complaint`.
std::optional<uint32_t> NumberIn(const Answer& answer, uint32_t low, uint32_t high,
                                 const char* complaint = "invalid");

// ---- Yes and no. Only the first character of the answer counts. ----

// Asks whether the user is sure, after `text` if there is one. True only for a lower-case "y".
bool menuConfirm(const char* text = nullptr);

// The answer to "Are you sure", for the entry that weighs it differently; 0 for an empty one.
char AskIfSure();

// Takes either case, and complains about anything but "y" and "n".
std::optional<bool> AskYesNo(std::string_view prompt);

// ---- Named values ----

struct ValueName {
  int value;
  const char* name;
};

// Lists the names and returns the index of the chosen one, or -1 after "Invalid Selection".
int menuPickList(std::span<const ValueName> table);

// Prints `heading` and the list, and returns the chosen value.
std::optional<int> PickValue(std::string_view heading, std::span<const ValueName> table);

// "unknown" for a value that the table lacks.
const char* valueName(std::span<const ValueName> table, int value);
void printValueName(std::span<const ValueName> table, int value, bool newline);

}  // namespace zor
