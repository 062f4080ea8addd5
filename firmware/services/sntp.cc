#include "services/sntp.h"

#include <array>
#include <optional>

#include "base/byte_order.h"
#include "kernel/timer.h"
#include "net/udp.h"

namespace zor {
namespace {

using Message = std::array<uint8_t, 48>;

constexpr uint8_t kVersion3Client = 0x1b;
constexpr size_t kTransmitTimeAt = 40;
constexpr uint32_t kSecondsFrom1900To1970 = 2208988800;
constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::chrono::seconds kTimeout{1};

// A timestamp is seconds since 1900 in its high word and a binary fraction in its low one.
uint64_t ToTimestamp(const timeval& time) {
  return uint64_t{time.tv_sec + kSecondsFrom1900To1970} << 32 |
         (uint64_t{time.tv_usec} << 32) / kMicrosecondsPerSecond;
}

timeval FromTimestamp(uint64_t timestamp) {
  return {static_cast<uint32_t>(timestamp >> 32) - kSecondsFrom1900To1970,
          static_cast<uint32_t>(static_cast<uint32_t>(timestamp) * kMicrosecondsPerSecond >> 32)};
}

std::optional<timeval> Exchange(udp_socket_t& endpoint, const sockaddr& server) {
  timeval now;
  clock_get_timeval(now);
  Message message{kVersion3Client};
  StoreBe64(&message[kTransmitTimeAt], ToTimestamp(now));

  ScopedTimeout timeout(kTimeout);
  udp_sendto(&endpoint, message, server);
  // The timer comes first, so that a stream of other datagrams cannot keep us here.
  while (procure_many({timeout.sema(), udp_recv_begin(&endpoint)}, nullptr, "procure_one") != 0) {
    sockaddr sender;
    const int size = udp_recvfrom(&endpoint, message, &sender);
    const uint64_t timestamp = LoadBe64(&message[kTransmitTimeAt]);
    if (sender == server && size == std::ssize(message) && timestamp != 0) {
      return FromTimestamp(timestamp);
    }
  }
  udp_recv_cancel(&endpoint);
  return std::nullopt;
}

}  // namespace

int sntp_query(timeval& result, const sockaddr& server) {
  udp_socket_t endpoint;
  udp_socket(&endpoint);
  udp_bind(&endpoint, {});
  const std::optional<timeval> time = Exchange(endpoint, server);
  udp_close(&endpoint);
  if (!time) return -1;
  result = *time;
  return 0;
}

}  // namespace zor
