#pragma once

namespace zor {

// The thread "init": brings every service up in a fixed order, then runs the main loop for good.
int init_main(void* unused);

}  // namespace zor
