// The card's 22 LEDs. Any thread may set one; the main loop's ledTick() drives them.
#pragma once

#include <chrono>

namespace zor {

inline constexpr unsigned kLedCount = 22;

enum Led : unsigned {
  kLedHeartbeat = 0,
  kLedInControl = 2,
  kLedReference1Usable = 4,  // on for 50 Hz, blinking for 60 Hz
  kLedReference1Missing = 5,
  kLedReference2Usable = 6,
  kLedReference2Missing = 7,
  kLedRouteMemoryWritten = 8,
  kLedAsciiTraffic = 10,
  kLedAsciiFramer = 11,
  kLedVordaFramer = 12,
  kLedVordaFramerSlow = 13,
  kLedCardLinkTransaction = 14,
  kLedRearLink = 16,
  kLedRearGigabit = 17,
  kLedFrontLink = 18,
  kLedFrontGigabit = 19,
  kLedCardLinkRunning = 20,
};

// Starts the lamp test: every LED that nobody sets is lit for about five seconds.
void ledInit();

// Numbers of kLedCount and above are ignored. Times are rounded down to ticks of 5 ms.
void ledOn(unsigned led);
void ledOff(unsigned led);
void ledSet(unsigned led, bool on);
void ledFlash(unsigned led, std::chrono::milliseconds time);
void ledBlink(unsigned led, std::chrono::milliseconds on, std::chrono::milliseconds off);

// Steps every LED and writes them to the FPGA. Call once per pass of the main loop.
void ledTick();

}  // namespace zor
