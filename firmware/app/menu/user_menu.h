// The menu on the serial and telnet consoles. It has no login.
#pragma once

namespace zor {

// Starts the thread "user_menu", below every thread that switches or serves a protocol.
void userMenuInit();

}  // namespace zor
