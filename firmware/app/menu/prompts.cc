#include "app/menu/prompts.h"

#include <algorithm>
#include <array>

#include "base/assert.h"
#include "base/text.h"
#include "board/console_device.h"
#include "kernel/console.h"
#include "kernel/timer.h"

namespace zor {
namespace {

constexpr std::chrono::milliseconds kKeyPollInterval{5};

char NextKey() {
  while (!condev_kbhit()) kthread_sleep_for(kKeyPollInterval);
  return static_cast<char>(condev_getc());
}

// cnputc goes past the session log, which so learns not even the length of a secret.
void Show(std::string_view text, Echo echo) {
  if (echo == Echo::kPlain) return cnwrite(text);
  for (const char c : text) cnputc(static_cast<uint8_t>(c));
}

char AskLetter(std::string_view prompt) { return Ask(prompt, 1).text[0]; }

}  // namespace

size_t menuGetLine(std::span<char> buffer, Echo echo, bool* cut) {
  size_t length = 0;
  bool overflowed = false;
  for (char key; (key = NextKey()) != '\r';) {
    if (key == '\b' && length > 0) {
      --length;
      overflowed = false;  // The user is correcting what the screen shows.
      Show("\b \b", echo);
    } else if (IsPrintable(key) && length + 1 < buffer.size()) {
      buffer[length++] = key;
      Show(echo == Echo::kSecret ? "*" : std::string_view(&key, 1), echo);
    } else if (IsPrintable(key)) {
      overflowed = true;
    }
  }
  putchar('\n');
  buffer[length] = '\0';
  if (cut != nullptr) *cut = overflowed;
  return length;
}

Answer Ask(std::string_view prompt, size_t length, Echo echo) {
  ZOR_ASSERT(length <= kLongestAnswer);
  cnwrite(prompt);
  std::array<char, kLongestAnswer + 1> line;
  Answer answer;
  menuGetLine(std::span(line).first(length + 1), echo, &answer.cut);
  answer.text = line.data();
  return answer;
}

std::optional<uint32_t> TakeNumber(std::string_view& text, unsigned base) {
  const std::string_view before = text;
  TakeUnsigned(text, base);
  return ParseUnsigned(Trim(before.substr(0, before.size() - text.size())), base);
}

std::optional<uint32_t> NumberOf(const Answer& answer, unsigned base) {
  std::string_view text = answer.whole();
  return TakeNumber(text, base);
}

std::optional<uint32_t> NumberIn(const Answer& answer, uint32_t low, uint32_t high,
                                 const char* complaint) {
  const std::optional<uint32_t> number = NumberOf(answer);
  if (number && *number >= low && *number <= high) return number;
  puts(complaint);
  return std::nullopt;
}

char AskIfSure() { return AskLetter("Are you sure (y/n)? > "); }

bool menuConfirm(const char* text) {
  if (text == nullptr) return AskIfSure() == 'y';
  cnwrite(text);
  return AskLetter(", are you sure (y/n)? > ") == 'y';
}

std::optional<bool> AskYesNo(std::string_view prompt) {
  const char letter = ToLower(AskLetter(prompt));
  if (letter == 'y' || letter == 'n') return letter == 'y';
  puts("Invalid entry, must be y/n");
  return std::nullopt;
}

int menuPickList(std::span<const ValueName> table) {
  int count = 0;
  for (const ValueName& entry : table) printf("%d. %s\n", ++count, entry.name);
  const auto position =
      NumberIn(Ask(Format<16>("(1-%d) > ", count), 2), 1, count, "Invalid Selection");
  return static_cast<int>(position.value_or(0)) - 1;
}

std::optional<int> PickValue(std::string_view heading, std::span<const ValueName> table) {
  puts(heading);
  const int index = menuPickList(table);
  if (index < 0) return std::nullopt;
  return table[index].value;
}

const char* valueName(std::span<const ValueName> table, int value) {
  const auto entry = std::ranges::find(table, value, &ValueName::value);
  return entry != table.end() ? entry->name : "unknown";
}

void printValueName(std::span<const ValueName> table, int value, bool newline) {
  printf("%s%s", valueName(table, value), newline ? "\n" : "");
}

}  // namespace zor
