// Serial ports as the workstation sees them.
#pragma once

#include <termios.h>

#include <filesystem>
#include <list>
#include <optional>
#include <string>

#include "sim/core/file_descriptor.h"
#include "sim/rack.h"

namespace zor::sim {

// Gives each connector a raw pseudo-terminal, linked into its controller's folder, and appends
// each console to console.log. Output is dropped while nobody has the terminal open, as on a wire.
class PseudoTerminals : Pinned {
 public:
  explicit PseudoTerminals(Rack& rack);
  ~PseudoTerminals();

  // Moves what is waiting, both ways. Never waits.
  void Poll();

 private:
  struct Line {
    SerialPort& port;
    std::filesystem::path link;
    FileDescriptor master;
    FileDescriptor log;
    std::string output;
    size_t logged = 0;
  };

  void Add(SerialPort& port, const std::filesystem::path& link);

  std::list<Line> lines_;
};

// Shows a console on standard output and, if standard input is a terminal, types its keys there.
class AttachedConsole : Pinned {
 public:
  explicit AttachedConsole(SerialPort& port);
  ~AttachedConsole();

  void Poll();

 private:
  SerialPort& port_;
  std::optional<termios> saved_mode_;
};

}  // namespace zor::sim
