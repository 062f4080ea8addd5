#include "services/ftp/ftp_reply.h"

#include <cstdarg>

#include "base/fixed_string.h"

namespace zor {

void ftpReply(const TcpSocket& control, int code, const char* format, ...) {
  constexpr std::string_view kLineEnd = "\r\n";
  auto line = Format<1023>("%03d ", code);
  va_list arguments;
  va_start(arguments, format);
  line.AppendFormatList(format, arguments);
  va_end(arguments);
  line.Truncate(line.capacity() - kLineEnd.size());
  line.Append(kLineEnd);
  control.Send(line);
}

}  // namespace zor
