// "FPGA" and "SRAM": direct access to the two, past their drivers.
#include <algorithm>
#include <array>

#include "app/menu/memory_tools.h"
#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "base/byte_writer.h"
#include "base/text.h"
#include "board/fpga/registers.h"
#include "board/sram.h"
#include "kernel/console.h"
#include "storage/filesys.h"

namespace zor {
namespace {

// ---- FPGA. A register's number is its index in words. ----

constexpr FpgaRegister kFirstRegister{0};

void ReadRegister() {
  const Answer answer = Ask("Enter the FPGA Register to Read (in HEX) > ", 9);
  const auto number = static_cast<uint16_t>(LeadingUnsigned(answer.text, 16));
  if (number >= kFpgaRegisterWords) {
    puts("invalid");
    return;
  }
  printf("Register 0x%x = 0x%x\n", number, unsigned{FpgaRead(kFirstRegister, number)});
}

void WriteRegister() {
  const Answer answer = Ask("Enter Register and the Value to Write (XXXX,XXXX in HEX) > ", 19);
  std::string_view rest = answer.whole();
  const std::optional<uint16_t> number = TakeNumber(rest, 16);
  if (!rest.empty()) rest.remove_prefix(1);  // Any separator.
  const std::optional<unsigned> value = TakeNumber(rest, 16);
  if (!number || !value || *number >= kFpgaRegisterWords) {
    puts("invalid");
    return;
  }
  const unsigned before = FpgaRead(kFirstRegister, *number);
  FpgaWrite(kFirstRegister, *number, *value);
  const unsigned after = FpgaRead(kFirstRegister, *number);
  printf("Register 0x%x was 0x%x, but is now 0x%x (you asked for 0x%x)\n", *number, before, after,
         *value);
}

constexpr MenuNode kFpgaEntries[] = {
    Action("Read FPGA register", ReadRegister),
    Action("Write FPGA register", WriteRegister),
};

// ---- SRAM ----

constexpr char kWriteWarning[] = "Writing to SRAM can corrupt the route table";

constexpr MenuMemory kSram{
    .size = kSramWords,
    .bits = 16,
    .read = [](uint32_t offset) -> uint32_t { return sramGetWord(offset); },
    .write = [](uint32_t offset, uint32_t value) { sramPutWord(offset, value); },
    .offset_noun = "word offset",
    .offset_digits = 6,
    .report_mismatch =
        [](unsigned offset, unsigned written, unsigned read) {
          printf("write/read fail: offset %d val written 0x%04x val read 0x%04x\n", offset, written,
                 read);
        },
};

void WriteSram() {
  if (menuConfirm(kWriteWarning)) WriteLocation(kSram);
}

void TestSram() {
  if (!menuConfirm("This will corrupt the route table")) return;
  RunPatternTest(kSram);
  puts("clearing SRAM...");
  sramClear();
}

bool WriteSramTo(FileSysFile& file) {
  constexpr uint32_t kDumpedWords = kSramWords - 1;  // The file has always lacked the last one.
  for (uint32_t word = 0; word < kDumpedWords;) {
    std::array<uint8_t, 512> block;
    ByteWriter writer(block);
    while (word < kDumpedWords && writer.remaining() > 0) writer.Be16(sramGetWord(word++));
    if (file.write(block.data(), 1, writer.size()) != writer.size()) return false;
  }
  return true;
}

void DumpSram() {
  constexpr char kPath[] = "[cflash]/sram.bin";
  printf("Attempting to create %s\n", kPath);
  FileSysFile& file = MenuFile();
  if (const int error = file.create(kPath); error != 0) {
    printf("Error %d when creating file\n", error);
    return;
  }
  printf("Reading SRAM and writing to file (%s)...\n", kPath);
  const bool written = WriteSramTo(file);
  puts(file.close() == 0 && written ? "SRAM dump completed." : "Error writing to file.");
}

void ClearSram() {
  if (menuConfirm("This will erase the route table (all outputs will show SRC1 on reboot)")) {
    sramClear();
  }
}

// Leaves its pattern where the table header was.
void TestSramBytes() {
  constexpr std::array<uint8_t, 24> kPattern = {0x0a, 0x00, 0x03, 0x0e, 0x0f, 0x0e, 0x0d, 0x0c,
                                                0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x97,
                                                0x16, 0x28, 0x00, 0x00, 0xff, 0xff, 0xff, 0xfd};
  if (!menuConfirm(kWriteWarning)) return;
  sramWrite(0, kPattern);
  std::array<uint8_t, kPattern.size()> found;
  sramRead(0, found);
  puts(found == kPattern ? "passed" : "failed");
}

constexpr MenuNode kSramEntries[] = {
    Action("Read SRAM", [] { ReadLocation(kSram); }),
    Action("Write SRAM", WriteSram),
    Action("Full SRAM write/read test", TestSram),
    Action("Dump SRAM to file", DumpSram),
    Action("Clear SRAM", ClearSram),
    Action("Test SRAM via byte write/read", TestSramBytes),
};

}  // namespace

constexpr MenuNode kFpgaMenu = Submenu("FPGA", kFpgaEntries);
constexpr MenuNode kSramMenu = Submenu("SRAM", kSramEntries);

}  // namespace zor
