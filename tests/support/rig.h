// A whole rack in the test's own process, in virtual time and in a state folder of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sim/rack.h"

namespace zor::test {

using namespace std::chrono_literals;
using sim::Position;
using sim::Time;

class Rig;

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
size_t CountOf(std::string_view text, std::string_view part);

// A folder that is removed with everything in it.
class TemporaryFolder : Pinned {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A terminal on a serial port.
class Terminal : Pinned {
 public:
  Terminal(Rig& rig, sim::SerialPort& port);

  void Send(std::string_view text) { port_.Send(AsBytes(text)); }

  // Runs the rack until `text` appears in what has not been read yet, and reads up to its end.
  [[nodiscard]] bool WaitFor(std::string_view text, Time limit = 60s);
  // Returns everything that has not been read yet.
  std::string Read();
  // All that ever arrived.
  const std::string& text() const { return text_; }

 private:
  Rig& rig_;
  sim::SerialPort& port_;
  std::string text_;
  size_t read_ = 0;
};

// Set ZOR_CONSOLE=1 to watch the consoles while a test runs.
class Rig : Pinned {
 public:
  // The rack is switched on, but no time has passed. `options.state` is replaced.
  explicit Rig(sim::RackOptions options = {});
  ~Rig();

  sim::Rack& rack() { return *rack_; }
  sim::Controller& top() { return rack_->top(); }
  sim::Controller& bottom() { return rack_->bottom(); }
  sim::Scheduler& scheduler() { return rack_->scheduler(); }
  Time now() { return scheduler().now(); }

  void RunFor(Time duration) { scheduler().RunFor(duration); }
  // Tests `condition` after every `step`. Returns false if it still fails after `limit`.
  [[nodiscard]] bool RunUntil(const std::function<bool()>& condition, Time limit = 60s,
                              Time step = 1ms);

  // Runs a control command, as `./zor ctl` does, and returns its answer.
  std::string Control(std::string_view command) { return rack_->commands().Execute(command); }

  // The terminal on a port ("S1", "V2", ...), which records from its first use; on the console,
  // from the start.
  Terminal& serial(const std::string& port, Position position = Position::kTop);
  Terminal& console(Position position = Position::kTop) { return serial("console", position); }

 private:
  TemporaryFolder folder_;
  std::map<std::pair<Position, std::string>, Terminal> terminals_;
  std::unique_ptr<sim::Rack> rack_;
};

// Options for a rack with the top controller alone.
inline sim::RackOptions OneController() {
  sim::RackOptions options;
  options.controllers = 1;
  return options;
}

}  // namespace zor::test
