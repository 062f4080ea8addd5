// What a fuzz target is made of. Each derives from Fuzzer and is listed by a Registration; see
// "Fuzzing" in docs/architecture.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/pinned.h"

namespace zor::test {

using Strings = std::vector<std::string>;

// The fuzzer's bytes, taken from the front. Past their end everything reads as zero or empty.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}

  bool empty() const { return bytes_.empty(); }
  std::string Take(size_t size);
  std::string Rest() { return Take(bytes_.size()); }
  uint8_t Byte();
  uint16_t Be16();
  uint32_t Be32();

  template <typename Range>
  const auto& OneOf(const Range& choices) {
    return std::data(choices)[Byte() % std::size(choices)];
  }

  // Cuts the rest at the marks that Script writes. Unlike lengths, marks survive most mutations.
  std::vector<Input> Messages();

 private:
  std::string_view bytes_;
};

// An input of several messages.
std::string Script(const Strings& messages);
std::string Bytes(std::initializer_list<int> values);

class Fuzzer : Pinned {
 public:
  virtual ~Fuzzer() = default;
  virtual void Run(Input input) = 0;
};

// Reports a finding, and ends the program, unless `holds`.
void Require(bool holds, std::string_view otherwise);

struct Target {
  std::string_view name;
  size_t max_size = 1024;
  // For a fuzzer that carries state from input to input: after how many it is made anew. The
  // inputs since then are kept in a journal, which replays a finding.
  int lifetime = 0;
  Strings (*seeds)() = nullptr;  // Sound inputs to start from.
  Strings (*words)() = nullptr;  // What the mutator splices in; optional.
};

struct Registration {
  Target target;
  std::unique_ptr<Fuzzer> (*make)();
};
std::vector<Registration>& Registrations();

template <typename T>
bool Register(const Target& target) {
  Registrations().push_back({target, [] { return std::unique_ptr<Fuzzer>(new T); }});
  return true;
}

// What a page of docs/ has between backquotes, and in its code blocks of one language.
Strings DocumentedWords(const std::string& page);
Strings DocumentedExamples(const std::string& page, const std::string& language);

}  // namespace zor::test
