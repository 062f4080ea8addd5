// Where start-up and the main loop meet the system controller.
#pragma once

namespace zor {

// Starts "SYSCFG_MANAGER" with the system controller's loader and then the frame controller's.
void StartConfigLoaders();

// For each pass of the main loop. Starts the system controller, once, when this board is a master
// and has finished its start-up sync with the peer.
void StartSystemControllerWhenDue();

// For each pass of the main loop. Reloads the frame configuration when that has been asked for,
// and returns when the load has been tried.
void ServeFrameConfigReload();

}  // namespace zor
