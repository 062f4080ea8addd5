#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zor::sim {

// Something that the user can put right: a bad option or command, an unusable file, a port that is
// taken. It is shown as one line.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An Error that ends with the text of errno.
inline Error SystemError(const std::string& what) {
  return Error(what + ": " + std::strerror(errno));
}

}  // namespace zor::sim
