// When each controller begins to accept takes. Its ports answer .E to every take until it has
// brought its routes into step at start-up, which it ends by printing `Startup sync completed` on
// its console: the watch looks for that line, as the simulator reads no firmware variable.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sim/rack.h"

namespace zor::sim {

class StartWatch : Pinned {
 public:
  explicit StartWatch(Rack& rack);

  // The names of the controllers that are on and have not accepted takes since they started.
  std::vector<std::string> Starting() const;
  // A line for each controller that has begun to accept takes since the last call.
  std::vector<std::string> TakeNews();

 private:
  struct Console {
    const Controller& controller;
    std::string line;  // What it has printed since its last line feed, up to a length.
    int started = -1;  // Its count of starts when it last printed the line.
    bool told = true;  // Whether TakeNews has given that.
    Time when{};
  };

  Rack& rack_;
  std::list<Console> consoles_;  // Each console's listener holds its entry.
};

}  // namespace zor::sim
