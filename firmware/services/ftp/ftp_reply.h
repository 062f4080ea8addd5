// The FTP server's one-line replies.
#pragma once

#include "services/tcp_socket.h"

namespace zor {

// Sends the code, the text (cut to fit 1 KB) and CR LF in one piece.
[[gnu::format(printf, 3, 4)]] void ftpReply(const TcpSocket& control, int code, const char* format,
                                            ...);

}  // namespace zor
