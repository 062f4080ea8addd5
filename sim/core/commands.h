// The commands with which people and tests work the hardware of a rack.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zor::sim {

// The words after a command's name, taken in order. Each getter throws Error for a word that is
// missing or does not fit.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}

  bool empty() const { return next_ == words_.size(); }
  std::string Word();
  int Integer(int low, int high);
  double Real(double low, double high);
  // The index of the word among `choices`.
  size_t Choice(std::initializer_list<std::string_view> choices);

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

class CommandTable {
 public:
  // Takes all its arguments before it changes anything, and refuses by throwing Error. Returns its
  // answer, without the last line end; an empty one is given as "ok".
  using Handler = std::function<std::string(Arguments&)>;

  // `usage` is the name and one word for each argument, optional ones in brackets:
  // "fan N stop|run [top|bottom]". A line with another number of words is refused.
  void Add(std::string usage, std::string help, Handler handler);

  // Returns the answer, without the last line end. A refusal starts with "error:".
  std::string Execute(std::string_view line) const;
  std::string Help() const;

 private:
  struct Command {
    std::string usage;
    std::string help;
    Handler handler;
  };
  std::vector<Command> commands_;
};

}  // namespace zor::sim
