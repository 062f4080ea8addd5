// Changes of control between the two controllers of a frame. IsInControl (board/run_state.h) tells
// the present state; the arbiter in app/redundancy decides it. See docs/redundancy.md.
#pragma once

#include "base/hook.h"
#include "board/run_state.h"

namespace zor {

// Switches everything that belongs to the controller in control: VLANs, serial drivers, the card
// link, frame-sync mastership and the in-control output. Every call repeats every step.
void SetInControl(bool on);

// What SetInControl tells the code above the router.
extern Hook<void(bool on)> sc_in_control_hook;     // First: the system controller's flag.
extern Hook<void(bool on)> control_changed_hook;   // The state really changed: for the card link.
extern Hook<void(bool on)> control_reported_hook;  // Last: the SNMP fault table.

// The position strap.
bool IsTopCard();
inline bool IsBottomCard() { return !IsTopCard(); }
// Makes the strap's pin an input.
void InitPositionStrap();
// Tells the FPGA the position.
void WritePosition();

// The auto-failover option. It governs only RequestTakeControl's callers: the arbiter always fails
// over. Loading stores the default, enabled, if NV has none; saving returns whether it succeeded.
void LoadAutoFailoverOption();
bool SaveAutoFailoverOption();
bool IsAutoFailoverEnabled();
void SetAutoFailoverEnabled(bool on);

// Leaves a request for the hardware-handshake state machine (app/redundancy/fc_control.h), which
// this product does not run. False if in control already or if local takes are blocked.
bool RequestTakeControl();

}  // namespace zor
