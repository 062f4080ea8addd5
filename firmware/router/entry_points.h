// How the rest of the firmware reaches the one router: takes, queries, locks and frame pulses.
// Until the card-link task has published the router, takes and queries fail and displays are empty.
#pragma once

#include <cstdint>

#include "router/router_types.h"

namespace zor {

class CZORRouter;

// The router, or null until it is initialised and linked to its cards. Set once.
extern CZORRouter* pRouter;

// The router object, whether or not it has been published.
CZORRouter* dornGetRouter();

// Queues one take for the next frame boundary. `levels` asks for the video level or, failing that,
// the redundancy level, and comes back as the level taken, or 0.
bool update_xpt_SINGLE(TSrcDest source, TSrcDest dest, uint16_t* levels);

// Queues `count` takes for one and the same frame boundary. Returns false when any was refused;
// the others are taken all the same.
bool update_xpt_ARRAY(const TSrcDest* sources, const TSrcDest* dests, uint16_t* levels, int count);

// Called after a take that a control protocol made. This router has nothing to add to one.
inline uint32_t update_xpt_POST(uint32_t value) { return value; }

// Reads what `dest` has on the video level or, without that bit in `levels`, the redundancy level.
bool get_xpt_SINGLE(TSrcDest dest, uint16_t levels, TSrcDest* source);

// A lock is queued like a take; it blocks takes at once but reads back only when it has executed.
bool set_dest_lock(TSrcDest dest, TDestLock lock);
bool get_dest_lock(TSrcDest dest, TDestLock* lock);

// Console displays of the cards, and the reset of their departure counters.
void dornPrintCardInfo();
void dornPrintCardNetInfo();
void dornResetCardInfo();

// The frame pulses, called by the FPGA interrupt thread.
void dornRef50SyncTick();
void dornRef60SyncTick();
void dornRef50DecideTick();
void dornRef60DecideTick();

// Hands the FPGA driver those four, and tells it which references the configuration needs. Call
// before initFpgaInterrupts().
void ConnectRouterToReferences();

}  // namespace zor
