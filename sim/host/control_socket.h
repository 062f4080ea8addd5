// The control socket: one command a connection, as one line, answered in text.
#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <string>

#include "base/pinned.h"
#include "sim/core/commands.h"
#include "sim/core/file_descriptor.h"

namespace zor::sim {

class ControlSocket : Pinned {
 public:
  // Listens on "control" in the state folder, which the caller holds. Throws Error.
  ControlSocket(const std::filesystem::path& state, const CommandTable& commands);
  ~ControlSocket();

  // Carries out the commands that have arrived whole. A slow client holds nobody up.
  void Poll();

 private:
  struct Client {
    FileDescriptor socket;
    std::chrono::steady_clock::time_point deadline;
    std::string line;
  };

  // Returns true when the client is finished with.
  bool Serve(Client& client);

  std::filesystem::path path_;
  const CommandTable& commands_;
  FileDescriptor listener_;
  std::list<Client> clients_;
};

// Sends `command` to the rack that runs in `state`, and returns its answer. Throws Error.
std::string SendCommand(const std::filesystem::path& state, const std::string& command);

}  // namespace zor::sim
