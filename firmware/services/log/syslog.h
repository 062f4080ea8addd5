// The syslog client behind the logging library: one UDP datagram a message, to one
// server. Every failure to send is silent.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace zor {

// A priority is a facility and a severity (mlog.h), added.
inline constexpr int kSyslogFacilityMask = 0x3f8;
inline constexpr int kSyslogUserFacility = 8;

// Options of syslog_open.
inline constexpr int kSyslogWithProcessId = 1;  // Has no effect.
inline constexpr int kSyslogOpenAtOnce = 8;

// Port 0 keeps the port. A text that is no dotted quad leaves the previous server in use.
void syslog_set_server(std::string_view server, uint16_t port);
void syslog_set_server_address(std::string_view server);
void syslog_set_server_port(uint16_t port);
const char* syslog_get_server_address();
uint16_t syslog_get_server_port();

// Bit n allows severity n. Returns the old mask; 0 changes nothing.
int syslog_set_mask(int mask);
int syslog_get_mask();

// Cut at the first blank. While it is empty, messages carry the primary unit's address.
void syslog_set_hostname(std::string_view name);
const char* syslog_get_hostname();

// A null `identity` or a `facility` of 0 keeps the present one; `identity` is not copied.
// Returns 0, or -1 when no server is set or no endpoint can be had.
int syslog_open(const char* identity, int options, int facility);
void syslog_close();

// `tag` (may be null) stands in for the identity. "%m" is removed from `format`.
void syslog_send(const char* tag, int priority, const char* format, va_list arguments);
[[gnu::format(printf, 3, 4)]] void syslog_printf(const char* tag, int priority, const char* format,
                                                 ...);

}  // namespace zor
