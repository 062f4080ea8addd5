// The hardware behind the serial ports: line settings, line standards and line drivers.
#pragma once

#include "board/serial/uart.h"
#include "router/ports/port_ids.h"

namespace zor {

// What is stored in NV for each of S1 to S4. A change takes effect at the next start.
struct SerialPortSettings {
  LineSettings line;
  bool rs422;
};

// A missing record gives 9600 baud, 8 data bits, no parity, 1 stop bit and RS-232.
SerialPortSettings LoadSerialPortSettings(PortId port);
bool SaveSerialPortSettings(PortId port, const SerialPortSettings& settings);

// Opens all fifteen channels, S1 to S4 with their stored settings.
void serHwInitAll();

// Switches the line drivers on or off. Called on every change of control.
void serSetInControl(bool in_control);

// Changes the line standard of S1 to S4; other ports are ignored.
void serSetPortStandard(PortId port, bool rs232);

}  // namespace zor
