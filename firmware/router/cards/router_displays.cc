/*
 * Prints the router's cards, readings and tables as text on the console. There are two main
 * layouts: ShowGrid goes through the cards of the configured frames and prints a row for each,
 * while ShowOutputTable goes through output numbers up to kMaxOutputs, whatever the configuration.
 * Both leave the content of a cell to a function passed in by the public method. Card readings
 * come from the getters of the card objects, routes and locks from the router itself.
 */
#include "router/cards/router_displays.h"

#include <algorithm>
#include <bit>

#include "base/fixed_string.h"
#include "base/function_ref.h"
#include "board/switch/bcm5324.h"
#include "kernel/console.h"
#include "router/cards/signal_standard.h"
#include "router/model/zor_router.h"

namespace zor {
namespace {

using Cell = FixedString<9>;
using Frame = CardSet::Frame;

constexpr int kCardOutputs = CDornZOROutput::kMaxCardOutputs;
// Printed as 65535, which stands out among the temperatures.
constexpr uint16_t kNoReading = 0xffff;
constexpr const char* kNoCard = "----";
constexpr const char* kOutputsHeading =
    "Output 1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18";

// Pads to four digits, so 270 becomes 0270. Used directly for the crosspoint paths, where no lock
// shows as 0000 and an undetermined rate as 0001.
Cell RateText(uint16_t standard) { return Format<Cell::capacity()>("%04d", standard); }

Cell StandardText(uint16_t standard) {
  // Only the two special values become words. The mark that output cards use for a signal other
  // than serial video, 2, goes on to RateText and shows as 0002.
  if (standard == kStandardNoLock) return Cell("No Lock");
  return standard == kStandardUndetermined ? Cell("Undet.") : RateText(standard);
}

// Calls `show` with the number (from 1) and the cards of each configured frame.
void ForEachFrame(CZORRouter& router, FunctionRef<void(int, Frame&)> show) {
  // Frames beyond subFrameCount are left out, even if cards() has room for them.
  for (int frame = 0; frame < router.ActiveConfig().subFrameCount; ++frame) {
    show(frame + 1, router.cards()[frame]);
  }
}

// A row of values for each input or output card; a second block goes on a line of its own.
struct Grid {
  int values;
  // Follows each value from the 19th on. Values of the first block have a space after them in any
  // case.
  const char* second_block_separator = " ";
  const char* after_frame = "";
};

// `kind` picks the card array of a frame, such as &Frame::inputs, so one function serves input and
// output cards. `text` gets a card and an index on it and returns a Cell.
template <typename Cards, typename Text>
void ShowGrid(CZORRouter& router, Cards Frame::*kind, Grid grid, Text text) {
  ForEachFrame(router, [&](int number, Frame& frame) {
    printf("Frame %2d\n", number);
    printf("Card");
    for (int i = 1; i <= kSignalsPerCard; ++i) printf(" %04d", i);
    printf("\n");
    for (const auto& card : frame.*kind) {
      printf("%02d   ", card.card_index() + 1);
      for (int i = 0; i < grid.values; ++i) {
        // Before the 19th value a new line starts, with five spaces to match the width of the card
        // number and its gap.
        if (i == kSignalsPerCard) printf("\n     ");
        // `text` is called only for a card that is present. The Cell it returns lives until printf
        // is done, so c_str() stays valid for the call.
        printf("%s%s", card.IsPresent() ? text(card, i).c_str() : kNoCard,
               i < kSignalsPerCard ? " " : grid.second_block_separator);
      }
      printf("\n");
    }
    printf("%s", grid.after_frame);
  });
}

// `print_cell` gets output numbers from 0 and must print exactly four characters, or the columns
// drift from the heading. The row labels count from 1, so the second row is 0019.
void ShowOutputTable(FunctionRef<void(uint16_t output)> print_cell) {
  puts(kOutputsHeading);
  for (uint16_t first = 0; first < kMaxOutputs; first += kSignalsPerCard) {
    printf("%04d: ", first + 1);
    for (int i = 0; i < kSignalsPerCard; ++i) print_cell(first + i);
    printf("\n");
  }
}

// Ends the line of a card position, with the card's name and abilities if there is one.
void ShowCardName(const CDornObject& card) {
  if (!card.IsPresent()) {
    printf("\n");
    return;
  }
  const CardCapability& has = card.GetCapability();
  printf("    %s [(", card.GetName());
  // The kinds are separate bits, so a card that combines several functions lists each of them.
  if (has.kind & CardCapability::kInput) printf("IP:%d ", has.inputs);
  if (has.kind & CardCapability::kOutput) printf("OP:%d ", has.outputs);
  if (has.kind & CardCapability::kXpt) printf("XPT:%dx%d ", has.inputs, has.outputs);
  if (has.kind & CardCapability::kMonitor) printf("MON:%dx%d", has.inputs, has.outputs);
  printf(")(%s%s%s)(", has.formats & CardCapability::kSd ? "SD " : "",
         has.formats & CardCapability::kHd ? "HD " : "",
         has.formats & CardCapability::k3G ? "3G" : "");
  if (has.redundancy != 0) {
    constexpr const char* kReclocking[] = {"RL ", "RM ", "RH "};
    // The position of the lowest set bit picks the name: 0b010 gives 1 and so RM. A lowest bit of
    // 3 or higher prints no such name, and the check for 0 above ensures that there is a bit to
    // find.
    const size_t variant = std::countr_zero(has.redundancy);
    printf("%s%s", variant < std::size(kReclocking) ? kReclocking[variant] : "",
           has.redundancy & CardCapability::kRedOrMon ? "Red or Mon " : "Red & Mon");
  }
  printf(")]\n");
}

template <typename Cards>
void ShowCardTemperatures(int frame, const char* label, const Cards& cards, int first) {
  printf("Frame %2d: %s:", frame, label);
  // Takes half of the cards, starting at `first`. That start plus half the array must not pass its
  // end, as subspan does not check.
  for (const auto& card : std::span(cards).subspan(first, cards.size() / 2)) {
    printf(" %2u", card.IsPresent() ? card.GetTemperature() : kNoReading);
  }
  printf("\n");
}

}  // namespace

void RouterDisplays::ShowCardInfo() const {
  printf("Dorn Card Information\n");
  printf("    Card       Departures  Net Link(dcount)\tCard Name\n");
  DepartureCounts link_losses;
  // Fetched once before the loops, so the rows of the table come from the same set of counts.
  bcm_get_all_departure_counts(link_losses);
  for (int frame = 0; frame < router_.ActiveConfig().subFrameCount; ++frame) {
    for (int slot = 0; slot < kCardPositions; ++slot) {
      printf("%d:  0x%02x       ", frame + 1, slot);
      // The port is found from the slot alone and says nothing about the frame. Link state and
      // losses are therefore shown only for the local frame, and other frames get dashes.
      if (const auto port = bcm_find_card_port(slot); !port) {
        printf("out of range");
      } else if (frame == router_.GetLocalFrame()) {
        printf("%03d\t    %s(%u)", router_.GetDepartureCount(frame, slot),
               bcm_port_link_up(*port) ? "up" : "down", link_losses[port->chip][port->port]);
      } else {
        printf("%03d\t    ----", router_.GetDepartureCount(frame, slot));
      }
      // Ends the line that the printf calls above left open, also for an empty slot.
      ShowCardName(router_.cards().AtSlot(frame, slot));
    }
  }
}

void RouterDisplays::ShowCardAddresses() const {
  printf("Dorn Card Information\n");
  printf("Card    IP Address    Net Mask        Gateway       Broadcast Address    Card Type\n");
  for (int frame = 0; frame < router_.ActiveConfig().subFrameCount; ++frame) {
    for (int slot = 0; slot < kCardPositions; ++slot) {
      CDornObject& card = router_.cards().AtSlot(frame, slot);
      // An empty slot, or a card without a network configuration, falls back to default settings,
      // so its row is still printed.
      const CardNetworkConfig settings =
          (card.IsPresent() ? card.GetNetworkConfig() : std::nullopt).value_or(CardNetworkConfig{});
      // The address is passed by value, so reversing it leaves `settings` as it was. Cards that
      // are not remote hold the bytes in the opposite order to the printed one.
      const auto show = [&](CardIpAddress address, const char* after) {
        if (!card.is_remote()) std::ranges::reverse(address);
        printf("%3d.%3d.%3d.%3d%s", address[0], address[1], address[2], address[3], after);
      };
      printf("0x%2x ", slot);
      show(settings.address, " ");
      show(settings.mask, "  ");
      show(settings.gateway, "  ");
      show(settings.broadcast, "  ");
      ShowCardName(card);
    }
  }
}

void RouterDisplays::ShowInputStandards() const {
  ShowGrid(router_, &Frame::inputs, {.values = kSignalsPerCard},
           [](const CDornZORInput& card, int i) { return StandardText(card.GetInputStandard(i)); });
}

void RouterDisplays::ShowOutputStandards() const {
  ShowGrid(router_, &Frame::outputs, {.values = kCardOutputs, .second_block_separator = ""},
           [](const CDornZOROutput& card, int i) {
             // Bypass is asked first because a bypassed output still holds the standard read
             // before. Positions that were never read count as bypassed too, such as the second
             // row of a card with 18 outputs.
             return card.IsOutputBypassed(i) ? Cell("Bypassed")
                                             : StandardText(card.GetOutputStandard(i));
           });
}

void RouterDisplays::ShowMainXptOutputStandards() const {
  ShowGrid(
      router_, &Frame::outputs, {.values = kCardOutputs, .after_frame = "\n"},
      [](const CDornZOROutput& card, int i) { return RateText(card.GetFirstPathStandard(i)); });
}

void RouterDisplays::ShowRedXptOutputStandards() const {
  ShowGrid(
      router_, &Frame::outputs, {.values = kCardOutputs},
      [](const CDornZOROutput& card, int i) { return RateText(card.GetSecondPathStandard(i)); });
}

void RouterDisplays::ShowRouteTable() const {
  ShowOutputTable([this](uint16_t output) {
    TSrcDest source = 0;
    const bool known = router_.GetXpt(output, kVideoLevelMask, &source);
    // Sources are shown from 1, which leaves 0 to mean that the route is unknown. The cast cuts
    // the sum to 16 bits, so a source of 0xffff would show as 0 as well.
    printf("%03d ", known ? static_cast<uint16_t>(source + 1) : 0);
  });
}

void RouterDisplays::ShowRedundancyTable() const {
  ShowOutputTable([this](uint16_t output) {
    constexpr const char* kCodes[] = {"MM  ", "MR  ", "MS  ", "AM  ", "AR  ", "AS  "};
    TSrcDest mode = 0;
    // The mode is stored like a route, on a level of its own. It becomes an index into kCodes, so
    // IsRedundancyMode has to let through nothing above 5.
    const bool known =
        router_.GetXpt(output, kRedundancyLevelMask, &mode) && IsRedundancyMode(mode);
    printf("%s", known ? kCodes[mode] : "--- ");
  });
}

void RouterDisplays::ShowLockTable() const {
  ShowOutputTable([this](uint16_t output) {
    TDestLock lock = kDestFree;
    // A lock that could not be read looks the same as a free output.
    printf("%s ", router_.GetDestLock(output, &lock) && lock != kDestFree ? " X " : "---");
  });
}

void RouterDisplays::ShowOutputPriority() const {
  constexpr char kPriority = 'P';
  constexpr char kOrdinary = 'O';
  printf("Key : %c = Priority %c = Ordinary\n", kPriority, kOrdinary);
  printf("Output 1  2  3  4  5  6  7  8  9  10 11 12 13 14 15 16 17 18\n");
  // Has its own loop because a cell here is three characters wide, not the four of
  // ShowOutputTable.
  for (uint16_t first = 0; first < kMaxOutputs; first += kSignalsPerCard) {
    printf("%6d", first);
    for (int i = 0; i < kSignalsPerCard; ++i) {
      printf(" %c ", router_.redundancy().IsPriorityOutput(first + i) ? kPriority : kOrdinary);
    }
    printf("\n");
  }
}

void RouterDisplays::ShowVoltages() const {
  constexpr unsigned kMillivoltsPerVolt = 1000;
  printf("%16s %-5s %-5s %-5s\n", "", "1V2", "2V5", "3V3");
  ForEachFrame(router_, [](int number, Frame& frame) {
    for (const CDornZORXpt& card : frame.xpts) {
      printf("Frame %2d: xpt %u:", number, card.card_index());
      // The supplies are taken in the order of the heading, so index 0 has to be the 1.2 V supply,
      // 1 the 2.5 V one and 2 the 3.3 V one.
      for (int supply = 0; supply < CDornZORXpt::kSupplies; ++supply) {
        const unsigned millivolts = card.GetVoltage(supply);
        if (!card.IsPresent()) {
          // Absent cards, readings of 0 and real values each fill six characters, which keeps the
          // columns straight.
          printf(" -----");
        } else if (millivolts == 0) {
          printf(" -N/A-");
        } else {
          // Whole volts and the rest without floating point: 2045 mV gives 2 and 045, printed as
          // 2.045. The %03u keeps the leading zero.
          printf(" %u.%03u", millivolts / kMillivoltsPerVolt, millivolts % kMillivoltsPerVolt);
        }
      }
      printf("\n");
    }
  });
}

void RouterDisplays::ShowTemperatures() const {
  ForEachFrame(router_, [](int number, Frame& frame) {
    // One start index serves both arrays, so this relies on a frame having as many output
    // positions as input positions.
    const auto show_half = [&](int first) {
      ShowCardTemperatures(number, "input ", frame.inputs, first);
      ShowCardTemperatures(number, "output", frame.outputs, first);
    };
    // As they lie in the frame: the crosspoints between the two halves.
    show_half(0);
    for (const CDornZORXpt& card : frame.xpts) {
      printf("Frame %2d: xpt %-2d:", number, card.card_index());
      for (int sensor = 0; sensor < CDornZORXpt::kSensors; ++sensor) {
        if (card.IsPresent()) {
          printf(" %7u", card.GetTemperature(sensor));
        } else {
          printf(" missing");
        }
      }
      printf("\n");
    }
    show_half(kInputCardsPerFrame / 2);
  });
}

void RouterDisplays::ShowConfig() const {
  const CFrameConfig& config = router_.ActiveConfig();
  printf("ZOR Config:\n");
  printf(" - Inputs = %d\n", config.inputSize);
  printf(" - Outputs = %d\n", config.outputSize);
  printf(" - Monitor Card = %s\n", config.monitorCard ? "True" : "False");
  if (config.monitorCard) {
    constexpr int kOlderCardRows = 2;
    const bool four_way = config.GetMonitorCardType() == CFrameConfig::kMonitorCardFourWay;
    printf(" - Monitor Card Type= [%s]\n", four_way ? "ZOR4MON" : "Rev2 or RevC");
    // The number of monitor rows depends on the card type: kMonitorRowCount for the four-way card,
    // two for the others.
    for (int row = 0; row < (four_way ? kMonitorRowCount : kOlderCardRows); ++row) {
      printf(" - Output Monitor %d = %d\n", row + 1, config.GetOutputMonitor(row) + 1);
      printf(" - Input Monitor %d  = %d\n", row + 1, config.GetInputMonitor(row) + 1);
    }
  }
  constexpr const char* kRedundancy[] = {"No", "Manual", "Auto"};
  // The value is used as an index, so the line is left out when it is above 2.
  if (config.redundantXpts < std::size(kRedundancy)) {
    printf(" - Redundant XPTS = %s\n", kRedundancy[config.redundantXpts]);
  }
  printf(" - Frames = %d\n", config.subFrameCount);
  printf(" - Config Checksum = %x\n", config.GetChecksum());
  printf("Controller Address :%d\n", CZORRouter::ReadFcAddress());
  printf("Frame Address\t   :%d\n", router_.GetLocalFrame());
  const auto& gateway = config.cardGateway;
  printf("Config Gateway : %u.%u.%u.%u\n", gateway[0], gateway[1], gateway[2], gateway[3]);
}

}  // namespace zor
