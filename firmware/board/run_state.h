// The controller's role and how far start-up has come. Each flag has one writer and is read by
// any thread without a lock.
#pragma once

namespace zor {

// This board also runs the system controller. Set by start-up once the FPGA is loaded.
extern bool masterMode;
// The start argument "upgrade" was given: the router is not started.
extern bool upgradeMode;

// This controller drives the cards. Only SetInControl (router/control) changes the flag.
bool IsInControl();
void SetInControlFlag(bool in_control);

// Milestones of start-up, each reached once and for good.
bool isInitDone();           // The start-up sequence has ended and the main loop runs.
bool isRedundancyStarted();  // The controller is out of control and knows its position.
bool isScStartRequested();   // The route table has been synchronised with the peer.
void MarkInitDone();
void MarkRedundancyStarted();
void MarkScStartRequested();

}  // namespace zor
