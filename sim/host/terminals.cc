/*
 * Connects simulated serial ports to pseudo-terminals, to the console logs and to the simulator's
 * own terminal. Output from a port is only collected when it arrives; the Poll methods write it
 * out and fetch input, without waiting. PseudoTerminals keeps one Line per connector, whose
 * address its listener holds, and AttachedConsole borrows the user's terminal and gives it back
 * when destroyed.
 */
#include "sim/host/terminals.h"

#include <fcntl.h>
#include <poll.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

// Each name serves both to look up the port and as the file name of its link.
constexpr std::array kConnectors = {"console", "S1", "S2", "S3", "S4",
                                    "S5",      "V1", "V2", "V3", "V4"};
// A sender faster than the line is held back by the terminal's own buffer.
constexpr size_t kMostInputQueued = 4096;
constexpr size_t kMostOutputQueued = 1 << 20;

// The limit is tested before reading, so a backlog of 4095 can still grow by 1024. What is not
// read stays in the terminal, and a read that finds nothing or fails is ignored.
void ReadInto(SerialPort& port, int fd) {
  if (port.backlog() >= kMostInputQueued) return;
  std::array<uint8_t, 1024> buffer;
  const ssize_t count = read(fd, buffer.data(), buffer.size());
  if (count > 0) port.Send(std::span(buffer).first(count));
}

// Returns how much was taken, with a failure counted as 0, so that the caller keeps the rest for
// later.
size_t WriteSome(int fd, std::string_view text) {
  return text.empty() ? 0 : std::max<ssize_t>(write(fd, text.data(), text.size()), 0);
}

}  // namespace

PseudoTerminals::PseudoTerminals(Rack& rack) {
  for (const auto& controller : rack.controllers()) {
    const std::filesystem::path folder = rack.state().root() / controller->name();
    for (const std::string connector : kConnectors) {
      Add(controller->serial(connector), folder / connector);
      if (connector != "console") continue;
      const std::filesystem::path log = folder / "console.log";
      // The back of the list is the line that Add has just made.
      lines_.back().log =
          FileDescriptor(open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
      if (!lines_.back().log.valid()) throw SystemError("cannot write " + log.string());
    }
  }
}

PseudoTerminals::~PseudoTerminals() {
  // Gives output still waiting a last chance to reach the logs and terminals.
  Poll();
  for (const Line& line : lines_) unlink(line.link.c_str());
}

void PseudoTerminals::Add(SerialPort& port, const std::filesystem::path& link) {
  FileDescriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master.valid() || unlockpt(master.get()) != 0) throw SystemError("cannot make a terminal");
  const char* const device = ptsname(master.get());

  // Opening and closing it once also makes the master report a hang-up until the next user comes.
  const FileDescriptor slave(open(device, O_RDWR | O_NOCTTY | O_CLOEXEC));
  // In the default mode the terminal would echo the port's output back to it as input, and hold
  // output from its user until a line feed.
  termios mode{};
  tcgetattr(slave.get(), &mode);
  cfmakeraw(&mode);
  tcsetattr(slave.get(), TCSANOW, &mode);

  // A link left by an earlier run would make create_symlink fail.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(device, link);
  Line& line = lines_.emplace_back(Line{port, link, std::move(master), {}, {}});
  port.OnOutput([&line](ByteSpan bytes) { line.output += AsText(bytes); });
}

void PseudoTerminals::Poll() {
  std::vector<pollfd> watched;
  watched.reserve(lines_.size());
  for (const Line& line : lines_) watched.push_back({line.master.get(), POLLIN, 0});
  poll(watched.data(), watched.size(), 0);

  auto state = watched.begin();
  // Walks the lines in the order in which `watched` was filled, so that each meets its own result.
  for (Line& line : lines_) {
    const int events = state++->revents;
    if (events & POLLIN) ReadInto(line.port, line.master.get());
    if (line.log.valid())
      WriteSome(line.log.get(), std::string_view(line.output).substr(line.logged));
    // The log has been written by now, so what is dropped here is lost only to the terminal.
    const bool unheard = (events & POLLHUP) || line.output.size() > kMostOutputQueued;
    line.output.erase(0, unheard ? line.output.size() : WriteSome(line.master.get(), line.output));
    // What remains is in the log already. If the terminal takes 60 of 100 bytes, 40 stay with
    // `logged` at 40, and the next Poll logs only what was added behind them.
    line.logged = line.output.size();
  }
}

AttachedConsole::AttachedConsole(SerialPort& port) : port_(port) {
  port_.OnOutput([](ByteSpan bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); });
  termios mode{};
  // A background job that touched the terminal would be stopped.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &mode) != 0) return;
  // Also marks that input is attached: without it Poll reads no keys and the destructor restores
  // nothing.
  saved_mode_ = mode;
  // Keys go through unchanged, except that Ctrl-C still ends the simulator.
  mode.c_iflag &= ~(ICRNL | IXON);
  mode.c_lflag &= ~(ICANON | ECHO);
  // A read with no key waiting then returns 0 at once, so Poll does not block.
  mode.c_cc[VMIN] = mode.c_cc[VTIME] = 0;
  // Ctrl-Z reaches the console as a key instead of suspending the simulator.
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

AttachedConsole::~AttachedConsole() {
  if (saved_mode_) tcsetattr(STDIN_FILENO, TCSANOW, &*saved_mode_);
}

void AttachedConsole::Poll() {
  std::fflush(stdout);
  if (saved_mode_) ReadInto(port_, STDIN_FILENO);
}

}  // namespace zor::sim
