// The console on TCP port 23, served by the thread "SerIOd": one client at a time sees all
// console output and types as if on the serial console. There is no login. A new client
// replaces the old one; Ctrl-D or 45 s of silence ends the session. A client that stops reading
// loses its own output and holds up nothing else.
#pragma once

#include <cstdint>

namespace zor {

// Starts the thread and installs the three console hooks below.
void serIOdInit(int priority);

// The output tap. It never waits or switches threads: what the client cannot be given is lost.
void serIOdPutc(uint8_t byte);
// Whether the client has typed something, and the next byte of it (0 if none).
bool serIOdKbhit();
uint8_t serIOdGetc();

// Hangs up on the client, if there is one.
void serIOdNotify();

}  // namespace zor
