#pragma once

#include <memory>
#include <vector>

#include "sim/board/controller.h"
#include "sim/core/commands.h"
#include "sim/rack_options.h"

namespace zor::sim {

// Everything that is simulated: the controllers, and the frame and wires around them.
class Rack : Pinned {
 public:
  // Builds the rack and switches it on; nothing runs until the scheduler does. Throws Error.
  explicit Rack(RackOptions options);
  ~Rack();

  const RackOptions& options() const { return options_; }
  StateFolder& state() { return state_; }
  Scheduler& scheduler() { return scheduler_; }
  CommandTable& commands() { return commands_; }

  const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
  Controller& top() const { return *controllers_.at(0); }
  Controller& bottom() const { return *controllers_.at(1); }
  // Takes the argument "top" or "bottom" of a command; the top one if there is no argument left.
  Controller& ChooseController(Arguments& arguments) const;

  // The devices that belong to no one controller. They outlive the controllers.
  DeviceSet& devices() { return devices_; }
  template <typename T>
  T& device(size_t index = 0) const {
    return devices_.Get<T>(index);
  }

 private:
  void AddController(Position position);
  void AddCommands();
  std::string Status() const;

  RackOptions options_;
  StateFolder state_;
  Scheduler scheduler_;
  CommandTable commands_;
  DeviceSet devices_;
  std::vector<std::unique_ptr<Controller>> controllers_;
};

}  // namespace zor::sim
