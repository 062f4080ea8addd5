/*
 * Turns a text line into a handler call and its answer. Execute splits the line into words, takes
 * the first command whose usage starts with the same name, checks the word count against that
 * usage, and passes the remaining words on as Arguments. The getters consume these in order and
 * throw Error, which Execute turns into an "error:" answer.
 */
#include "sim/core/commands.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

std::vector<std::string> Split(std::string_view line) {
  std::istringstream stream{std::string(line)};
  // Splits at white space, so repeated blanks give no empty words and a blank line gives an empty
  // vector.
  return {std::istream_iterator<std::string>(stream), {}};
}

template <typename T>
T ToNumber(const std::string& word, T low, T high) {
  T value{};
  const char* const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  // The whole word must be used up, so "12x" fails although from_chars reads 12 from it. The range
  // test is written as a negated "inside", which also refuses a NaN.
  if (error != std::errc() || stop != end || !(value >= low && value <= high)) {
    std::ostringstream message;
    message << "'" << word << "' is not a number from " << low << " to " << high;
    throw Error(message.str());
  }
  return value;
}

}  // namespace

std::string Arguments::Word() {
  if (empty()) throw Error("an argument is missing");
  return words_[next_++];
}

int Arguments::Integer(int low, int high) { return ToNumber(Word(), low, high); }
double Arguments::Real(double low, double high) { return ToNumber(Word(), low, high); }

size_t Arguments::Choice(std::initializer_list<std::string_view> choices) {
  const std::string word = Word();
  const auto* const found = std::ranges::find(choices, word);
  if (found != choices.end()) return found - choices.begin();
  std::string all;
  for (const std::string_view choice : choices) all.append(all.empty() ? "" : "|").append(choice);
  throw Error("'" + word + "' is not one of " + all);
}

void CommandTable::Add(std::string usage, std::string help, Handler handler) {
  commands_.push_back({std::move(usage), std::move(help), std::move(handler)});
}

std::string CommandTable::Execute(std::string_view line) const {
  const std::vector<std::string> words = Split(line);
  if (words.empty()) return "error: no command; try 'help'";
  for (const Command& command : commands_) {
    const std::vector<std::string> form = Split(command.usage);
    if (form[0] != words[0]) continue;
    // The name counts on both sides. "fan N stop|run [top|bottom]" has four words, three of them
    // required, so lines of three or four words pass.
    const size_t required =
        std::ranges::count_if(form, [](const std::string& word) { return word[0] != '['; });
    if (words.size() < required || words.size() > form.size()) {
      return "error: usage: " + command.usage;
    }
    try {
      Arguments arguments({words.begin() + 1, words.end()});
      const std::string answer = command.handler(arguments);
      return answer.empty() ? "ok" : answer;
    } catch (const Error& error) {
      // Exceptions of other types pass through to the caller.
      return std::string("error: ") + error.what();
    }
  }
  return "error: unknown command '" + words[0] + "'; try 'help'";
}

std::string CommandTable::Help() const {
  constexpr size_t kHelpColumn = 40;
  std::string text;
  for (const Command& command : commands_) {
    std::string usage = command.usage + "  ";
    // The max keeps a long usage from being cut off; its two trailing blanks still separate it
    // from the help.
    usage.resize(std::max(usage.size(), kHelpColumn), ' ');
    text += (text.empty() ? "" : "\n") + usage + command.help;
  }
  return text;
}

}  // namespace zor::sim
