// The menu's engine, its displays and its tools.
#include "sim/board/flash_card.h"
#include "tests/app/menu_user.h"
#include "tests/support/frame_bench.h"
#include "tests/support/ftp_user.h"

namespace zor::test {
namespace {

// ---- The walk ----

constexpr struct {
  // The lines to type from the main menu, split at "|" by MenuUser::Type(). The empty path types a
  // bare Enter, which draws the main menu again.
  const char* path;
  const char* title;
  // The highest number on the menu. Walk() looks for this entry and for the absence of the next
  // one, so a menu that gains or loses an entry fails until the number here follows.
  int entries;
} kSubmenus[] = {
    {"", "Main Menu", 6},
    {"1", "Network Configuration", 16},
    {"2", "Serial Port Setup", 5},
    {"2|1", "Serial Port 1 Setup", 5},
    {"2|2", "Serial Port 2 Setup", 5},
    {"2|3", "Serial Port 3 Setup", 5},
    {"2|4", "Serial Port 4 Setup", 5},
    {"3", "SNMP Setup", 2},
    {"3|1", "Trap Setup", 3},
    {"3|2", "Community Setup", 3},
    {"4", "Monitor and Control", 21},
    {"4|3", "Fan Speed Control", 4},
    {"4|4", "XPT Fan Speed Control", 3},
    {"4|5", "Show alarm settings", 2},
    {"4|21", "Video path self test", 4},
    {"5", "Runtime Statistics - Engineering Only", 5},
    {"6", "Engineering/Debug", 33},
    {"6|5", "FPGA", 2},
    {"6|6", "SRAM", 6},
    {"6|7", "RTC", 7},
    {"6|8", "Compact flash", 9},
    {"6|21", "Dorn Information", 5},
    {"6|22", "Boot file system", 2},
    {"6|25", "Redundancy Information", 2},
    {"6|29", "System Log", 3},
    {"6|29|1", "Setup System Log", 6},
    {"6|30", "Trace Information", 15},
    {"6|31", "Console Log", 3},
};

// Every entry that only shows something. One without a text shows little, or not in every mode.
constexpr struct {
  const char* path;
  // Any output contains the empty text, so such a row checks just that a menu prompt returns and
  // that telnet and serial agree. It cannot go with needs_router, as upgrade mode then expects the
  // text to be absent.
  const char* text = "";
  bool needs_router = false;
} kDisplays[] = {
    {"2|5"},
    {"4|1", "Speed(RPM)"},
    {"4|2", "Deg C"},
    {"4|6", "B-NET Front = "},
    {"4|7", "Card 0001", true},
    {"4|8", "Card 0001", true},
    {"4|9", "Card 0001", true},
    {"4|10", "Card 0001", true},
    {"4|11", "0559: 001", true},
    {"4|12", "0559: MM", true},
    {"4|13", "0559: ---", true},
    {"4|14", "Inputs = 576", true},
    {"4|20", "Xpts sent", true},
    {"6|21|1", "ZOR 3G output", true},
    {"6|23", "255.255.255.", true},
    {"6|25|1", "P = Priority", true},
    {"6|27", "1V2", true},
    {"6|28", "1: input :", true},
    {"4|15", "Broadcom #3"},
    {"4|16", "Duplex"},
    {"4|17", "MAC Address"},
    {"4|18|1", "<Chip "},
    {"4|19", "Not supported."},
    {"5|1", "S/W ver. 3.0 "},
    {"5|2", "F/W ver. "},
    {"5|3", "Scratch Register 4 = 0x"},
    {"5|4", "Timing Plane Information"},
    {"5|5", "PAL 50Hz"},
    {"6|1", "cache_size"},
    {"6|2", "nv_dump_cache_contents"},
    {"6|3", "user_menu        R                      25 "},
    {"6|4", "PAL 50Hz"},
    {"6|5|1|0", "Register 0x0 = 0xeb90\n"},
    {"6|6|1|131071", "offset 131071 val 0x"},
    {"6|7|1", "system clock: 20"},
    {"6|7|3|0", "offset 0 val 0x43\n"},
    {"6|8|2", " FrameConfig.zeld\n"},
    {"6|8|3|system00.zeld", "0010"},
    {"6|8|6|system00.zeld", " system00.zeld\n\n"},
    {"6|9", "Serial port status"},
    {"6|10", "incoming serial port statistics", true},
    {"6|12", "num ipfbs"},
    {"6|13", "total number of buffers"},
    {"6|14"},
    {"6|15", "FC-P off\n"},
    {"6|18", "18\noff\n"},
    {"6|21|3", "Dorn Stats"},
    {"6|22|1", "File Name"},
    {"6|22|2|nothing", "encountered getting file info"},
    {"6|26"},
    {"6|31|1", "No log info present"},
    {"6|31|2", "End of current console log"},
};

// Writes the title over the middle of a 50-character line. "Main Menu" has 9 characters, so it
// starts at (50 - 9) / 2 = 20, with 19 blanks before it and 20 after. A title must stay below 49
// characters to leave both bars standing.
std::string HeaderLine(std::string_view title) {
  return std::string("|" + std::string(48, ' ') + "|\n")
      .replace((50 - title.size()) / 2, title.size(), title);
}

// The last menu that `output` draws.
std::string LastMenu(const std::string& output) {
  // The version text stands below the title, so the search for a line start begins 40 characters
  // before it; otherwise the cut could fall behind the title that Walk() looks for. Without a
  // version text the position wraps to a huge number, and the last line that starts with a bar is
  // taken.
  return output.substr(output.rfind("\n|", output.rfind("(ZOR-FC v3.00 ") - 40));
}

// Visits every row of both tables in one session. Do() climbs three levels first, which is enough
// to leave the deepest menu, "6|29|1".
void Walk(const sim::RackOptions& options, bool has_router) {
  Rig rig(options);
  MenuUser user(rig);
  user.Wait(has_router ? 60s : 10s);
  for (const auto& [path, title, entries] : kSubmenus) {
    // The output holds each menu passed on the way, so the checks must look at the last one alone.
    const std::string menu = LastMenu(user.Do(path));
    EXPECT_TRUE(Contains(menu, HeaderLine(title))) << menu;
    EXPECT_TRUE(Contains(menu, "\n(" + std::to_string(entries) + ") ")) << menu;
    EXPECT_FALSE(Contains(menu, "\n(" + std::to_string(entries + 1) + ") ")) << menu;
  }
  for (const auto& [path, text, needs_router] : kDisplays) {
    // Drops what the serial console printed for earlier rows, so that the comparison below cannot
    // be met by old output.
    rig.console().Read();
    const std::string output = user.Do(path);
    std::string serial = rig.console().Read();
    std::erase(serial, '\r');
    EXPECT_TRUE(Contains(serial, output)) << "telnet lost some of " << path;
    // An equality, not an implication: a router text that turns up in upgrade mode fails as well.
    EXPECT_EQ(Contains(output, text), has_router || !needs_router) << path << ":\n" << output;
  }
  // No display may have restarted the controller on the way.
  EXPECT_EQ(rig.top().starts(), 1);
}

TEST(MenuWalk, InMasterMode) { Walk(OneController(), true); }
TEST(MenuWalk, InSlaveMode) { Walk(SlaveRack(), true); }
TEST(MenuWalk, InUpgradeMode) { Walk(UpgradeRack(), false); }

// ---- The engine ----

TEST(MenuEngine, DrawsAndEditsLinesOnTheSerialConsole) {
  Rig rig(UpgradeRack());
  Terminal& console = rig.console();
  ASSERT_TRUE(console.WaitFor("mounted media cflash"));
  // The comparisons below are exact, so start-up messages must have ended before the first key is
  // sent.
  rig.RunFor(10s);
  const auto typed = [&](std::string_view keys) {
    console.Read();
    console.Send(keys);
    rig.RunFor(500ms);
    std::string text = console.Read();
    std::erase(text, '\r');
    return text;
  };
  const std::string rule = " " + std::string(48, '-') + " \n";
  // Drops the echo of Enter, so that the rest can be appended to the echo of other choices.
  const std::string root = typed("\r").substr(1);
  EXPECT_TRUE(root.starts_with("\n" + rule + HeaderLine("Main Menu"))) << root;
  EXPECT_TRUE(root.ends_with("(6) Engineering/Debug\n\n(X) Exit\n> ")) << root;

  EXPECT_EQ(typed("X\r"), "X\n" + root);
  // The main menu offers no "S", and its numbers run from 1 to 6. A refusal draws the menu again.
  for (const std::string choice : {"s", "0", "7", "40", "-1"}) {
    EXPECT_EQ(typed(choice + "\r"), choice + "\nInvalid entry!!\n" + root);
  }
  EXPECT_EQ(typed("\b\x7f\n\xff"), "");
  // A choice holds two characters, so the 3 is neither kept nor echoed. Each backspace then prints
  // back, blank, back, and the line is empty again, which the next choice relies on.
  EXPECT_EQ(typed("123\b\b"), "12\b \b\b \b");
  EXPECT_TRUE(typed("1\r").ends_with("Set FTP Account\n\n(S) Save and Exit\n(X) Exit\n> "));
  EXPECT_EQ(typed("S\r"), "S\nNo changes, not saving.\n" + root);
}

// ---- The tools ----

class MenuTools : public testing::Test {
 protected:
  MenuTools() { user.Wait(10s); }

  // Must stand before `user`, which connects through it while being constructed and keeps a
  // reference to it.
  Rig rig{UpgradeRack()};
  MenuUser user{rig};
};

TEST_F(MenuTools, MakeFilesThatFtpFetches) {
  user.Expect("6|8|7|logs", "file created");
  // The menu's directory outlasts a return to the main menu, so the calls after this one still
  // work in "logs". The percent sign has to come through as plain text.
  user.Expect("6|8|1|\\logs\\|4|a.txt|hello 100%s", "create [cflash]logs/a.txt\nfile created");
  user.Expect("6|8|4|empty|", "file created");
  user.Expect("6|8|2", "      11 20");
  user.Expect("6|8|3|a.txt", "hello 100%s");
  user.Expect("6|6|2|y|131070|beef|4", "SRAM dump completed.");

  FtpUser ftp(rig, user.peer);
  const std::string sram = ftp.Fetch("sram.bin").value_or("");
  // 131071 words of two bytes, offsets 0 to 131070. The word written at 131070 is thus the last in
  // the file, high byte first.
  EXPECT_EQ(sram.size(), 262142u);
  EXPECT_TRUE(sram.ends_with("\xbe\xef"));
  ftp.Command("CWD logs");
  EXPECT_EQ(ftp.Fetch("a.txt"), "hello 100%s");
  EXPECT_EQ(ftp.Fetch("empty"), "");

  user.Expect("6|8|5|a.txt|5|empty", "file deleted");
  user.Expect("6|8|1|/|8|logs", "directory deleted");
  user.Expect("6|8|1|logs|2", "Error: no such directory [cflash].");
}

TEST_F(MenuTools, NeverTouchAnObjectThatWasNotNamedInFull) {
  // This name has 15 letters, the longest that is accepted. If the 16-letter names below were cut
  // to fit, they would hit this file, so its text is read again after the refusals.
  user.Expect("6|8|4|fifteen_letters|keep", "file created");
  user.Expect("6|8|5|fifteen_letters2", "error -1 encountered deleting file");
  user.Expect("6|8|4|fifteen_letters2|lost", "error -1 encountered creating file");
  user.Expect("6|8|4|fifteen_letters|" + std::string(256, 'x'), "error -1 encountered creating");
  user.Expect("6|8|3|fifteen_letters", "keep");
  user.Expect("6|8|7|d|1|d|8|", "error -1 encountered deleting directory");

  // A directory whose path leaves room for seven more characters.
  std::string directory = "d";
  // Each round makes a directory and enters it by its full path. Seven rounds give 1 + 7 * 16 =
  // 113 characters; "/sixsix" brings that to 120, and one more letter is refused.
  for (int depth = 0; depth < 7; ++depth) {
    user.Expect("6|8|7|fifteen_letters", "file created");
    user.Do("6|8|1|" + (directory += "/fifteen_letters"));
  }
  user.Expect("6|8|4|sixsix|keep", "file created");
  user.Expect("6|8|5|sixsix7", "error -1 encountered deleting file");
  // A capital Y does not confirm entry 9, so the card is not formatted and the file can still be
  // read.
  user.Expect("6|8|9|Y|3|sixsix", "keep");
}

TEST_F(MenuTools, ReportAFailingCard) {
  auto& faults = rig.top().device<sim::FlashCard>().faults();
  constexpr uint32_t kBehindTheRootDirectory = 400;
  // Low sectors still take writes, so the file can be created and the failure comes with its
  // contents. The 6 in the message below is the length of "second".
  faults.write_fails = [](uint32_t sector) { return sector > kBehindTheRootDirectory; };
  user.Expect("6|8|4|a.txt|second", "error writing file (0, 6)");
  const std::string output = user.Do("6|6|4");
  EXPECT_TRUE(Contains(output, "Error writing to file.")) << output;
  EXPECT_FALSE(Contains(output, "completed"));
}

TEST_F(MenuTools, WriteOnlyWhatWasGivenInFull) {
  user.Expect("6|5|2|16 1234", "is now 0x1234 (you asked for 0x1234)");
  // Missing halves, a digit that is not hexadecimal, a register out of range, and nine digits
  // where 32 bits hold eight.
  for (const std::string answer : {"", "16", "16,", "16,z", ",5", "800,1", "16,123456789"}) {
    user.Expect("6|5|2|" + answer, "\ninvalid\n");
  }
  user.Expect("6|5|1|800", "\ninvalid\n");
  // Shows the register written above, and so proves that none of the refused answers changed it.
  user.Expect("5|3", "Scratch Register 1 = 0x1234");

  user.Expect("6|6|2|y|100000|abcd", "offset 100000 val 0xabcd");
  user.Expect("6|7|4|30000|5a", "offset 30000 val 0x5a");
  // Cut to fit, "1000001" would become the offset 100000 and "12345" the value 1234. The two reads
  // after the loop would show such a write, as both words must keep their first values.
  for (const std::string answers :
       {"6|2|y|", "6|2|y|131072", "6|2|y|1000001", "6|2|y|100000|", "6|2|y|100000|12345",
        "6|2|y|100000|-1", "6|2|Y", "6|1|131072", "7|4|", "7|4|32760", "7|4|30000|z"}) {
    user.ExpectNot("6|" + answers, " val 0x");
  }
  user.Expect("6|6|1|100000", "val 0xabcd");
  user.Expect("6|7|3|30000", "val 0x5a");
}

TEST_F(MenuTools, TestTheMemories) {
  const std::string sram = user.Do("6|6|3|y|1|300");
  EXPECT_TRUE(Contains(sram, "writing...\n511\n510\n"));
  EXPECT_TRUE(Contains(sram, "\n1\n0\npassed\nclearing SRAM...\n"));
  // The test clears the memory after it passes, so a word from the middle reads as zero.
  EXPECT_TRUE(Contains(sram, "offset 300 val 0x0000"));
  user.Expect("6|6|6|y", "passed");
  user.Expect("6|7|5", "\n0\npassed\nclearing GP memory...\n");
  // The progress of the memory tests must not fill the console log.
  user.ExpectNot("6|31|2", "writing...");
}

TEST_F(MenuTools, SwitchOffAndClearWhatTheyName) {
  user.Expect("6|16|3|17|3|15", "S3 off");
  // Entry 19 takes no answer: the 18 is the next choice, whose echo and display are what is
  // expected.
  user.Expect("6|19|18", "18\non\n");
  user.Expect("6|20|18", "18\noff\n");
  user.Expect("6|22|2|app", " app\n\n");

  // The first clearing is declined. The expected text begins with the echoed offset, which tells
  // the final read from the report of the write before it.
  user.Expect("6|6|2|y|100000|abcd|5|n|1|100000", "100000\noffset 100000 val 0xabcd");
  user.Expect("6|6|5|y|1|100000", "offset 100000 val 0x0000");
  user.Expect("6|7|4|30000|5a|6|3|30000", "offset 30000 val 0x00");
  // Do() discards the main menu it starts from, so these words could come from nothing but the
  // log.
  user.ExpectNot("6|31|3|2", "Main Menu");
}

TEST_F(MenuTools, SetTheClock) {
  user.Expect("6|7|2|2028|2|29|23|59|0|1", "Date: February 29, 2028\nTime (hh:mm:ss): 23:59:0");
  for (const std::string answers : {"2100", "1999", "", "20301", "2030|13", "2030|2|29",
                                    "2030|4|31", "2030|1|1|", "2030|1|1|24", "2030|1|1|0|0|60"}) {
    user.Expect("6|7|2|" + answers, "\ninvalid\n");
  }
  user.Expect("6|7|7|10.20.0.254", "Unable to get time from SNTP server");
  // The clock still runs on from 23:59:00, so everything since then must take less than a minute
  // of simulated time.
  user.Expect("6|7|1", "system clock: 2028/Feb/29 23:59:");

  UdpPort& server = user.peer.Udp(123);
  uint32_t seconds = 2208988800u + 1893499200u;  // Noon on New Year's Day 2030.
  // An SNTP answer of 48 bytes: the transmit time is at byte 40, as whole seconds since 1900 and
  // then a fraction, here one half. Each answer is a second later than the one before.
  server.OnDatagram([&](const UdpDatagram& request) {
    server.SendTo(request.source, request.source_port,
                  std::string(40, '\1') + Be32(seconds++) + Be32(0x80000000));
  });
  user.Expect("6|7|7|10.20.0.254", "time set to 2030/01/01 12:00:01.");
  user.Reboot();
  user.Expect("6|7|1", "Date: January 1, 2030");
}

TEST_F(MenuTools, StopLeavesItsPanicInTheSessionLog) {
  // Neither a capital Y nor an empty answer confirms, so nothing restarts here. The count of two
  // starts below depends on that. The session stays in menu 6, ready for the next choice.
  user.Do("6|32|Y|33|");
  // Sent directly, because Type() would wait for a prompt that a stopped controller does not
  // print.
  user.telnet.Send("32\ry\r");
  ASSERT_TRUE(rig.console().WaitFor("END OF LINE"));
  user.Connect(kTopAddress);
  EXPECT_EQ(rig.top().starts(), 2);
  user.Expect("6|31|1", "panic[user_menu]: Stop from menu");
}

TEST(MenuStartUp, FormatsABlankCardWhileStartUpWaitsForIt) {
  sim::RackOptions options = SlaveRack();
  options.card = sim::CardKind::kBlank;
  Rig rig(options);
  MenuUser user(rig);
  user.Wait(10s);
  // The menu answers before the card is mounted. Formatting it from here is what lets start-up go
  // on.
  user.Expect("6|8|2", "Error: no such directory [cflash].");
  user.Expect("6|8|9|y|4|a.txt|hello", "file created");
  EXPECT_TRUE(rig.console().WaitFor("Done mounting compact flash."));
  EXPECT_EQ(FtpUser(rig, user.peer).Fetch("a.txt"), "hello");
}

TEST(MenuRouterTools, WorkTheCardsAndOnlySignalsThatExist) {
  Rig rig(SmallRouter());
  FrameBench bench(rig);
  bench.Take(3, 9);
  bench.peer.SetLinkUp(false);  // The operator has its address.
  MenuUser user(rig);
  // The last numbers are an output and two inputs. The answers try an output of 0 or too high, a
  // first input above 1152 and a second input of 0.
  for (const std::string answers : {"0", "1745", "3|1153", "3|5|0", "30000"}) {
    user.Expect("6|21|5|y|1|1|" + answers, "\ninvalid\n");
  }
  // 1152 is the last input accepted; 1153, 0 and an empty answer leave input B as it was.
  user.Expect("4|21|1|1152|2|1153|2|0|2|", "Input A = 1152, Input B = 2\n(1)");
  user.Expect("4|21|4|1729", "Output out of range!");
  user.ExpectNot("4|21|4|1|2|n|3|Y", "Starting");
  EXPECT_EQ(bench.Trace(3), 9);

  user.Expect("6|21|5|y|x||10|1|3|5|6", "invalid, try again > \ninvalid, try again > 10");
  // Output 3 swings between the two inputs, so the first must come round again.
  for (const int input : {5, 6, 5}) {
    EXPECT_TRUE(rig.RunUntil([&] { return bench.Trace(3) == input; }, 1s));
  }
  user.Do("6|21|5|y|0|1|3|5|6");
  user.Expect("4|21|1|7|4|3|3|y", "OP3: Routing IP7 to OP3");
  EXPECT_EQ(bench.Trace(3), 7);

  user.Do("6|21|4|y");
  EXPECT_TRUE(rig.RunUntil([&] { return bench.Trace(3) == 2; }, 3s));
  // The same entry switches the cycling off again. The wait lets a last change pass before the
  // output is watched for two seconds.
  user.Do("6|21|4|y");
  user.Wait(1s);
  EXPECT_FALSE(rig.RunUntil([&, was = bench.Trace(3)] { return bench.Trace(3) != was; }, 2s));

  user.Do("3|1|1|10.20.0.9|3");
  constexpr int kNetworkRegisters = 127, kTrapAddress = 22, kTrapControl = 26;
  // The address is written one byte to a register, last byte first: 9 in register 22 and 10 in
  // register 25.
  for (const int slot : {1, 65}) {
    const sim::Card& card = *bench.backplane.CardIn(slot);
    EXPECT_EQ(card.Written(kNetworkRegisters, kTrapAddress), 9);
    EXPECT_EQ(card.Written(kNetworkRegisters, kTrapAddress + 3), 10);
    EXPECT_EQ(card.Written(kNetworkRegisters, kTrapControl), 0);
  }

  // "14" must not be taken for 4, so S4 stays off.
  user.Expect("6|16|3|16|14|15", "S3 on\nS4 off");
  user.Expect("6|15", "SC-P off");
}

}  // namespace
}  // namespace zor::test
