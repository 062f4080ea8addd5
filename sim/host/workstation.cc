/*
 * Moves whole files in and out of memory and runs other programs, turning failures into
 * exceptions. ReadToEnd drains a descriptor for both uses, a file's and a tool's pipe. RunTool
 * must keep its order: start the tool, give up its own write end, read the output to the end, and
 * then collect the exit status.
 */
#include "sim/host/workstation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "base/text.h"
#include "sim/core/error.h"
#include "sim/core/file_descriptor.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

std::string ReadToEnd(int fd, const std::string& what) {
  std::string contents;
  char block[16384];
  // Zero ends the loop; an interrupted read gives -1 with EINTR, appends nothing and is tried
  // again.
  while (const ssize_t length = read(fd, block, sizeof block)) {
    if (length < 0 && errno != EINTR) throw SystemError("cannot read " + what);
    if (length > 0) contents.append(block, length);
  }
  return contents;
}

fs::path FindProgram(const std::string& name) {
  const char* const path = std::getenv("PATH");
  const std::string folders = std::string(path ? path : "/usr/bin") + ":/usr/sbin:/sbin";
  for (std::string_view rest = folders; !rest.empty();) {
    fs::path program = fs::path(TakeUntil(rest, ':')) / name;
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  throw Error("the program " + name + " is not installed");
}

// The pointers borrow the strings' storage, so `words` must outlive their use; the null at the end
// tells posix_spawn where to stop.
std::vector<char*> Pointers(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) throw SystemError("cannot read " + path.string());
  return ReadToEnd(file.get(), path.string());
}

void WriteWholeFile(const fs::path& path, std::string_view contents) {
  const FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  // A short write counts as a failure too. The file has been truncated by then, so its old
  // contents are lost.
  if (!file.valid() ||
      write(file.get(), contents.data(), contents.size()) != std::ssize(contents)) {
    throw SystemError("cannot write " + path.string());
  }
}

ToolResult RunTool(const std::vector<std::string>& command,
                   const std::vector<std::string>& environment) {
  const fs::path program = FindProgram(command.front());
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw SystemError("cannot run " + program.string());
  const FileDescriptor from_tool(ends[0]);
  pid_t child = 0;
  {
    // The block ends this descriptor's life before the reading starts: a pipe reports its end only
    // when no writer is left, and we would be one.
    const FileDescriptor to_us(ends[1]);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, to_us.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, to_us.get(), STDERR_FILENO);
    const int error = posix_spawn(&child, program.c_str(), &files, nullptr,
                                  Pointers(command).data(), Pointers(environment).data());
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns its error number, which is put in errno after the cleanup so that
    // nothing overwrites it.
    errno = error;
    if (error != 0) throw SystemError("cannot run " + program.string());
  }
  // Read before waiting: a tool that fills the pipe blocks until somebody reads, so waiting first
  // could hang both.
  ToolResult result{-1, ReadToEnd(from_tool.get(), "the output of " + program.string())};
  while (waitpid(child, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace zor::sim
