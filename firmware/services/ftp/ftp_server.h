// The FTP server, thread "ftpd": one client at a time on TCP port 21, with the account of
// ftp_account.h, on every mounted medium. See docs/services.md.
#pragma once

#include "base/hook.h"

namespace zor {

// Loads the frame configuration and returns when that has been tried. To be set once the
// configuration manager runs: until then SITE RECONFIGURE is refused.
extern Hook<void()> ftp_reconfigure_hook;

void ftpdInit(int priority);

}  // namespace zor
