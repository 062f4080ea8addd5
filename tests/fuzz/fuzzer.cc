#include "tests/fuzz/fuzzer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/host/workstation.h"

namespace zor::test {
namespace {

constexpr std::string_view kMessageMark = "\xa5|\x5a";

Strings Enclosed(const std::string& page, const std::string& opening, const std::string& closing) {
  const std::string text = sim::ReadWholeFile(ZOR_DOCS "/" + page);
  Strings found;
  for (size_t start = 0; (start = text.find(opening, start)) != text.npos;) {
    start += opening.size();
    const size_t end = text.find(closing, start);
    if (end == text.npos) break;
    found.push_back(text.substr(start, end - start));
    start = end + closing.size();
  }
  return found;
}

}  // namespace

std::string Input::Take(size_t size) {
  std::string taken(bytes_.substr(0, size));
  bytes_.remove_prefix(taken.size());
  return taken;
}

uint8_t Input::Byte() { return static_cast<uint8_t>(Take(1)[0]); }

uint16_t Input::Be16() {
  const uint8_t high = Byte();
  return static_cast<uint16_t>(high << 8 | Byte());
}

uint32_t Input::Be32() {
  const uint32_t high = Be16();
  return high << 16 | Be16();
}

std::vector<Input> Input::Messages() {
  std::vector<Input> messages;
  while (!empty()) {
    const size_t size = std::min(bytes_.find(kMessageMark), bytes_.size());
    messages.emplace_back(bytes_.substr(0, size));
    Take(size + kMessageMark.size());
  }
  return messages;
}

std::string Script(const Strings& messages) {
  std::string script;
  for (const std::string& message : messages) script.append(message).append(kMessageMark);
  return script;
}

std::string Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

void Require(bool holds, std::string_view otherwise) {
  if (holds) return;
  std::fprintf(stderr, "FINDING: %s\n", std::string(otherwise).c_str());
  std::abort();
}

std::vector<Registration>& Registrations() {
  static std::vector<Registration> registrations;
  return registrations;
}

Strings DocumentedWords(const std::string& page) {
  constexpr size_t kLongestWord = 60;  // libFuzzer takes little more.
  Strings words = Enclosed(page, "`", "`");
  std::erase_if(words, [](const auto& word) { return word.empty() || word.size() > kLongestWord; });
  return words;
}

Strings DocumentedExamples(const std::string& page, const std::string& language) {
  return Enclosed(page, "```" + language + "\n", "```");
}

}  // namespace zor::test
