// The names of the "ftp" stream scheme: //[user[:password]@]a.b.c.d/[directory/]file
#pragma once

#include <optional>
#include <string_view>

#include "base/fixed_string.h"
#include "net/address.h"

namespace zor {

struct FtpUrl {
  in_addr host;
  FixedString<255> directory;
  FixedString<255> file;
  FixedString<15> user;
  FixedString<15> password;
};

// A missing user or password is the anonymous one, and a long one is cut. Nothing for a
// host that is no dotted quad, a directory or file that does not fit, or a line end.
std::optional<FtpUrl> ftp_parse_url(std::string_view text);

}  // namespace zor
