// Whatever an operator may type at the menu of a running router, short of "Stop" and "Reboot".

#include <utility>

#include "base/text.h"
#include "tests/fuzz/watched_rig.h"

namespace zor::test {
namespace {

class MenuFuzzer : public RackFuzzer {
 public:
  MenuFuzzer() : RackFuzzer(SmallSystem("")) {}

  void Run(Input input) override {
    // The first lines end what the last input left open, and lead back to the main menu.
    const std::string text = "x\nx\nx\nx\nx\nx\n" + input.Rest();
    for (std::string_view rest = text; !rest.empty();) Type(std::string(TakeUntil(rest, '\n')));
    rig.Require();
  }

 private:
  void Type(std::string line) {
    // With these gone, a line cannot be edited into the number of "Stop" or "Reboot" either.
    std::erase_if(line, [](char c) { return c < ' ' || c > '~'; });
    if (line.starts_with("32") || line.starts_with("33")) return;
    rig.console().Send(line + "\r");
    // Until the answer has been printed, but not for a test that runs on.
    const std::string& shown = rig.console().text();
    size_t seen = 0;
    const auto quiet = [&] { return std::exchange(seen, shown.size()) == shown.size(); };
    std::ignore = rig.RunUntil(quiet, 1s, 20ms);
  }
};

Strings Seeds() {
  Strings seeds;
  for (int menu = 1; menu <= 6; ++menu) {
    for (int entry = 1; entry <= (menu == 6 ? 31 : 16); ++entry) {
      std::string& seed =
          seeds.emplace_back(std::to_string(menu) + "\n" + std::to_string(entry) + "\n");
      for (int item = 1; item <= 6; ++item) seed += std::to_string(item) + "\n1\n";
    }
  }
  return seeds;
}

Strings Words() {
  return {"\ny\n", "\ns\n", "\nx\n", "\n0\n", "\n-1\n", "\n9999\n", "\n1745\n", "\n10.20.0.9\n"};
}

const bool kRegistered = Register<MenuFuzzer>({"menu", 120, 300, Seeds, Words});

}  // namespace
}  // namespace zor::test
