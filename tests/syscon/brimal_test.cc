// The Brimal codec, and what the protocols make of a router map. The rest of their behaviour is
// tested on whole racks.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <vector>

#include "syscon/config/name_table_manager.h"
#include "syscon/config/router_holder.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/protocols/brimal_control_protocol.h"
#include "syscon/protocols/brimal_router_protocol.h"
#include "tests/support/kernel_rig.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {
namespace {

// A line with its CR, in memory that ends with it, so that the sanitizer sees a read beyond.
class ExactLine {
 public:
  // The bytes are copied to a vector because a std::string keeps a terminating null after its
  // text, and a read one past the end would go unseen there. An empty `end` gives a line cut off
  // before its CR.
  explicit ExactLine(const std::string& text, std::string_view end = "\r") {
    const std::string whole = text + std::string(end);
    bytes_ = std::vector<char>(whole.begin(), whole.end());
  }
  operator std::string_view() const { return {bytes_.data(), bytes_.size()}; }  // NOLINT

 private:
  std::vector<char> bytes_;
};

// Flattens a message to one string that the table can compare. The crosspoint comes first, as
// destination<source/levels, and only if it differs from a default one; the fields of the
// message's kind follow.
std::string Describe(const TBrimalMessage& message) {
  std::ostringstream text;
  const TCrosspoint& xpt = message.xpt;
  if (xpt != TCrosspoint{}) text << xpt.dest << '<' << xpt.source << '/' << xpt.levels;
  switch (message.kind) {
    case BRIMAL_POLL:
      text << message.poll.code << ' ' << message.poll.device;
      break;
    case BRIMAL_LOCK:
      text << message.lock.subKind << ' ' << message.lock.number << ' ' << message.lock.state;
      break;
    case BRIMAL_NAME_READ:
    case BRIMAL_NAME_WRITE:
      text << message.name.subKind << ' ' << message.name.index << ' ' << message.name.name.view();
      break;
    case BRIMAL_SALVO_EDIT:
      text << '#' << message.edit.subKind << ' ' << message.edit.number;
      break;
    case BRIMAL_KEYWORD:
      text << message.keyword.word;
      for (const std::string_view argument : message.keyword.args) text << '|' << argument;
      break;
    case BRIMAL_AT_FIELDS:
    case BRIMAL_AT_RM:
      for (const uint32_t value : message.at.values) text << value << ' ';
      text << message.at.rest;
      break;
    default:
      break;
  }
  return text.str();
}

// Crosspoint numbers lose 1 on the way in: .SA001,002 gives destination 0, source 1 and mask 2 for
// level A. Source 0 becomes 9999, as in .S2,0. Poll fields are hexadecimal, so .#45,0A gives 69
// and 10. A name is cut to 19 characters, a keyword keeps at most ten arguments, and a trailing
// empty argument is dropped.
TEST(BrimalCodec, ParsesEveryKind) {
  const struct {
    std::string line;
    EBrimalKind kind;
    std::string body;
  } kCases[] = {
      {".SA001,002", BRIMAL_TAKE, "0<1/2"},
      {".SVAP3,4 ignored", BRIMAL_TAKE, "2<3/3"},
      {".S2,0", BRIMAL_TAKE, "1<9999/0"},
      {".SO1,12345", BRIMAL_TAKE, "0<12344/32768"},
      {".SV00001,00002", BRIMAL_TAKE, "0<1/1"},
      {".UV1,10000", BRIMAL_TALLY, "0<9999/1"},
      {".UV65536,65536", BRIMAL_TALLY, "65535<65535/1"},
      {".A", BRIMAL_ACK, ""},
      {".AV005x007", BRIMAL_INTERROGATE_REPLY, "4<6/1"},
      {".AT1:2:3:4:5", BRIMAL_AT_FIELDS, "1 2 3 4 5\r"},
      {".AT1.2", BRIMAL_AT_FIELDS, "1 0 0 0 .2\r"},
      {".ATRM7", BRIMAL_AT_RM, "7 0 0 0 "},
      {".#45,0A", BRIMAL_POLL, "69 10"},
      {".#00000045,0000001f", BRIMAL_POLL, "69 31"},
      {".#12,x", BRIMAL_POLL, "18 0"},
      {".Eh", BRIMAL_ERROR, ""},
      {".P", BRIMAL_REFRESH, ""},
      {".IA005", BRIMAL_INTERROGATE, "4<0/2"},
      {".IA5-7", BRIMAL_INTERROGATE_LIST, "4<0/2"},
      {".BU0", BRIMAL_LOCK, "0 0 0"},
      {".BA5,255", BRIMAL_LOCK, "3 5 255"},
      {".BI5,6", BRIMAL_LOCK_QUERY_LIST, ""},
      {".RMBA", BRIMAL_NAME_READ, "0 1 "},
      {".WS3,ABCDEFGHIJ KLMNOPQRSTUVWX", BRIMAL_NAME_WRITE, "4 2 ABCDEFGHIJ KLMNOPQR"},
      {".WE3,", BRIMAL_NAME_WRITE, "2 2 "},
      {".LV2,-", BRIMAL_L_QUERY, "1<0/1"},
      {".LV-,4", BRIMAL_L_PAIR, "0<3/1"},
      {".QL", BRIMAL_SALVO_EDIT, "#5 -1"},
      {".QF12", BRIMAL_SALVO_EDIT, "#4 12"},
      {".QSV2,3", BRIMAL_SALVO_EDIT, "1<2/1#2 -1"},
      {".&MONSRC,1,,12,", BRIMAL_KEYWORD, "MONSRC|1||12"},
      {".$X,0,1,2,3,4,5,6,7,8,9,a", BRIMAL_KEYWORD, "X|0|1|2|3|4|5|6|7|8|9"},
      {".&" + std::string(62, 'K'), BRIMAL_KEYWORD, std::string(62, 'K')},
  };
  for (const auto& [line, kind, body] : kCases) {
    SCOPED_TRACE(line);
    // The line has a name, not just a temporary's life, so it is still in memory when Describe
    // reads the message, even if fields point into it.
    const ExactLine whole(line);
    TBrimalMessage message;
    // ASSERT ends the test at the first refused line, since its message would have nothing to
    // compare.
    ASSERT_TRUE(BrimalParseMessage(message, whole));
    EXPECT_EQ(message.kind, kind);
    EXPECT_EQ(Describe(message), body);
    // Every prefix, from the empty one to the whole line without its CR, is parsed for its memory
    // accesses alone. Some prefixes are valid and some are not, so the result is ignored.
    for (size_t size = 0; size <= line.size(); ++size) {
      BrimalParseMessage(message, ExactLine(line.substr(0, size), ""));  // Stays within it.
    }
  }
}

// Several lines sit one step beyond a form accepted above: 65537 where 65536 passes, a keyword of
// 63 letters where 62 pass. Others lack a needed part, such as .BA5 without its state, or use 0
// where numbers start at 1, such as .SA0,1.
TEST(BrimalCodec, RefusesMalformedLines) {
  for (const std::string& line : std::vector<std::string>{".",
                                                          ".X",
                                                          ".SA0,1",
                                                          ".SA123456,2",
                                                          ".UV1,65537",
                                                          ".AV1",
                                                          ".AV65537,1",
                                                          ".ATRM",
                                                          ".#",
                                                          ".#45,",
                                                          ".F",
                                                          ".IV0",
                                                          ".B",
                                                          ".BX1",
                                                          ".BL5x",
                                                          ".BA5",
                                                          ".BA65537,0",
                                                          ".RM",
                                                          ".RMP",
                                                          ".RLH",
                                                          ".RS0",
                                                          ".RS65537",
                                                          ".WS1",
                                                          ".LV1,0",
                                                          ".LV-,1x",
                                                          ".M",
                                                          ".Q",
                                                          ".QR",
                                                          ".QSV1,0",
                                                          ".&",
                                                          ".&" + std::string(63, 'K')}) {
    TBrimalMessage message;
    EXPECT_FALSE(BrimalParseMessage(message, ExactLine(line))) << line;
  }
}

// Five decimal digits, or eight hexadecimal ones, leading zeros included: a number of more would
// otherwise be read as its first digits.
TEST(BrimalCodec, RefusesEveryNumberLongerThanItsField) {
  // Most of these values would be in range if the zeros were skipped, so it is the digit count
  // that refuses them. Cut to five digits, 0010005 would have been taken as source 100.
  for (const std::string& line : std::vector<std::string>{
           ".SV1,0010005", ".SV1,000003", ".SV1,010005", ".SV000001,2",  ".UV1,000001",
           ".AV1,000001",  ".AV000001,1", ".ATRM000001", ".#000000001",  ".#45,000000001",
           ".F000001",     ".IV000001",   ".BL000001",   ".BI000001",    ".BA1,000255",
           ".RS000001",    ".WS000001,X", ".LV000001,-", ".LV1,000001",  ".LV-,000001",
           ".QC000001",    ".QL000001",   ".QF000001",   ".QSV000001,1", ".QSV1,000001"}) {
    TBrimalMessage message;
    EXPECT_FALSE(BrimalParseMessage(message, ExactLine(line))) << line;
  }

  // The numbers of keywords, such as .&MONSRC,1,5 and .&DEVICESTATUS,1f.
  constexpr EBrimalBase kDecimal = EBrimalBase::kDecimal;
  constexpr EBrimalBase kHex = EBrimalBase::kHexadecimal;
  // Reading stops at the first character that is no digit, so 65536x gives 65536. Without a
  // leading digit the result is empty, which keeps it apart from a real 0.
  const struct {
    std::string argument;
    EBrimalBase base;
    std::optional<uint32_t> value;
  } kArguments[] = {
      {"00005", kDecimal, 5},   {"65536x", kDecimal, 65536},
      {"", kDecimal, {}},       {"x1", kDecimal, {}},
      {"000005", kDecimal, {}}, {"0010005", kDecimal, {}},
      {"0000001f", kHex, 31},   {"ffffffff", kHex, UINT32_MAX},
      {"000000001", kHex, {}},  {"100000001f", kHex, {}},
      {"zz", kHex, {}},         {"", kHex, {}},
  };
  for (const auto& [argument, base, value] : kArguments) {
    EXPECT_EQ(BrimalParseArgument(argument, base), value) << argument;
  }
}

// Sources pair with destinations in order and start again when they run out: 1-4 with 5-6 gives 5,
// 6, 5, 6. Surplus sources are dropped, ranges may run downwards, and a level letter holds until
// the next one. Unlike in a parsed message, numbers stay as written, so source 0 stays 0.
TEST(BrimalCodec, ExpandsLists) {
  const struct {
    decltype(&BrimalParseTakeList) parse;
    std::string line;
    std::string entries;
  } kCases[] = {
      {BrimalParseTakeList, ".MA001,005,B002,006", "A1<5 B2<6 "},
      {BrimalParseTakeList, ".mV1+A2+3,5", "V1<5 A2<5 A3<5 "},
      {BrimalParseTakeList, ".MA1-4,5-6", "A1<5 A2<6 A3<5 A4<5 "},
      {BrimalParseTakeList, ".MA3-2,9-1,7,8", "A3<9 A2<8 A7<8 "},
      {BrimalParseTakeList, ".MA1,5+6", "A1<5 "},
      {BrimalParseTakeList, ".MA1,5+6,2,7", "A1<5 A2<6 "},
      {BrimalParseTakeList, ".MA1,0,2,65536", "A1<0 A2<65536 "},
      {BrimalParseTakeList, ".MA1-9,5,ignored", "A1<5 A2<5 A3<5 A4<5 "},
      {BrimalParseTakeList, ".MA1-4+5,6", "refused"},
      {BrimalParseTakeList, ".MA1-2x,5", "refused"},
      {BrimalParseTakeList, ".MA1,5-65537", "refused"},
      {BrimalParseTakeList, ".MA00001-00002,00005", "A1<5 A2<5 "},
      {BrimalParseTakeList, ".MA1,000005", "refused"},
      {BrimalParseTakeList, ".MA000001,5", "refused"},
      {BrimalParseTakeList, ".MA1-000002,5", "refused"},
      {BrimalParseTakeList, ".MA1,5-000006", "refused"},
      {BrimalParseTakeList, ".MA1", "refused"},
      {BrimalParseInterrogateList, ".IA5,B8-7+9", "A5<0 B8<0 B7<0 B9<0 "},
      {BrimalParseInterrogateList, ".I5,6", "refused"},
      {BrimalParseInterrogateList, ".IA5,000006", "refused"},
      {BrimalParseLockQueryList, ".BI1+3-4", "1<0 3<0 4<0 "},
      {BrimalParseLockQueryList, ".BI1,V2", "refused"},
      {BrimalParseLockQueryList, ".BI1+000003", "refused"},
  };
  for (const auto& [parse, line, expected] : kCases) {
    // Four entries are all the room there is: 1-9 is cut to 1-4 and the rest of the line ignored,
    // but 1-4+5 is refused. They are filled with ones so that an expected source of 0 shows that
    // the parser wrote it.
    std::vector<TBrimalListEntry> entries(4, {1, 1, 1});
    const std::optional<size_t> count = parse(entries, ExactLine(line));
    std::ostringstream text;
    for (const TBrimalListEntry& entry : std::span(entries).first(count.value_or(0))) {
      text << BrimalFormatLevels(entry.levels).view() << entry.destination << '<' << entry.source
           << ' ';
    }
    // A refused line has no count, which is told apart here from a list with no entries.
    EXPECT_EQ(count ? text.str() : "refused", expected) << line;
  }
}

// The reverse of parsing: 1 is added to each crosspoint number and short ones are padded to three
// digits. In the tally, source 9998 is written as 000, and mask 0x8003 as the letters V, A and O.
// A reconfigure poll and a keyword without a word have no written form and give an empty line.
TEST(BrimalCodec, WritesTheEdgesOfEachForm) {
  TBrimalMessage list = {.kind = BRIMAL_MULTI_TAKE};
  // The order is source, destination, levels, so {4, 0, 0} is written 001,005. The third entry has
  // the same level as the second, and its letter is not repeated.
  for (const TCrosspoint entry : {TCrosspoint{4, 0, 0}, {4, 1, kV}, {5, 2, kV}, {9999, 3, kA}}) {
    list.entries.push_back(entry);
  }
  const std::pair<TBrimalMessage, std::string> kCases[] = {
      {list, ".M001,005,V002,005,003,006,A004,10000\r"},
      {{.kind = BRIMAL_TALLY, .xpt = {9998, 1743, 0x8003}}, ".UVAO1744,000\r"},
      {{.kind = BRIMAL_NAME_READ, .name = {TBrimalName::kLevel, 7}}, ".RALG,\r"},
      {{.kind = BRIMAL_POLL, .poll = {TBrimalPoll::kReconfigure}}, ""},
      {{.kind = BRIMAL_KEYWORD}, ""},
  };
  for (const auto& [message, line] : kCases) EXPECT_EQ(BrimalFormatMessage(message).view(), line);
}

TEST(BrimalCodec, ALineCountsOnlyIfAllOfItFits) {
  // The same buffer takes all three lines, so the last one also shows that an overflow does not
  // spoil the line after it.
  BrimalLineBuffer buffer;
  const auto feed = [&](const std::string& text) {
    for (const char byte : text) EXPECT_FALSE(buffer.Feed(byte));
    // Only the CR yields a result. For a line that was too long it is there but empty, so value()
    // does not throw.
    return std::string(buffer.Feed('\r').value());
  };
  // One place is left for the CR, so this line fills the buffer exactly. Three characters too many
  // followed by three backspaces fit again, so the excess must be counted, not just dropped.
  const std::string longest(BrimalLineBuffer::kCapacity - 1, 'x');
  EXPECT_EQ(feed(longest), longest + '\r');
  EXPECT_EQ(feed(longest + 'y'), "");
  EXPECT_EQ(feed(longest + "yyy\b\b\b"), longest + '\r');
}

// A serial line whose far end is the test.
class ScriptedPort final : public IStreamPortIO {
 public:
  // Lines are separated by blanks, in both.
  void Say(std::string lines) {
    // Blanks become CRs, and one more CR ends the last line: ".A .E" is queued as two lines. A
    // line said here can therefore hold no blank of its own.
    std::ranges::replace(lines, ' ', '\r');
    input_.insert(input_.end(), lines.begin(), lines.end());
    input_.push_back('\r');
  }
  // Sleeps first, to let the protocols work, then returns and clears all that was sent since the
  // last call. Output a test does not ask for stays and shows up in a later call.
  std::string Heard(int after_ms = 15) {
    kthread_sleep_ms(after_ms);
    std::ranges::replace(output_, '\r', ' ');
    return std::string(Trim(std::exchange(output_, "")));
  }

 private:
  void InitResources() override {}
  void Shutdown() override {}
  EPortKind GetPortType() const override { return EPortKind::kSerial; }
  int GetPortNumber() const override { return 0; }
  bool IsConnected() const override { return true; }
  bool ConnectionChanged() override { return false; }
  bool Send(ByteSpan data) override {
    output_ += AsText(data);
    return true;
  }
  // Hands out one byte per call, so lines always reach the protocol in pieces. With nothing queued
  // it sleeps the whole timeout before it returns 0, and bytes said meanwhile wait for the next
  // call.
  int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) override {
    if (input_.empty()) {
      if (timeout_ms > 0) kthread_sleep_ms(timeout_ms);
      return 0;
    }
    buffer[0] = input_.front();
    input_.pop_front();
    return 1;
  }

  std::deque<char> input_;
  std::string output_;
};

// A client and a router in mode "bridge". On the wire, source n is input 100 + n and destination n
// output 200 + n, up to 9, on levels V and A; but level A of destination 2 is output 300 on level
// B. Destinations 8 and 9 are the input and the output monitor.
class BrimalLink : public testing::Test {
 protected:
  // Builds the bridge, starts it and then runs `body`. `set_up` comes after the map and the
  // bindings but before Start(), for settings that must be in place when the protocols begin.
  void Run(
      const std::function<void()>& body, const std::function<void()>& set_up = [] {}) {
    rig.Run([&] {
      config->Reset();
      devices->Init();
      names->Init();
      FillMap();
      manager->AddToPool(&control);
      manager->AddToPool(&link);
      manager->InitResources(config.get(), devices.get(), names.get());
      manager->SetSystemMode(ESystemMode::kBridge);
      manager->SetLocalRouter(local.get());
      // The control protocol faces the client and the router protocol faces the router; requests
      // cross from the first to the second, and reports come back.
      Bind(control, client);
      Bind(link, router);
      link.SetControlling(true, kScAllLevels);
      link.SetRouterMap(&local->map());
      set_up();
      manager->Start();
      // Both protocols open with .P, which is taken here so that a test starts with nothing
      // unread. The router may hear more than that at once when `set_up` turned on a refresh.
      EXPECT_EQ(client.Heard(), ".P");
      EXPECT_TRUE(router.Heard().starts_with(".P"));
      body();
    });
  }

  void FillMap() {
    // The map is offered only as const, but the object behind it is not const, so it can be filled
    // in through the cast.
    CRouterMap& map = const_cast<CRouterMap&>(local->map());
    map.Reset();
    for (int n = 0; n < 9; ++n) {
      for (const int level : {0, 1}) {
        // Map numbers are 0-based: n = 1 is destination 2, and 299 is the output written as 300.
        const bool moved = n == 1 && level == 1;
        map.SetSourceMapping(n, level, 100 + n, LevelBit(level));
        map.SetDestMapping(n, level, moved ? 299 : 200 + n, moved ? kB : LevelBit(level));
      }
    }
    // The first monitor's input side is destination index 7, which is output 208 on the wire, and
    // its output side is index 8, output 209.
    map.SetMonitorInput(0, 7);
    map.SetMonitorOutput(0, 8);
  }

  void Bind(CMappedProtocol& protocol, ScriptedPort& port) {
    manager->AllocateProtocol(protocol.type());
    protocol.Bind(&port, manager.get());
    protocol.SetNoSourceAllowed(true);
    manager->AddProtocol(&protocol, &port);
  }

  // Returns only what the router heard. Replies to the client stay in its port until
  // client.Heard() is called, and the tests use this to check them later.
  std::string ToRouter(const std::string& lines) {
    client.Say(lines);
    return router.Heard();
  }
  std::string ToClient(const std::string& lines) {
    router.Say(lines);
    return client.Heard();
  }

  std::shared_ptr<CScConfig> config = MakeZeroed<CScConfig>();
  std::shared_ptr<CDeviceManager> devices = MakeZeroed<CDeviceManager>();
  std::shared_ptr<CNameTableManager> names = MakeZeroed<CNameTableManager>();
  std::shared_ptr<CProtocolManager> manager = MakeZeroed<CProtocolManager>();
  std::shared_ptr<CRouterConfig> local = MakeZeroed<CRouterConfig>();
  CBrimalControlProtocol control;
  CBrimalRouterProtocol link;
  ScriptedPort client;
  ScriptedPort router;
  // Declared last and so destroyed first, while the protocols and ports are still there.
  KernelRig rig;
};

// Output 201 serves both V and A, so one request is enough, and B, which has no mapping, falls
// away. Destination 2 is split over outputs 202 and 300, so it needs a list or two lines. Number
// 10 is beyond the map and sends nothing.
TEST_F(BrimalLink, RequestsGoOutInPhysicalNumbers) {
  Run([&] {
    EXPECT_EQ(ToRouter(".SVAB1,5"), ".SVA201,105");
    EXPECT_EQ(ToRouter(".SVA2,5"), ".MV202,105,B300,105");
    EXPECT_EQ(ToRouter(".SVA2,0"), ".SV202,000 .SB300,000");
    EXPECT_EQ(ToRouter(".SV10,1 .SV1,10 .BL10"), "");
    EXPECT_EQ(ToRouter(".BL2 .BU1"), ".BL202 .BL300 .BU201");
    EXPECT_EQ(ToRouter(".&MON,1,3 .&MONDST,1,3"), ".SV208,103 .SV209,203");
    // None of the requests so far gave the client a reply, not even those with unmapped numbers.
    EXPECT_EQ(client.Heard(), "");
    client.Say(".&MONSRC,1,2304 .&MONDST,1,1744 .&MONSRC,2,1 .&MONSRC,9,1 .&MONSRC,1,0");
    EXPECT_EQ(client.Heard(), ".E .E .E .E .E");

    // After this keyword source 1 goes out as 201, the number of an output, to 203 and 204, and
    // still as input 101 to 205. The takes also leave as single lines instead of one list.
    router.Say(".&OPMONVALS,1744,203");
    // Gives the link time to take in the keyword before the next request depends on it.
    router.Heard();
    EXPECT_EQ(ToRouter(".MV3-5,1"), ".SV203,201 .SV204,201 .SV205,101");
    config->targetZorServer = true;
    EXPECT_EQ(ToRouter(".F300"), ".F300");
  });
}

// A number of no digit is no number, and names no device 0.
TEST_F(BrimalLink, AnArgumentWithNoDigitIsRefused) {
  Run([&] {
    client.Say(".&DEVICESTATUS,zz .&DEVICESTATUS,-1");
    EXPECT_EQ(client.Heard(), ".E .E");
    // Device 0 itself is a valid question, so the refusals above come from the missing digits and
    // not from the number.
    client.Say(".&DEVICESTATUS,0");
    EXPECT_EQ(client.Heard(), ".&DEVICESTATUS,00,OFF");
  });
}

TEST_F(BrimalLink, ANumberLongerThanItsFieldIsRefusedAndSendsNothing) {
  Run([&] {
    // Twelve lines, twelve errors: each is refused on its own, and none stops the lines after it.
    client.Say(
        ".SV1,0010005 .SV1,000003 .SV1,010005 .SV000001,2 .MV1,000005 .MV1-000003,5 .IV000001 "
        ".BL000001 .&MONSRC,1,0000003 .&MONSRC,000001,3 .&DEVICESTATUS,00000001f .QC000001");
    EXPECT_EQ(client.Heard(), ".E .E .E .E .E .E .E .E .E .E .E .E");
    EXPECT_EQ(router.Heard(), "");

    // The longest numbers that fit.
    EXPECT_EQ(ToRouter(".SV00001,00005 .&MONSRC,00001,00003"), ".SV201,105 .SV208,103");
    client.Say(".&DEVICESTATUS,0000001f");
    EXPECT_EQ(client.Heard(), ".&DEVICESTATUS,1f,OFF");

    // Nor does the router's own keyword name a monitor with one.
    router.Say(".&OPMONVALS,1744,000203");
    // The keyword was refused, so all three destinations still take input 101.
    EXPECT_EQ(ToRouter(".MV3-5,1"), ".SV203,101 .SV204,101 .SV205,101");
  });
}

TEST_F(BrimalLink, ReportsComeBackInLogicalNumbersOrNotAtAll) {
  Run([&] {
    EXPECT_EQ(ToClient(".UVA201,105"), ".UVA001,005");
    EXPECT_EQ(ToClient(".UV201,10000"), ".UV001,000");
    EXPECT_EQ(ToClient(".UV209,203"), ".UV009,003");
    // Nothing here has a logical counterpart to report: output 1 and input 5 are not mapped, 201
    // has no level C, and 65536 is no source of the map.
    EXPECT_EQ(ToClient(".UV1,105 .UV201,5 .UC201,105 .UV201,65536 .BA1,255 .AV201,101 .mV1"), "");
    EXPECT_EQ(ToClient(".BA300,255"), ".BA002,255");
    // Equal reports for V and A of output 203 are joined into one line, while the entry with
    // source 65536 is left out without spoiling the others.
    EXPECT_EQ(ToClient(".mV203,101,A203,101,V204,65536,205,102"), ".UVA003,001 .UV005,002");
    // Later entries replace earlier ones: output 204 ends on 104, 205 on 103 and 206 on 101. The
    // client's question is then answered from this stored state, without asking the router.
    ToClient(".mV206,101,206,102,206,101,201-205,103,201-204,104");
    client.Say(".IV4-6");
    EXPECT_EQ(client.Heard(), ".AV004,004 .AV005,003 .AV006,001");
    EXPECT_EQ(router.Heard(), "");

    // Without lock levels, neither the router's lock report nor the client's .BL1 gets across.
    link.SetLockLevels(0);
    EXPECT_EQ(ToClient(".BA201,255 .#01 .#12 .SV201,101 junk .E"), "");
    // These are the link's replies to the router's lines above, unread until now because
    // ToClient() looks only at the client. The lock request adds nothing to them.
    EXPECT_EQ(ToRouter(".BL1"), ".A .E .E .E");
  });
}

TEST_F(BrimalLink, RefreshesAndPollsWhenSetTo) {
  constexpr int kDevice = 3;
  constexpr int kPeriodMs = 100;
  // The second function is `set_up` and runs before this one. Each Heard(kPeriodMs) spans one
  // period, which brings a question about one destination on all its levels and then a poll; with
  // two destinations the third period is back at the first.
  Run(
      [&] {
        EXPECT_EQ(router.Heard(kPeriodMs), ".IV201 .IA201 .#01");
        EXPECT_EQ(ToClient(".AV201,102 .A"), ".UV001,002");
        EXPECT_EQ(router.Heard(kPeriodMs), ".IV202 .IB300 .#01");
        // The .A answered the first poll, so the device is online. The next poll gets no answer,
        // and one period later the device is offline.
        EXPECT_EQ(devices->GetDeviceStatus(kDevice), EDeviceStatus::kOnline);
        EXPECT_EQ(router.Heard(kPeriodMs), ".IV201 .IA201 .#01");
        EXPECT_EQ(devices->GetDeviceStatus(kDevice), EDeviceStatus::kOffline);
        // A .P from the router asks about both destinations at once instead of waiting for their
        // periods.
        router.Say(".P");
        EXPECT_EQ(router.Heard(), ".IV201 .IA201 .IV202 .IB300");

        link.ReportDeviceStatus(0x1f, 1);
        EXPECT_EQ(client.Heard(), ".&DEVICESTATUS,1f,ON");
      },
      [&] {
        control.SetReportsDeviceStatus(true);
        link.SetDeviceId(kDevice);
        // This range is 1-based, unlike the map: it covers destinations 1 and 2.
        link.SetDestRange(1, 2, kV | kA);
        link.SetRefreshOnConnection(true);
        link.SetPeriodicRefresh(true, kPeriodMs);
        link.SetPeriodicPoll(true, kPeriodMs);
      });
}

TEST_F(BrimalLink, AFullSalvoFires) {
  Run([&] {
    // Leaves room for exactly one entry. Destination index 100 is not mapped, so the filling sends
    // nothing when the salvo fires.
    for (int i = 1; i < TSalvo::kCapacity; ++i) manager->AppendSalvoEntry(0, {0, 100, kV});
    // The first take gets the last place and the second is refused, so only .SV201,102 goes out.
    // The extra wait covers the firing of the many other entries.
    EXPECT_EQ(ToRouter(".QC1 .QSV1,2 .QSV3,4 .QF1") + router.Heard(100), ".SV201,102");
    EXPECT_EQ(client.Heard(), ".A .A .E");
  });
}

TEST_F(BrimalLink, ABufferIsSentWhenTheNextLineDoesNotFit) {
  Run([&] {
    // The two takes need 11 bytes each with their CRs, 22 of the 24. The lock line needs 7 more,
    // so the takes must be sent before it can be stored.
    std::array<char, 24> text;
    TOutputBuffer buffer = {text};
    link.AppendTake(0, 1, kV | kA, buffer);
    EXPECT_EQ(router.Heard(), "");
    link.AppendLockTake(1, kDestLocked, buffer);
    EXPECT_EQ(router.Heard(), ".SV202,101 .SB300,101");
    EXPECT_EQ(std::string_view(text.data(), buffer.used), ".BL202\r");
  });
}

}  // namespace
}  // namespace zor::test
