// The text of an FTP control connection, which server and client read alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/fixed_string.h"
#include "net/address.h"

namespace zor {

inline constexpr uint16_t kFtpPort = 21;

// Collects lines that end in CR LF, of at most `Capacity` bytes with that ending.
template <size_t Capacity>
class FtpLineReader {
 public:
  struct Line {
    std::string_view text;  // Without the ending; valid until the next call.
    bool too_long;          // `text` is then only its beginning.
  };

  // Returns the line that `c` completes.
  std::optional<Line> Feed(char c) {
    if (std::exchange(complete_, false)) line_.clear();
    const bool stored = line_.Append(c);
    complete_ = std::exchange(previous_, c) == '\r' && c == '\n';
    if (!complete_) return std::nullopt;
    return Line{{line_.c_str(), line_.size() - 2}, !stored};
  }

 private:
  FixedString<Capacity> line_;
  char previous_ = '\0';
  bool complete_ = false;
};

// Reads "h1,h2,h3,h4,p1,p2", as PORT and the answer to PASV have it. An empty number
// counts 0, and what follows the sixth is ignored.
std::optional<sockaddr> ParseFtpAddress(std::string_view text);

}  // namespace zor
