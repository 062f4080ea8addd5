#include "board/serial/channels.h"

#include <array>

#include "base/assert.h"
#include "board/serial/buffered_uart.h"
#include "board/serial/fpga_uart.h"
#include "board/serial/scc_uart.h"
#include "board/serial/soft_pipe_uart.h"

namespace zor {
namespace {

std::array<BufferedUart, kLastFpgaPort> buffered;
std::array<SccUart, kLastSccPort> sccs;
std::array<SoftPipeUart, 2> pipe_ends;

UartDriver* BindDriver(int port) {
  if (port <= kLastSccPort) {
    sccs[port - 1].SetChannel(port - 1);
    return &sccs[port - 1];
  }
  const unsigned channel = port - kLastSccPort - 1;
  FpgaUart* driver = fpgaUartByIndex(channel);
  driver->BindChannel(channel);
  return driver;
}

}  // namespace

Uart& OpenSerialChannel(int port, const LineSettings& settings) {
  Uart* channel = SerialChannel(port);
  ZOR_ASSERT(channel);
  channel->init();
  channel->configure(settings);
  if (port <= kLastFpgaPort) {
    buffered[port - 1].attach(BindDriver(port));
  } else {
    const int end = port - kLastFpgaPort - 1;
    pipe_ends[end].set_peer(&pipe_ends[1 - end]);
  }
  return *channel;
}

Uart* SerialChannel(int port) {
  if (port < 1 || port > kSerialChannels) return nullptr;
  if (port <= kLastFpgaPort) return &buffered[port - 1];
  return &pipe_ends[port - kLastFpgaPort - 1];
}

}  // namespace zor
