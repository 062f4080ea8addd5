/*
 * Watches the controllers' consoles for the line that ends a start-up and turns it into news for
 * the user. The listeners set up in the constructor gather output into lines and note the count of
 * starts and the simulated time; Starting and TakeNews only consult those notes.
 */
#include "sim/host/start_watch.h"

#include <cstdio>

namespace zor::sim {
namespace {

constexpr std::string_view kStartedLine = "Startup sync completed";

}  // namespace

StartWatch::StartWatch(Rack& rack) : rack_(rack) {
  for (const auto& controller : rack.controllers()) {
    Console& console = consoles_.emplace_back(Console{*controller, {}});
    controller->serial("console").OnOutput([this, &console](ByteSpan bytes) {
      for (const uint8_t byte : bytes) {
        if (byte != '\n') {
          // Keeps at most 23 characters, the 22 of the text and a carriage return. The rest of a
          // longer line is dropped, so output without line feeds cannot pile up.
          if (console.line.size() <= kStartedLine.size()) console.line += static_cast<char>(byte);
          continue;
        }
        if (console.line.ends_with('\r')) console.line.pop_back();
        if (console.line == kStartedLine) {
          console.started = console.controller.starts();
          console.told = false;
          console.when = rack_.scheduler().now();
        }
        console.line.clear();
      }
    });
  }
}

std::vector<std::string> StartWatch::Starting() const {
  std::vector<std::string> names;
  for (const Console& console : consoles_) {
    const Controller& controller = console.controller;
    // Another start changes the count, so the controller is listed again without anything being
    // reset.
    if (controller.powered() && console.started != controller.starts()) {
      names.push_back(controller.name());
    }
  }
  return names;
}

std::vector<std::string> StartWatch::TakeNews() {
  std::vector<std::string> news;
  for (Console& console : consoles_) {
    if (console.told) continue;
    console.told = true;
    char when[32];
    std::snprintf(when, sizeof when, "%.1f", std::chrono::duration<double>(console.when).count());
    news.push_back("the " + console.controller.name() + " controller accepts takes from " + when +
                   " simulated seconds on");
  }
  return news;
}

}  // namespace zor::sim
