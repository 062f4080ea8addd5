/*
 * Sets up a rack on a temporary state folder and runs it in steps until a condition holds.
 * Terminals collect serial output as it arrives and wait for text by way of RunUntil.
 */
#include "tests/support/rig.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "sim/core/error.h"

namespace zor::test {
namespace {

void EchoConsole(sim::Controller& controller) {
  controller.serial("console").OnOutput(
      [&controller, line = std::string()](ByteSpan bytes) mutable {
        for (const char c : AsText(bytes)) {
          if (c != '\r') line += c;
          if (c != '\n') continue;
          std::fprintf(stderr, "%9.4f %-6s| %s",
                       std::chrono::duration<double>(controller.scheduler().now()).count(),
                       controller.name().c_str(), line.c_str());
          line.clear();
        }
      });
}

}  // namespace

size_t CountOf(std::string_view text, std::string_view part) {
  size_t count = 0;
  // Matches do not overlap: "aa" is found twice in "aaaa". The part must not be empty, as the
  // search advances by its length.
  for (size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; at += part.size()) {
    ++count;
  }
  return count;
}

TemporaryFolder::TemporaryFolder() {
  std::string name = std::filesystem::temp_directory_path() / "zor-XXXXXX";
  // mkdtemp writes the final name over the X's in place.
  if (mkdtemp(name.data()) == nullptr) throw sim::SystemError("cannot create " + name);
  path_ = name;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // With an error code, a failed removal does not throw from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

Terminal::Terminal(Rig& rig, sim::SerialPort& port) : rig_(rig), port_(port) {
  port_.OnOutput([this](ByteSpan bytes) { text_ += AsText(bytes); });
}

bool Terminal::WaitFor(std::string_view text, Time limit) {
  size_t from = read_;
  return rig_.RunUntil(
      [&] {
        const size_t at = text_.find(text, from);
        if (at != std::string::npos) read_ = at + text.size();
        // Later searches skip what was already searched but keep text.size() characters, so a
        // match split between two arrivals is still found. On a timeout read_ stays put, and Read
        // still returns that output.
        if (text_.size() > from + text.size()) from = text_.size() - text.size();
        return at != std::string::npos;
      },
      limit);
}

std::string Terminal::Read() { return text_.substr(std::exchange(read_, text_.size())); }

Rig::Rig(sim::RackOptions options) {
  // Replaces whatever state folder the caller has set.
  options.state = folder_.path();
  rack_ = std::make_unique<sim::Rack>(std::move(options));
  for (const auto& controller : rack_->controllers()) {
    console(controller->position());
    if (std::getenv("ZOR_CONSOLE") != nullptr) EchoConsole(*controller);
  }
}

Rig::~Rig() = default;

bool Rig::RunUntil(const std::function<bool()>& condition, Time limit, Time step) {
  const Time end = now() + limit;
  // The condition is tested before the time, so one that already holds succeeds even with a limit
  // of zero.
  while (!condition()) {
    if (now() >= end) return false;
    RunFor(step);
  }
  return true;
}

Terminal& Rig::serial(const std::string& port, Position position) {
  sim::Controller& controller = position == Position::kTop ? top() : bottom();
  // A second call for the same port returns the existing Terminal, with its collected text and
  // reading position.
  return terminals_.try_emplace({position, port}, *this, controller.serial(port)).first->second;
}

}  // namespace zor::test
