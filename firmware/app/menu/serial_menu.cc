// "Serial Port Setup": the line settings that S1 to S4 take at the next start.
#include <array>

#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "base/numbers.h"
#include "board/fpga/registers.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "router/ports/serial_lines.h"

namespace zor {
namespace {

constexpr ValueName kBaudRates[] = {{9600, "9600"},   {14400, "14400"}, {19200, "19200"},
                                    {38400, "38400"}, {57600, "57600"}, {115200, "115200"}};
constexpr ValueName kDataBitCounts[] = {{7, "7"}, {8, "8"}};
// The blank after "Odd" pads it to the four letters of the other names. ShowRow prints the parity
// with a plain %s, so without it the Standard column would shift.
constexpr ValueName kParities[] = {{ToUnderlying(Parity::kNone), "None"},
                                   {ToUnderlying(Parity::kEven), "Even"},
                                   {ToUnderlying(Parity::kOdd), "Odd "}};
constexpr ValueName kStopBitCounts[] = {{1, "1"}, {2, "2"}};
// The flag is stored as 0 or 1, so the standard fits the same integer record as the other fields.
constexpr ValueName kStandards[] = {{false, "RS 232"}, {true, "RS 422"}};

// The value of a field is its index both in kFields and in a PortRecord, so a new field needs its
// row in kFields at the same position. kFieldCount has to stay last, since it sizes both.
enum Field { kBaudRate, kDataBits, kParity, kStopBits, kStandard, kFieldCount };

// Describes each field once for display, selection and saving. Those with shown_by_name hold a
// code that means little to a reader and print as text; the others print as the number itself.
constexpr struct {
  const char* label;
  const char* noun;
  std::span<const ValueName> choices;
  bool shown_by_name;
} kFields[kFieldCount] = {
    {"Baud Rate:", "baud rate", kBaudRates, false},
    {"Data Bits:", "number of data bits", kDataBitCounts, false},
    {"Parity:", "parity", kParities, true},
    {"Stop Bits:", "number of stop bits", kStopBitCounts, false},
    {"Standard:", "standard", kStandards, true},
};

using PortRecord = std::array<std::optional<int>, kFieldCount>;

// The edited settings of the four ports, shared by all actions below. Select changes them,
// SavePort stores them, and ReloadAll overwrites them with the stored ones. An empty element means
// that the field is not set.
std::array<PortRecord, kPortS4> records;

// S1 has index 0. The port must lie between S1 and S4, as there is no check here.
PortRecord& RecordOf(PortId port) { return records[port - kPortS1]; }

// Drops every edit that was not saved.
void ReloadAll() {
  for (PortId port = kPortS1; port <= kPortS4; ++port) {
    const auto [line, rs422] = LoadSerialPortSettings(port);
    // Every field gets a value here, so a record has no empty element after a reload.
    RecordOf(port) = {line.baud, line.data_bits, ToUnderlying(line.parity), line.stop_bits, rs422};
  }
}

// For ports 1 and 2 this also writes the port number to the FPGA's interrupt test register, so
// showing the page has an effect on the hardware. It happens before the check for Master mode and
// therefore in that mode too.
void ShowPort(PortId port) {
  constexpr PortId kLastPortWithTestInterrupt = 2;
  if (port <= kLastPortWithTestInterrupt) {
    printf("Testing IRQ%d\n", port);
    FpgaWrite(FPGA_INTERRUPT_TEST, port);
  }
  PrintMenuRule();
  if (masterMode) {
    puts(" Serial port settings not available in Master mode");
    return;
  }
  for (int field = 0; field < kFieldCount; ++field) {
    // Reads the edited record, so choices that are not saved yet are shown as well.
    const std::optional<int> value = RecordOf(port)[field];
    printf(" %-14s", kFields[field].label);
    if (!value) {
      puts("not set");
    } else if (kFields[field].shown_by_name) {
      printValueName(kFields[field].choices, *value, /*newline=*/true);
    } else {
      printf("%d\n", *value);
    }
  }
  PrintMenuRule();
}

// Changes the record in memory and nothing else; SavePort has to follow for the choice to last.
// When nothing valid is picked, the field keeps its earlier value.
void Select(PortId port, Field field) {
  const auto heading = Format<32>("Select %s:", kFields[field].noun);
  if (const auto value = PickValue(heading, kFields[field].choices)) RecordOf(port)[field] = value;
}

// Stores a port only as a whole. The first empty field is named and ends the save with -1 before
// anything is written, and it is this loop that makes the dereferences further down valid.
int SavePort(PortId port) {
  const PortRecord& record = RecordOf(port);
  for (int field = 0; field < kFieldCount; ++field) {
    if (record[field]) continue;
    printf("%s not set\n", kFields[field].noun);
    return -1;
  }
  // Turns the integers back into the types of the stored settings: the parity by a cast, the
  // standard by comparing with 0. The menu has no choice for flow, so it is stored as 0.
  const SerialPortSettings settings{.line = {.baud = *record[kBaudRate],
                                             .data_bits = *record[kDataBits],
                                             .parity = static_cast<Parity>(*record[kParity]),
                                             .stop_bits = *record[kStopBits],
                                             .flow = 0},
                                    .rs422 = *record[kStandard] != 0};
  return FinishSave(SaveSerialPortSettings(port, settings), kSavedForNextStart);
}

void ShowRow(PortId port) {
  const PortRecord& record = RecordOf(port);
  // An empty field becomes an empty string, which printf still pads to the column's width, so the
  // row stays aligned.
  const auto number = [&](Field field) {
    return record[field] ? Format<10>("%u", *record[field]) : FixedString<10>();
  };
  const auto name = [&](Field field) {
    return record[field] ? valueName(kFields[field].choices, *record[field]) : "";
  };
  // The strings behind the c_str() calls are temporaries. They live until the end of this
  // statement, which is long enough for printf but not for a pointer kept beyond it.
  printf("%4u   %6s   %4s   %4s     %4s     %s\n", port, number(kBaudRate).c_str(),
         number(kDataBits).c_str(), number(kStopBits).c_str(), name(kParity), name(kStandard));
}

void ShowAll() {
  if (masterMode) {
    puts("Menu item not valid in Master mode");
    return;
  }
  puts("        Baud    Data   Stop");
  puts("Port    Rate    Bits   Bits   Parity   Standard");
  puts("****   ******   ****   ****   ******   ********");
  for (PortId port = kPortS1; port <= kPortS4; ++port) ShowRow(port);
}

// The port is a template argument, so the lambdas need no capture and each port gets a table of
// its own, built at compile time.
template <PortId Port>
constexpr MenuNode kPortEntries[] = {
    Action("Set baud rate", [] { Select(Port, kBaudRate); }),
    Action("Set number of data bits", [] { Select(Port, kDataBits); }),
    Action("Set parity", [] { Select(Port, kParity); }),
    Action("Set number of stop bits", [] { Select(Port, kStopBits); }),
    Action("Set standard", [] { Select(Port, kStandard); }),
};

template <PortId Port>
constexpr MenuNode PortMenu(const char* name) {
  // These lambdas need no capture either, as the port is again a template argument. The one for
  // saving passes on SavePort's result, so the menu learns of a refused save.
  const auto show = [] { ShowPort(Port); };
  const auto save = [] { return SavePort(Port); };
  return Submenu(name, kPortEntries<Port>, show, save);
}

constexpr MenuNode kEntries[] = {
    PortMenu<1>("Serial Port 1 Setup"), PortMenu<2>("Serial Port 2 Setup"),
    PortMenu<3>("Serial Port 3 Setup"), PortMenu<4>("Serial Port 4 Setup"),
    Action("Show all setups", ShowAll),
};

}  // namespace

constexpr MenuNode kSerialMenu = Submenu("Serial Port Setup", kEntries, ReloadAll);

}  // namespace zor
