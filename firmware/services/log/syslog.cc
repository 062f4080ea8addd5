#include "services/log/syslog.h"

#include "base/bytes.h"
#include "base/calendar.h"
#include "base/fixed_string.h"
#include "base/text.h"
#include "kernel/time.h"
#include "net/udp.h"
#include "net/units.h"
#include "services/log/mlog.h"

namespace zor {
namespace {

constexpr int kPriorityMask = kSyslogFacilityMask | kLogSeverityMask;
constexpr int kOwnErrorPriority = 35;

constexpr size_t kMaxMessage = 1023;
using Datagram = FixedString<2047>;

FixedString<19> server_text("0.0.0.0");
uint16_t server_port = 514;
sockaddr server;  // Address 0 until one is set.
int severity_mask = 0xff;
int default_facility = kSyslogUserFacility;
const char* identity;
FixedString<255> hostname;

udp_socket_t endpoint;
bool is_open;

in_addr OwnAddress() {
  in_addr address;
  get_address(&address, nullptr, kPrimaryUnit);
  return address;
}

// The time since power-on, dressed as a date of a year with months of 30 days.
void AppendStamp(Datagram& datagram) {
  const auto seconds = static_cast<unsigned>(tb_ticks_since(0) / tb_ticks_per_second());
  const unsigned minutes = seconds / 60;
  const unsigned hours = minutes / 60;
  const unsigned days = hours / 24;
  datagram.AppendFormat("%3s %2u %02u:%02u:%02u ", MonthAbbreviation(days / 30 % 12 + 1), days % 30,
                        hours % 24, minutes % 60, seconds % 60);
}

void AppendSender(Datagram& datagram, const char* tag) {
  datagram.AppendFormat("%s ",
                        hostname.empty() ? inet_ntoa(OwnAddress()).c_str() : hostname.c_str());
  if (tag != nullptr && *tag != '\0') {
    datagram.AppendFormat("%s ", tag);
  } else if (identity != nullptr) {
    datagram.Append(identity);
  }
  if (identity != nullptr) datagram.Append(": ");
}

FixedString<kMaxMessage> WithoutErrorTexts(std::string_view format) {
  FixedString<kMaxMessage> result;
  while (!format.empty()) {
    // Taking "%%" whole keeps the "m" of "%%m" from exposing a conversion after it.
    const size_t length = format.starts_with("%%") || format.starts_with("%m") ? 2 : 1;
    if (!format.starts_with("%m")) result.Append({format.data(), length});
    format.remove_prefix(length);
  }
  return result;
}

}  // namespace

void syslog_set_server(std::string_view text, uint16_t port) {
  if (port != 0) server_port = port;
  server_text = text;
  const in_addr address = inet_addr(server_text);
  if (!address.IsAny()) server = {address, server_port};
}

void syslog_set_server_address(std::string_view text) { syslog_set_server(text, 0); }

void syslog_set_server_port(uint16_t port) {
  if (port != 0) server.port = server_port = port;
}

const char* syslog_get_server_address() { return server_text.c_str(); }

uint16_t syslog_get_server_port() { return server_port; }

int syslog_set_mask(int mask) {
  const int old_mask = severity_mask;
  if (mask != 0) severity_mask = mask;
  return old_mask;
}

int syslog_get_mask() { return severity_mask; }

void syslog_set_hostname(std::string_view name) { hostname = TakeUntil(name, ' '); }

const char* syslog_get_hostname() { return hostname.c_str(); }

int syslog_open(const char* new_identity, int options, int facility) {
  if (server.address.IsAny()) return -1;
  if (new_identity != nullptr) identity = new_identity;
  if (facility != 0 && (facility & ~kSyslogFacilityMask) == 0) default_facility = facility;
  if (is_open || (options & kSyslogOpenAtOnce) == 0) return 0;

  if (udp_socket(&endpoint) != 0) return -1;
  if (udp_bind(&endpoint, {OwnAddress(), 0}) != 0) {
    udp_close(&endpoint);
    return -1;
  }
  is_open = true;
  return 0;
}

void syslog_close() {
  if (!is_open) return;
  is_open = false;
  udp_close(&endpoint);
}

void syslog_send(const char* tag, int priority, const char* format, va_list arguments) {
  if (!is_open) return;
  if ((priority & ~kPriorityMask) != 0) {
    syslog_printf(tag, kOwnErrorPriority, "syslog: unknown facility/priority: %x", priority);
    priority &= kPriorityMask;
  }
  if ((severity_mask & 1 << (priority & kLogSeverityMask)) == 0) return;
  if ((priority & kSyslogFacilityMask) == 0) priority |= default_facility;

  Datagram datagram;
  datagram.AppendFormat("<%d>", priority);
  AppendStamp(datagram);
  AppendSender(datagram, tag);
  const size_t header_size = datagram.size();
  datagram.AppendFormatList(WithoutErrorTexts(format).c_str(), arguments);
  datagram.Truncate(header_size + kMaxMessage);
  udp_sendto(&endpoint, AsBytes(datagram), server);
}

void syslog_printf(const char* tag, int priority, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  syslog_send(tag, priority, format, arguments);
  va_end(arguments);
}

}  // namespace zor
