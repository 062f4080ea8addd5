// The configuration cycle and its readers, from files on the card to bound protocols.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "sim/host/card_files.h"
#include "syscon/config_manager.h"
#include "tests/syscon/idle_board.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {
namespace {

template <EProtocolType kType>
struct Typed final : TestProtocol {
  Typed() : TestProtocol(kType) {}
};

struct Pools {
  std::array<Typed<EProtocolType::BRIMAL>, 5> brimal;
  std::array<Typed<EProtocolType::IVORDA_SLAVE>, 1> slave;
  std::array<Typed<EProtocolType::VORDA_DUMB>, 2> hosted;
  std::array<Typed<EProtocolType::VORDA_KPC_ROUTER>, 1> kpc;
  std::array<Typed<EProtocolType::BRIMAL_ROUTER>, 1> link;
};
// From is used as a plain function pointer and gets no owner, so it finds the pools of the running
// test through this global. SetUp must set it before FillProtocolPool makes the first call through
// kClasses.
Pools* pools;

// An index past the end yields null, which marks where the pool stops: From<&Pools::hosted> gives
// a protocol for 0 and 1, then null for 2.
template <auto kPool>
CMappedProtocol* From(size_t index) {
  return index < (pools->*kPool).size() ? &(pools->*kPool)[index] : nullptr;
}

constexpr ProtocolClass kClasses[] = {
    {kBrimalProfile, From<&Pools::brimal>},      {kVordaSlaveProfile, From<&Pools::slave>},
    {kVordaHostedProfile, From<&Pools::hosted>}, {kVordaKpcProfile, From<&Pools::kpc>},
    {kBrimalRouterProfile, From<&Pools::link>},
};

struct Controller {
  Pools pools;
  CProtocolManager protocols;
  CPortManager ports;
  CDeviceManager devices;
  CNameTableManager names;
  CRouterHolder routers;
  CConfigManager config;
};

class ScConfig : public testing::Test {
 protected:
  void SetUp() override {
    pools = &sc->pools;
    board.Run([&] {
      sc->devices.Init();
      sc->names.Init();
      FillProtocolPool(sc->protocols, kClasses);
      sc->protocols.InitResources(&config, &sc->devices, &sc->names);
      sc->ports.Init();
      config.Init(&sc->protocols, &sc->ports, &sc->devices, &sc->names, &sc->routers, kClasses);
    });
  }

  // Runs one cycle with these files changed, and returns what it printed.
  std::string Configure(const sim::CardFiles& files) {
    // Reading throws away what earlier cycles printed, so the string returned at the end holds
    // this cycle alone.
    board.console().Read();
    board.Run([&] {
      // The files are written before the shutdown, so Configure reads the new text. Files that are
      // not in the list stay as they were on the card.
      for (const auto& [name, text] : files) IdleBoard::WriteFile(name, text);
      config.Shutdown();
      config.Configure();
    });
    return board.console().Read();
  }

  TestProtocol& Active(int index) {
    CProtocol* protocol = nullptr;
    board.Run([&] { protocol = sc->protocols.GetProtocol(index); });
    // The function returns a reference, so a missing protocol has to end the test by an exception.
    // The cast below holds because each pool is made of TestProtocol objects.
    if (protocol == nullptr) throw std::runtime_error("no protocol " + std::to_string(index));
    return *static_cast<TestProtocol*>(protocol);
  }

  static void ExpectLines(const std::string& console, std::initializer_list<const char*> lines) {
    size_t position = 0;
    for (const char* line : lines) {
      // The appended line end fixes where a text stops but not where it starts, so a prefix on the
      // console is accepted. Searching on from the last match enforces the order.
      position = console.find(line + std::string("\r\n"), position);
      ASSERT_NE(position, std::string::npos) << "missing or out of order: " << line << console;
    }
  }

  // sc must be declared before config, whose initialiser reads it. Members are destroyed in
  // reverse, so the board goes first and the controller outlives it.
  std::shared_ptr<Controller> sc = MakeZeroed<Controller>();
  CConfigManager& config = sc->config;
  IdleBoard board;
};

TEST_F(ScConfig, ANewCardGivesFiveClientPortsAndThePipe) {
  const std::string console = Configure({});
  ExpectLines(console,
              {"Load file [cflash]/system00.zeld", "Protocol - Brimal started on fixed port",
               "Protocol - Brimal Router started on virtual serial port",
               "Interface - TCP server socket (port 4003) initialised",
               "Protocol - Brimal on TCP started", "Protocol Manager - Start requested"});
  for (const char* trouble : {"ERROR", "WARNING", "Line "})
    EXPECT_FALSE(Contains(console, trouble));

  EXPECT_EQ(Active(0).GetPort()->GetPortNumber(), 25);
  EXPECT_EQ(Active(5).GetPort()->GetPortNumber(), 4003);
  TestProtocol& link = Active(1);
  // Indices start at 0, so 575 is the last of 576 and is named DST 576. The link accepts a mask of
  // several levels but passes on V alone, and source 576 is outside its range.
  EXPECT_EQ(link.MapXptToPhysical(575, 574, kScAllLevels)[0], (TCrosspoint{575, 574, kV}));
  EXPECT_TRUE(link.MapXptToPhysical(576, 0, kV).empty());
  EXPECT_STREQ(sc->names.GetSystemNameTable()->GetName(ENameKind::kDest, 575), "DST 576");
  EXPECT_STREQ(sc->names.GetDisplayNameTable()->GetName(ENameKind::kSource, 0), "S1");

  TestProtocol& client = Active(2);
  board.Run([&] {
    EXPECT_TRUE(client.Salvo(0));
    // The text reads destination<source/level mask, with V, A and B as 1, 2 and 4. The default
    // salvo 0 routes source 10 to destination 0 on level V, and so on up to source 13 on
    // destination 3.
    EXPECT_EQ(link.Sent(), "take 0<10/1;take 1<11/1;take 2<12/1;take 3<13/1;");
  });
}

TEST_F(ScConfig, EachProtocolGetsTheSettingsThatItObeys) {
  // Three protocol types get the same settings, and the checks show which of them each type obeys.
  // The x in ValidLevels ends the list, so the B after it does not count.
  const std::string settings = R"(SourceOffset = -3  DestinationOffset = 100
      ValidDestStart = 101  ValidDestEnd = 2000  ValidLevels = VAxB  ControllingProtocol = 1
      ControllingLevels = AB  AllowUpdatesAsTakes = 2  PeriodicPoll = 500  RefreshOnConnection = 1
      ProtocolCustom = panelstatus })";
  const std::string console = Configure(
      {{"system00.zeld",
        "systemMode = sc  systemMode = Bridge  configName = Longer  configName = A\n"
        "object Port(1) { Interface = COM2  Protocol = BRIMAL " +
            settings + "object Port(2) { Interface = VORDA2  Protocol = IVORDA_SLAVE " + settings +
            "object Port(3) { Interface = VORDA3  Protocol = VORDA_KPC_ROUTER " + settings +
            "object Port(21) { Interface = COM1 }  object ExtScLev(2) { TrigLev = AP }"
            "object ExtScLev(9) { TrigLev = V }"}});
  ExpectLines(console,
              {"Interface - Serial 2 initialised", "Protocol - Brimal on COM2 started",
               "Interface - Vorda 2 initialised", "Protocol - Vorda (Slave) on VORDA2 started",
               "Protocol - KPC Vorda Router Protocol on VORDA3 started"});
  // Both settings are given twice. The mode is still sc after the second value, while the second
  // configName replaces the first and leaves nothing of its longer text.
  EXPECT_EQ(sc->protocols.GetSystemMode(), ESystemMode::kSc);
  EXPECT_EQ(config.configName.view(), "A");
  EXPECT_EQ(config.GetTriggerLevels(1), kA);

  // The fixed port and the pipe come first, so the ports of the file start at index 2. The offsets
  // give 5 - 3 = 2 and 5 + 100 = 105. The level shift is -1 because the valid levels begin at V
  // and the controlling levels one higher, at A.
  TestProtocol& brimal = Active(2);
  EXPECT_EQ(brimal.MapSourceIn(5), 2);
  EXPECT_EQ(brimal.MapDestIn(5), 105);
  EXPECT_EQ(brimal.GetWindowStart(), 100);
  EXPECT_EQ(brimal.GetValidLevels(), kV | kA);
  EXPECT_EQ(brimal.GetLevelShift(), -1);
  EXPECT_EQ(brimal.GetPeriodicPoll().interval_ms, 500U);
  EXPECT_FALSE(brimal.GetPeriodicRefresh().enabled);
  EXPECT_TRUE(brimal.RefreshesOnConnection() && brimal.ReportsDeviceStatus());

  TestProtocol& slave = Active(3);
  EXPECT_TRUE(slave.IsUpdateAsTakeDest(100) && slave.IsControlledLevel(0, 2));
  EXPECT_EQ(slave.GetLevelShift(), 0);
  EXPECT_FALSE(slave.GetPeriodicPoll().enabled || slave.IsNoSourceAllowed());

  // This type ignores the offsets and ControllingProtocol, so destination 5 stays 5. ValidDestEnd
  // = 2000 is cut to the last destination, index 1023.
  TestProtocol& kpc = Active(4);
  EXPECT_EQ(kpc.GetWindowEnd(), 1023);
  EXPECT_EQ(kpc.MapDestIn(5), 5);
  EXPECT_FALSE(kpc.IsControlling(0));
}

TEST_F(ScConfig, WhatFailsIsReportedAndTheRestRuns) {
  // Port 3 asks for COM1, which port 2 already holds. The TCP port 69536 would become 4000 if it
  // were cut to 16 bits, so the message has to show the full number. sysnames.zeld has four #
  // signs where the valid name files have five.
  const std::string console = Configure({{"system00.zeld", R"(
      object Port(1) { Interface = COM6  Protocol = BRIMAL }
      object Port(2) { Interface = COM1  Protocol = BRIMAL }
      object Port(3) { Interface = COM1  Protocol = BRIMAL }
      object Port(4) { Interface = COM7  Protocol = BRIMAL }
      object Port(5) { Interface = TCP  TcpPort = 4004  Protocol = BRIMAL }
      object Port(6) { Interface = TCP  TcpPort = 69536  ClientIp = "10.20.0.9" }
      object Port(7) { Interface = UDP  UdpPort = 5000  Protocol = PIVOLAN }
      object Port(8) { Interface = COM2  Protocol = BRIMAL_ROUTER }
      object Device(1) { deviceType = Router  deviceVorda = 26 }
      x = ,
      object Port(9) { Interface = COM3  Protocol = BRIMAL })"},
                                         {"sysnames.zeld", "####x"}});
  ExpectLines(
      console,
      {"ERROR: Invalid config file sysnames.zeld", "Protocol - Brimal started on fixed port",
       "ERROR: Serial 6 could not start", "Protocol - Brimal on COM1 started",
       "ERROR: Serial 1 could not start", "ERROR: Serial 7 could not start",
       "ERROR: TCP client socket (port 69536) could not start",
       "Interface - UDP socket (port 5000) initialised",
       "WARNING: Failed to allocate protocol type 4", "WARNING: Failed to allocate protocol type 7",
       "Could not allocate router device 1a"});
  EXPECT_TRUE(Contains(console, "Line 11: Syntax error"));
  EXPECT_FALSE(Contains(console, "4004") || Contains(console, "COM3"));
}

TEST_F(ScConfig, DevicesGoToTheProtocolsThatServeThem) {
  const std::string console = Configure({{"router00.zeld", "x = ,"},
                                         {"router1a.zeld", "object Dst(1) { InputMonitor = 1 }"},
                                         {"panel.zeld", std::string(150, '#')},
                                         {"system00.zeld", R"(
      object Port(1) { Interface = VORDA1  Protocol = VORDA_DUMB }
      object Port(2) { Interface = VORDA2  Protocol = VORDA_DUMB }
      object Port(3) { Interface = VORDA3  Protocol = VORDA_KPC_ROUTER }
      object Port(4) { Interface = TCP  TcpPort = 99  RemoteIp = "10.20.0.265"
                       Protocol = BRIMAL_ROUTER }
      object Device(1) { deviceType = Panel  deviceVorda = 1  deviceConfig = "panel.zeld" }
      object Device(2) { deviceType = Panel  deviceVorda = 2  deviceInterface = VORDA2 }
      object Device(3) { deviceType = Kpc  deviceVorda = 3 }
      object Device(4) { deviceType = Panel  deviceVorda = 4  deviceProtocol = VORDA_KPC_ROUTER }
      object Device(5) { deviceType = Router  deviceVorda = 26  deviceInterface = TCP
                         deviceInterfaceId = 99  deviceIp = "10.20.0.9" })"}});
  // Device 1 names no interface and goes to both hosted ports, while device 2 goes to VORDA2
  // alone. Device 4 is a panel that asks for the KPC protocol, so it is refused and does not
  // become present. Device 5 is 26, or 1a in hexadecimal, which also names its file router1a.zeld.
  ExpectLines(console, {"Could not parse local router mapping file",
                        "Device - Device 1 attached to Vorda (Hosted Mode) protocol",
                        "Device - KPC Device 3 attached to Vorda (KPC Router) protocol",
                        "WARNING: Could not attach device 4 to any protocol",
                        "Device - Found router device 1a",
                        "Device - Router Device 1a attached to Brimal Router Control Protocol"});
  EXPECT_EQ(sc->protocols.GetLocalRouter(), nullptr);
  EXPECT_EQ(pools->link[0].GetDeviceId(), 26);
  EXPECT_EQ(pools->link[0].GetRouterMap()->GetMonitorInput(0), 0);
  for (const int id : {1, 2, 3, 4, 26}) EXPECT_EQ(sc->devices.IsPresent(id), id != 4) << id;

  const auto files = MakeZeroed<CDeviceFileTable>();
  board.Run([&] {
    EXPECT_EQ(pools->hosted[0].Sent(), "device 1 panel.zeld;");
    EXPECT_EQ(pools->hosted[1].Sent(), "device 1 panel.zeld;device 2 -;");
    EXPECT_EQ(pools->kpc[0].Sent(), "device 3 -;");

    // A zeroed table takes no entries until Reset has run.
    EXPECT_EQ(files->AddEntry(1, EDeviceType::kPanel, 0, "panel.zeld", ""), nullptr);
    files->Reset();
    files->SetRoot("[cflash]/");
    const auto* entry = files->AddEntry(1, EDeviceType::kPanel, 0, "panel.zeld", "");
    std::array<char, 100> buffer;
    // panel.zeld has 150 bytes, so 100 bytes from offset 100 give the last 50, and offset 200 is
    // past the end and gives 0. A missing file gives -1, which keeps it apart from an end of file.
    EXPECT_EQ(files->ReadEntry(entry, buffer.data(), 100, 100), 50);
    EXPECT_EQ(files->ReadEntry(entry, buffer.data(), 200, 100), 0);
    EXPECT_EQ(files->ReadFileClipped("missing", buffer.data(), 0, 100), -1);
  });
}

TEST_F(ScConfig, ASalvoHoldsOnlyWhatThisFileStored) {
  const auto entry = [](int number, const std::string& source, int dest) {
    return "object SalvoXpt(" + std::to_string(number) +
           ") { salvoXptLevels = V  salvoXptSrc = " + source +
           " salvoXptDest = " + std::to_string(dest) + " }\n";
  };
  Configure({{"system00.zeld", entry(1, "1", 1) + entry(2, "2", 2) + entry(4, "4", 4)}});
  // Source 2305 is out of range, 65537 would become 1 if it were cut to 16 bits, and 1745 is no
  // slot of the salvo. Entries 3 and 5 remain, and nothing of the first file may fire.
  Configure({{"system00.zeld", entry(5, "5", 5) + entry(3, "3", 3) + entry(2, "2305", 2) +
                                   entry(4, "65537", 4) + entry(1745, "6", 6)}});
  // The count is the highest filled slot, not the number of entries: slots 1, 2 and 4 are empty.
  // Entries fire by slot, so 3 goes before 5 although the file has them the other way round.
  EXPECT_EQ(config.GetSalvo(0)->count(), 5);
  TestProtocol& client = Active(0);
  board.Run([&] {
    client.Salvo(0);
    EXPECT_EQ(pools->link[0].Sent(), "take 2<2/1;take 4<4/1;");
  });
}

TEST_F(ScConfig, RouterMapAndNamesIgnoreNumbersOutOfRange) {
  Configure({{"router00.zeld", R"(
      object KnownAudioOffsets() {
        AudioOutputOffset = 16  AudioInputOffset = 32  AudioOffsetLevels = AB }
      object Dst(5) { OutputMonitor = 1  OutputMonitor = 9
        object LevelOutput(1) { OutputNumber = 7  OutputLevel = B }
        object LevelOutput(2) { OutputNumber = 7 }
        object LevelOutput(3) { OutputNumber = 0 }
        object LevelOutput(4) { OutputNumber = 65537 }
        object LevelOutput(0) { OutputNumber = 9 } }
      object Dst(65537) { InputMonitor = 1  object LevelOutput(1) { OutputNumber = 1 } }
      object Src(2) { object LevelInput(3) { InputNumber = 1 }
                      object LevelInput(2) { InputNumber = 2147483647 } })"},
             {"sysnames.zeld", R"(##### sN = first  numSources = 5000  numLevels = 2
      object Source(3) { sN = "0123456789AB"  sRm = 9  sLevels = AB }
      object Src(4) { sRm = 0 }  object Src(5) { sRm = 65537 }  object Src(65537) { sN = wrapped }
      object Level(2) { lN = Audio })"}});
  const CRouterMap& map = sc->protocols.GetLocalRouter()->map();
  // Output 7 is stored as 6, and its level B reads as 3 because physical levels count from 1.
  // Level A is one of AudioOffsetLevels, so the same output becomes 6 + 16 = 22. Input 1 on level
  // B becomes 0 + 32 = 32.
  EXPECT_EQ(map.GetPhysicalDest(4, 0), 6);
  EXPECT_EQ(map.GetPhysicalDestLevel(4, 0), 3);
  EXPECT_EQ(map.GetPhysicalDest(4, 1), 22);
  EXPECT_EQ(map.GetPhysicalSource(1, 2), 32);
  EXPECT_TRUE(map.IsMonitorOutput(4));
  // These numbers must be dropped, not wrapped: output 0, 65537 as an output and as a destination,
  // which would both become 1 in 16 bits, and input 2147483647, which overflows a 32-bit int once
  // the offset of 32 is added.
  for (const TSrcDest unmapped :
       {map.GetPhysicalDest(4, 2), map.GetPhysicalDest(4, 3), map.GetPhysicalDest(0, 0),
        map.GetPhysicalSource(1, 1), map.GetMonitorInput(0)}) {
    EXPECT_EQ(unmapped, kInvalidSrcDest);
  }

  const CNameTable& names = *sc->names.GetSystemNameTable();
  EXPECT_STREQ(names.GetName(ENameKind::kSource, 0), "first");
  EXPECT_STREQ(names.GetName(ENameKind::kSource, 2), "0123456789");
  EXPECT_STREQ(names.GetName(ENameKind::kLevel, 1), "Audio");
  EXPECT_EQ(names.source_count(), kScSources);
  // sRm = 9 ties source 3 to physical index 8, while 0 and 65537 leave sources 4 and 5 without
  // one. numLevels = 2 leaves V and A, so B in sLevels does not count.
  EXPECT_EQ(names.MapToLogical(ENameKind::kSource, 8), 2);
  EXPECT_EQ(names.MapToPhysical(ENameKind::kSource, 3), kInvalidSrcDest);
  EXPECT_EQ(names.MapToPhysical(ENameKind::kSource, 4), kInvalidSrcDest);
  EXPECT_TRUE(names.SourceHasLevel(2, 1));
  EXPECT_FALSE(names.SourceHasLevel(2, 0) || names.SourceHasLevel(2, 2));
}

TEST_F(ScConfig, NoPoolRunsDryInFiftyCycles) {
  Configure({{"router00.zeld", ""}, {"disnames.zeld", "#####"}, {"system00.zeld", R"(
      object Port(1) { Interface = TCP  TcpPort = 4000  Protocol = BRIMAL }
      object Port(2) { Interface = COM1  Protocol = BRIMAL }
      object Port(3) { Interface = UDP  UdpPort = 5000  Protocol = BRIMAL }
      object Port(4) { Interface = TCP  TcpPort = 99  ClientIp = "10.20.0.9"  Protocol = BRIMAL })"}});
  // The four ports, the fixed port and the pipe use up the five Brimal protocols and the one
  // router, so an object not given back would lower the count of 6 in the next cycle. Each cycle
  // also brings 100 new names; the last is 49 * 100 + 100, or s5000.
  for (int cycle = 0; cycle < 50; ++cycle) {
    std::string names = "#####\n";
    for (int n = 1; n <= 100; ++n) {
      names += "obj Src(" + std::to_string(n) + "){sN=s" + std::to_string(cycle * 100 + n) + "}";
    }
    const std::string console = Configure({{"sysnames.zeld", names}});
    ASSERT_EQ(CountOf(console, "Protocol - "), 6U) << console;
  }
  EXPECT_STREQ(sc->names.GetSystemNameTable()->GetName(ENameKind::kSource, 99), "s5000");
}

}  // namespace
}  // namespace zor::test
