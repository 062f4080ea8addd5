// Makes a menu action of one of the router's displays.
#pragma once

#include "router/entry_points.h"
#include "router/model/zor_router.h"

namespace zor {

// Shows nothing while there is no router: early in start-up, and in upgrade mode.
template <void (RouterDisplays::*Display)() const>
void ShowRouter() {
  if (pRouter != nullptr) (pRouter->displays().*Display)();
}

}  // namespace zor
