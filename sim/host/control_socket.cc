/*
 * Serves text commands over a Unix stream socket in the state folder, and holds the client side
 * that sends one. The constructor binds and listens; each Poll accepts at most one waiting
 * connection, then gives every client in the list a turn through Serve. Serve gathers bytes until
 * a line is whole, runs it through the command table, answers and has the client dropped.
 * SendCommand sends its line and reads until the stream ends.
 */
#include "sim/host/control_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>

#include "base/text.h"
#include "sim/core/error.h"

namespace zor::sim {
namespace {

constexpr char kSocketName[] = "control";
constexpr size_t kLongestLine = 4096;
constexpr std::chrono::seconds kPatience{10};

// Calls bind or connect. The socket is named through a descriptor of its folder, because the
// folder's own path may be longer than a socket address can be.
bool Reach(int (*operation)(int, const sockaddr*, socklen_t), const FileDescriptor& socket,
           const std::filesystem::path& state) {
  // The descriptor must stay open until the operation returns, as the /proc/self/fd name resolves
  // through it.
  const FileDescriptor folder(open(state.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  CopyText(address.sun_path, "/proc/self/fd/" + std::to_string(folder.get()) + "/" + kSocketName);
  return operation(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Appends what has arrived. Returns false at the end of the stream.
bool Receive(const FileDescriptor& socket, std::string& text) {
  std::array<char, 4096> buffer;
  const ssize_t count = recv(socket.get(), buffer.data(), buffer.size(), 0);
  if (count > 0) text.append(buffer.data(), count);
  // On a non-blocking socket EAGAIN only means that nothing has arrived yet, so the stream counts
  // as open.
  return count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR));
}

void SendLine(const FileDescriptor& socket, std::string line) {
  line += '\n';
  // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE, which by default ends the
  // process.
  send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL);
}

}  // namespace

ControlSocket::ControlSocket(const std::filesystem::path& state, const CommandTable& commands)
    : path_(state / kSocketName),
      commands_(commands),
      listener_(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  // bind fails with EADDRINUSE if the name exists, as it does after a run that ended without its
  // destructor.
  unlink(path_.c_str());
  if (!Reach(bind, listener_, state) || listen(listener_.get(), SOMAXCONN) != 0) {
    throw SystemError("cannot listen on " + path_.string());
  }
}

ControlSocket::~ControlSocket() { unlink(path_.c_str()); }

void ControlSocket::Poll() {
  FileDescriptor socket(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (socket.valid()) {
    clients_.push_back({std::move(socket), std::chrono::steady_clock::now() + kPatience, {}});
  }
  clients_.remove_if([this](Client& client) { return Serve(client); });
}

bool ControlSocket::Serve(Client& client) {
  const bool open = Receive(client.socket, client.line);
  const size_t end = client.line.find('\n');
  // A whole line wins over the length and time limits below. A stream that ends without a newline
  // runs what it holds, since substr then takes everything.
  if (end != std::string::npos || !open) {
    SendLine(client.socket, commands_.Execute(client.line.substr(0, end)));
    return true;
  }
  if (client.line.size() <= kLongestLine && std::chrono::steady_clock::now() < client.deadline) {
    return false;
  }
  SendLine(client.socket, "error: a command is one short line");
  return true;
}

std::string SendCommand(const std::filesystem::path& state, const std::string& command) {
  const FileDescriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!Reach(connect, connection, state)) throw Error("no rack is running in " + state.string());
  SendLine(connection, command);
  std::string answer;
  while (Receive(connection, answer)) {
  }
  if (answer.empty()) throw Error("the rack stopped without an answer");
  return answer;
}

}  // namespace zor::sim
