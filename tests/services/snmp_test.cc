// The SNMP engine: its codec and responder on plain buffers, and its trap destinations on a board.

#include <gtest/gtest.h>

#include <memory>

#include "kernel/time.h"
#include "services/snmp/agent.h"
#include "services/snmp/responder.h"
#include "sim/core/random.h"
#include "tests/services/service_rig.h"
#include "tests/support/snmp_manager.h"

namespace zor::test {
namespace {

using Octets = std::vector<uint8_t>;
using enum SnmpVerb;

// Returns the bytes that `write` produced, or none if the writer refused, so an empty result
// stands for a refusal. The buffer must hold the longest text used below, 256 octets and a header
// of 4.
Octets Written(auto write) {
  Octets buffer(400);
  BerWriter out(buffer);
  write(out);
  buffer.resize(out.ok() ? out.written().size() : 0);
  return buffer;
}

TEST(Ber, NumbersTakeTheirShortestFormAndReadBack) {
  // The top bit of the first byte is the sign. 128 therefore needs a zero in front, since 0x80
  // alone is -128, and -129 is the first negative number to need two bytes.
  const std::pair<int32_t, Octets> integers[] = {
      {0, {2, 1, 0}},       {127, {2, 1, 0x7f}},        {128, {2, 2, 0, 0x80}},
      {-128, {2, 1, 0x80}}, {-129, {2, 2, 0xff, 0x7f}}, {INT32_MIN, {2, 4, 0x80, 0, 0, 0}}};
  for (const auto& [value, bytes] : integers) {
    EXPECT_EQ(Written([value = value](BerWriter& out) { out.Integer(value); }), bytes);
    EXPECT_EQ(BerReader(bytes).Integer(), value);
  }
  // An unsigned value with its top bit set takes a fifth byte, the leading zero, which the reader
  // must accept without calling the number too long.
  const Octets counter = {0x41, 5, 0, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(Written([](BerWriter& out) { out.Unsigned(BerTag::kCounter, UINT32_MAX); }), counter);
  EXPECT_EQ(BerReader(counter).Unsigned(BerTag::kCounter), UINT32_MAX);
}

TEST(Ber, ObjectIdentifiersAndLengths) {
  // The first two numbers share one value, 40 * first + second: 1.3 gives 43, or 0x2b, and 2.999
  // gives 1079. Values go out in groups of seven bits, with the top bit set on all but the last:
  // 1079 is 8 * 128 + 55, hence 0x88 0x37.
  const std::pair<std::vector<uint32_t>, Octets> names[] = {
      {{1, 3, 6, 1, 2, 1, 1, 3, 0}, {6, 8, 0x2b, 6, 1, 2, 1, 1, 3, 0}},
      {{0, 39, 200}, {6, 3, 39, 0x81, 0x48}},
      {{2, 999, UINT32_MAX}, {6, 7, 0x88, 0x37, 0x8f, 0xff, 0xff, 0xff, 0x7f}}};
  for (const auto& [numbers, bytes] : names) {
    EXPECT_EQ(Written([&numbers = numbers](BerWriter& out) { out.ObjectIdentifier(numbers); }),
              bytes);
    Oid read;
    BerReader(bytes).ObjectIdentifier(read);
    EXPECT_EQ(std::vector(read.begin(), read.end()), numbers);
  }
  // A first number above 2 does not exist. 1.41 would give 40 + 41 = 81, which reads back as 2.1,
  // so it must be refused and not written.
  for (const std::vector<uint32_t>& bad : {std::vector{3u, 0u}, std::vector{1u, 41u}}) {
    EXPECT_EQ(Written([&](BerWriter& out) { out.ObjectIdentifier(bad); }), Octets{});
  }

  // Lengths up to 127 take one byte. Beyond that the first byte is 0x80 plus the number of length
  // bytes that follow, so 256 becomes 0x82, 1, 0.
  const std::pair<size_t, Octets> headers[] = {
      {127, {4, 127}}, {128, {4, 0x81, 128}}, {256, {4, 0x82, 1, 0}}};
  for (auto [length, expected] : headers) {
    expected.resize(expected.size() + length);
    EXPECT_EQ(Written([length = length](BerWriter& out) {
                out.String(BerTag::kOctetString, Octets(length));
              }),
              expected);
  }
  // A constructed element has a length field of fixed size, because its length is known only at
  // Close. Even an empty one takes the form 0x82, 0, 0.
  EXPECT_EQ(Written([](BerWriter& out) { out.Close(out.Open(BerTag::kSequence)); }),
            (Octets{0x30, 0x82, 0, 0}));
  // The reader accepts lengths that are longer than they need to be, here four bytes for the
  // length 1.
  EXPECT_EQ(BerReader(Octets{2, 0x84, 0, 0, 0, 1, 7}).Integer(), 7);
}

TEST(Ber, RefusesWhatIsMalformed) {
  // Among these are contents shorter than their length, the indefinite length 0x80, five length
  // bytes, numbers wider than 32 bits, a NULL with contents, and a tag of more than one byte. Of
  // the identifiers, one stops where a further byte is announced, and the other holds 0x10 << 28,
  // which is 2^32 and one too large.
  const Octets cases[] = {{2},
                          {2, 0},
                          {0x43, 0},
                          {2, 2, 1},
                          {2, 0x80, 1, 0, 0},
                          {2, 0x85, 0, 0, 0, 0, 1, 7},
                          {2, 0x84, 0xff, 0xff, 0xff, 0xff, 7},
                          {2, 5, 0, 0, 0, 0, 1},
                          {0x43, 5, 1, 0, 0, 0, 0},
                          {5, 1, 0},
                          {6, 2, 0x2b, 0x81},
                          {6, 6, 0x2b, 0x90, 0x80, 0x80, 0x80, 0},
                          {0x1f, 1, 0}};
  for (const Octets& bytes : cases) {
    BerReader in(bytes);
    Oid name;
    // Some of the cases are sound as bare elements and fail only when read as their type, such as
    // the NULL with one byte of contents. Each is therefore given to the reader for its own tag.
    switch (in.PeekTag()) {
      case BerTag::kInteger:
        in.Integer();
        break;
      case BerTag::kTimeTicks:
        in.Unsigned(BerTag::kTimeTicks);
        break;
      case BerTag::kNull:
        in.Null();
        break;
      case BerTag::kObjectIdentifier:
        in.ObjectIdentifier(name);
        break;
      default:
        in.Element();
    }
    EXPECT_FALSE(in.ok()) << testing::PrintToString(bytes);
  }
}

// A MIB of three scalars, a table of two dimensions under their parent, and a scalar after that.
class Responder : public testing::Test {
 protected:
  enum Selector { kNumber, kText, kBroken, kCell };
  // The flag `true` marks an object that may be set. Without it a Set is answered with
  // kNoSuchName, although a Get finds the object.
  static constexpr snmp_mib_object_t kObjects[] = {
      {{1, 3, 1, 1}, BerTag::kInteger, kNumber, true},
      {{1, 3, 1, 2}, BerTag::kOctetString, kText, true},
      {{1, 3, 1, 3}, BerTag::kInteger, kBroken},
      {{1, 3, 1, 4, 1}, BerTag::kInteger, kCell},
      {{1, 3, 2, 1}, BerTag::kTimeTicks, kSelectSysUpTime}};
  // The number after each prefix is the index of the group's first object in kObjects. The table's
  // first index runs over 1 and 2, its second over 5 and 6. The third number of a range is taken
  // off before Access sees the index, so row 2.6 arrives as {1, 6} and reads 10 * 1 + 6 = 16.
  static constexpr snmp_mib_group_t kGroups[] = {
      {{1, 3, 1}, 0}, {{1, 3, 1, 4}, 3, {{{1, 2, 1}, {5, 6, 0}}}, 2}, {{1, 3, 2}, 4}};
  // Above INT32_MAX, so an uptime handled as a signed number would come back negative.
  static constexpr uint32_t kUptime = 0x80000000;

  Responder() {
    // `actions` is static because Access has no object to write to, so entries would otherwise
    // carry over from one test to the next.
    actions.clear();
    responder->Attach({kGroups, kObjects}, Access);
    responder->read_only_community = "fifteen-letters";
    responder->read_write_community = "rw";
  }

  static SnmpResult Access(SnmpValue& value, SnmpAction action, int selector,
                           const SnmpInstance& instance) {
    if (action != SnmpAction::kGet) {
      actions.push_back(action);
      // A negative number is refused at every step but kUndo, which must succeed so that a failed
      // Set can be taken back.
      const bool refused = action != SnmpAction::kUndo && value.AsInteger() < 0;
      return refused ? SnmpResult::kBadValue : SnmpResult::kOk;
    }
    if (selector == kText) {
      // Long enough that a few of these in one response exceed the message size.
      value.SetText(std::string(200, 't'));
    } else {
      value.SetInteger(selector == kCell ? 10 * instance[0] + instance[1] : -7);
    }
    // The value is filled in even when the read fails, so only the result tells the responder not
    // to use it.
    return selector == kBroken ? SnmpResult::kFailed : SnmpResult::kOk;
  }

  std::optional<SnmpResponse> Answer(std::string_view request) {
    const Octets exact(request.begin(), request.end());  // So that an overrun is seen.
    Octets buffer(kSnmpMessageSize);
    const ByteSpan response = responder->Answer(exact, kUptime, buffer);
    // An empty span means that the responder keeps silent, which is different from an answer with
    // an error status.
    return response.empty() ? std::nullopt : std::optional(ParseSnmpResponse(AsText(response)));
  }
  std::optional<SnmpResponse> Ask(SnmpVerb verb, const std::vector<SnmpBinding>& bindings) {
    return Answer(MakeSnmpRequest(verb, "rw", bindings));
  }

  static inline std::vector<SnmpAction> actions;
  const std::unique_ptr<SnmpResponder> responder = std::make_unique<SnmpResponder>();
};

TEST_F(Responder, GetsExactNamesOnly) {
  // The value sent along with a Get has no effect. The uptime is the one given to Answer and does
  // not come from Access.
  EXPECT_EQ(Ask(kGet, {{"1.3.1.1.0", "ignored"}, {"1.3.1.4.1.2.6"}, {"1.3.2.1.0"}}),
            (SnmpResponse{
                kNoError, 0, {{"1.3.1.1.0", -7}, {"1.3.1.4.1.2.6", 16}, {"1.3.2.1.0", kUptime}}}));
  // These are names without an instance, with a wrong or an extra one, with half a row or a row
  // outside the ranges, and names that belong to no object.
  for (const char* name : {"1.3.1.1", "1.3.1.1.1", "1.3.1.1.0.0", "1.3.1.4.1.2", "1.3.1.4.1.0.5",
                           "1.3.1.4.1.1.7", "1.3.1.5.0", "1.4"}) {
    // The index in an error counts from 1, so the bad second binding gives 2, and the bindings
    // come back as they were asked.
    const std::vector<SnmpBinding> asked = {{"1.3.1.1.0"}, {name}};
    EXPECT_EQ(Ask(kGet, asked), (SnmpResponse{kNoSuchName, 2, asked})) << name;
  }
  EXPECT_EQ(Ask(kGet, {{"1.3.1.3.0"}}).value().status, kGenErr);
}

TEST_F(Responder, FindsTheSuccessorOfAnyName) {
  // The given name need not exist; the next one in order is wanted. The largest index, 4294967295,
  // must lead on to row 2.5 and not wrap round to the start of row 1.
  const std::pair<const char*, const char*> cases[] = {
      {"0.0", "1.3.1.1.0"},
      {"1.3.1.1", "1.3.1.1.0"},
      {"1.3.1.1.0", "1.3.1.2.0"},
      {"1.3.1.2.0", "1.3.1.4.1.1.5"},  // Past the one that cannot be read.
      {"1.3.1.4.1.0.9", "1.3.1.4.1.1.5"},
      {"1.3.1.4.1.1.5.3", "1.3.1.4.1.1.6"},
      {"1.3.1.4.1.1.6", "1.3.1.4.1.2.5"},
      {"1.3.1.4.1.1.4294967295", "1.3.1.4.1.2.5"},
      {"1.3.1.4.1.2", "1.3.1.4.1.2.5"},
      {"1.3.1.4.1.2.6", "1.3.2.1.0"},
      {"1.3.1.4.1.3", "1.3.2.1.0"}};
  for (const auto& [name, next] : cases) {
    // Each binding is looked up on its own: the first always finds the first object, whatever the
    // second one asks for.
    const SnmpResponse response = Ask(kGetNext, {{"1.3"}, {name}}).value();
    EXPECT_EQ(response.bindings.at(0).name, "1.3.1.1.0") << name;
    EXPECT_EQ(response.bindings.at(1).name, next) << name;
  }
  // The last name of the MIB has no successor, which is an error with the binding returned
  // unchanged.
  EXPECT_EQ(Ask(kGetNext, {{"1.3.2.1.0"}}), (SnmpResponse{kNoSuchName, 1, {{"1.3.2.1.0"}}}));
}

TEST_F(Responder, PassesOverRowsThatDoNotExist) {
  // The table's rows with the first index 2 do not exist, nor, at times, the scalar after it.
  static bool uptime_exists;
  // The predicates are plain functions in a constant table and cannot capture a local, hence the
  // static. It keeps its value when the test is repeated, so it is set here and not only where it
  // is defined.
  uptime_exists = true;
  // The predicates see the shifted index: row[0] == 0 is the first index 1, so rows 1.5 and 1.6
  // remain.
  static constexpr snmp_mib_group_t kSparse[] = {
      kGroups[0],
      {{1, 3, 1, 4}, 3, kGroups[1].indexes, 2, [](const SnmpInstance& row) { return row[0] == 0; }},
      {{1, 3, 2}, 4, {}, 1, [](const SnmpInstance&) { return uptime_exists; }}};
  responder->Attach({kSparse, kObjects}, Access);

  EXPECT_EQ(Ask(kGet, {{"1.3.1.4.1.1.6"}}), (SnmpResponse{kNoError, 0, {{"1.3.1.4.1.1.6", 6}}}));
  for (const char* name : {"1.3.1.4.1.2.5", "1.3.1.4.1.2.6"}) {
    EXPECT_EQ(Ask(kGet, {{name}}), (SnmpResponse{kNoSuchName, 1, {{name}}})) << name;
  }
  // The successor search must pass over both missing rows and go on to the next group, even when
  // it starts from the name of a missing row.
  for (const char* name : {"1.3.1.4.1.1.6", "1.3.1.4.1.2", "1.3.1.4.1.2.5"}) {
    EXPECT_EQ(Ask(kGetNext, {{name}}).value().bindings.at(0).name, "1.3.2.1.0") << name;
  }
  EXPECT_EQ(Ask(kGetNext, {{"1.3.1.4.1.0"}}).value().bindings.at(0).name, "1.3.1.4.1.1.5");

  // Without a row after it, the last one that exists ends the MIB.
  uptime_exists = false;
  // The groups after this row still stand in the table but have nothing to give, so the search has
  // to run to the end and report it.
  EXPECT_EQ(Ask(kGetNext, {{"1.3.1.4.1.1.6"}}),
            (SnmpResponse{kNoSuchName, 1, {{"1.3.1.4.1.1.6"}}}));
  EXPECT_EQ(Ask(kGet, {{"1.3.2.1.0"}}), (SnmpResponse{kNoSuchName, 1, {{"1.3.2.1.0"}}}));
}

TEST_F(Responder, CommitsOnlyWhenEveryTestHasPassed) {
  using Action = SnmpAction;
  const SnmpBinding text{"1.3.1.2.0", "x"};
  // A lone binding is set directly, without a test. With several, all are tested before the first
  // commit, and a refusal undoes every one tested, the refused one included. The object that may
  // not be set is noticed only after the first test, so that test is undone. A wrong type or an
  // unknown name is found before any action.
  const struct {
    std::vector<SnmpBinding> bindings;
    int status, index;
    std::vector<Action> actions;
  } cases[] = {{{text}, kNoError, 0, {Action::kSet}},
               {{text, {"1.3.1.1.0", 1}},
                kNoError,
                0,
                {Action::kTest, Action::kTest, Action::kCommit, Action::kCommit}},
               {{text, {"1.3.1.1.0", -1}},
                kBadValue,
                2,
                {Action::kTest, Action::kTest, Action::kUndo, Action::kUndo}},
               {{text, {"1.3.1.3.0", 1}}, kNoSuchName, 2, {Action::kTest, Action::kUndo}},
               {{text, {"1.3.1.1.0", "x"}}, kBadValue, 2, {}},
               {{text, {"1.3.9", 1}}, kNoSuchName, 2, {}}};
  for (const auto& c : cases) {
    actions.clear();
    EXPECT_EQ(Ask(kSet, c.bindings), (SnmpResponse{c.status, c.index, c.bindings}));
    EXPECT_EQ(actions, c.actions);
  }
}

TEST_F(Responder, IsSilentOrSaysTooBig) {
  const std::vector<SnmpBinding> one = {{"1.3.1.1.0", 1}};
  // The read-only community works for a Get, so the silence below has other causes: a Set with it,
  // or one more letter.
  EXPECT_TRUE(Answer(MakeSnmpRequest(kGet, "fifteen-letters", one)));
  std::string long_name = "1.3";
  // 2 + 127 makes 129 numbers, too many for a name.
  for (int i = 0; i < 127; ++i) long_name += ".1";
  // The community is compared by its full length, so "rw" with a zero byte after it does not
  // match. Five texts of 200 octets overflow the response, and that too ends in silence, not in
  // kTooBig.
  for (const std::string& request :
       {MakeSnmpRequest(kSet, "fifteen-letters", one),
        MakeSnmpRequest(kGet, "fifteen-letters+", one),
        MakeSnmpRequest(kGet, std::string("rw\0", 3), one), MakeSnmpRequest(kGet, "", one),
        MakeSnmpRequest(kGet, "rw", one, /*version=*/1), MakeSnmpRequest(kResponse, "rw", one),
        MakeSnmpRequest(kGet, "rw", {{long_name}}),
        MakeSnmpRequest(kGet, "rw", std::vector<SnmpBinding>(5, {"1.3.1.2.0"}))}) {
    EXPECT_FALSE(Answer(request)) << testing::PrintToString(request);
  }

  // 16 bindings are the most that are taken. One more, or a text of 257 octets, is answered with
  // kTooBig and no bindings.
  EXPECT_EQ(Ask(kGet, std::vector(16, one[0])).value().bindings.size(), 16u);
  EXPECT_EQ(Ask(kSet, std::vector(17, one[0])), SnmpResponse{kTooBig});
  EXPECT_EQ(Ask(kSet, {{"1.3.1.2.0", std::string(257, 'x')}}), SnmpResponse{kTooBig});
  // None of the refused Sets may have reached Access, not even for a test.
  EXPECT_TRUE(actions.empty());
}

// `message` with `extra` inside the last `depth` elements that end where it ends: 0 puts it after
// the message, 1 after the message's PDU, 2 after the PDU's list of bindings, 4 after the value of
// the last binding. Every length on the way has the short form.
std::string Extended(std::string message, int depth, const std::string& extra) {
  // The cast keeps a length byte from turning negative where char is signed.
  const auto length = [&](size_t element) { return static_cast<uint8_t>(message.at(element + 1)); };
  size_t element = 0;
  for (int level = 0; level < depth; ++level) {
    // The end has to be taken before the length is raised, because the search for the last child
    // compares against the old layout.
    const size_t end = element + 2 + length(element);
    message[element + 1] = static_cast<char>(length(element) + extra.size());
    // Steps over the children until one ends where its parent ends. Starting from the message,
    // that leads to the PDU, its bindings, the last binding and then its value.
    size_t child = element + 2;
    while (child + 2 + length(child) < end) child += 2 + length(child);
    element = child;
  }
  return message + extra;
}

TEST_F(Responder, AnswersNoMessageWithBytesAfterItsElementsNorANumberWithoutDigits) {
  for (const SnmpVerb verb : {kGet, kSet}) {
    const std::string sound = MakeSnmpRequest(verb, "rw", {{"1.3.1.1.0", 5}});
    // The longest extra has 80 bytes. Below 128 in all, every length still fits in its single byte
    // after Extended has raised it.
    ASSERT_LT(sound.size() + 80, 128u);
    ASSERT_TRUE(Answer(sound));
    for (const int depth : {0, 1, 2, 4}) {
      // One stray byte, a complete NULL element, and a run longer than the message's own fields:
      // being well formed does not make the addition acceptable.
      for (const std::string& extra :
           {std::string(1, '\0'), std::string("\x05\x00", 2), std::string(80, 'x')}) {
        EXPECT_FALSE(Answer(Extended(sound, depth, extra))) << depth << " " << extra.size();
      }
    }
    EXPECT_FALSE(Answer(sound + std::string(1100, 'x')));

    // A NULL value made an INTEGER without contents, 02 00.
    std::string empty_number = MakeSnmpRequest(verb, "rw", {{"1.3.1.1.0"}});
    ASSERT_TRUE(Answer(empty_number));
    // The message ends with the value's tag and length, 05 00, so the last byte but one is the
    // tag.
    empty_number[empty_number.size() - 2] = 2;
    EXPECT_FALSE(Answer(empty_number));
  }
  // For the Set with a NULL value the answer is an error, without any action.
  EXPECT_EQ(actions, std::vector{SnmpAction::kSet});  // Of the sound Set.
}

TEST_F(Responder, AnswersDamagedRequestsSoundlyOrNotAtAll) {
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  sim::Random random(1, "snmp");
  int answered = 0;
  for (const SnmpVerb verb : {kGet, kGetNext, kSet}) {
    const std::string sound =
        MakeSnmpRequest(verb, "rw", {{"1.3.1.1.0", 300}, {"1.3.1.2.0", "text"}, {"1.3.1.4.1.1.5"}});
    // Every proper prefix, the empty one included, contradicts the lengths in it and must stay
    // unanswered.
    for (size_t size = 0; size < sound.size(); ++size) EXPECT_FALSE(Answer(sound.substr(0, size)));
    for (int round = 0; round < 2000; ++round) {
      std::string damaged = sound;
      // Changes one to three bytes, depending on the round. A byte may be hit twice or get its old
      // value.
      for (int i = 0; i <= round % 3; ++i) damaged[random.Below(sound.size())] = random.Below(256);
      answered += Answer(damaged).has_value();
    }
  }
  // Of 6000 requests more than 500 must be answered, which shows that the damage does not merely
  // stop them all at the outermost header.
  EXPECT_GT(answered, 500);
}

using SnmpAgent = ServiceTest;

TEST_F(SnmpAgent, KeepsTenDestinationsThroughRemovals) {
  SnmpManager manager(peer);
  ASSERT_TRUE(peer.Ping(kTopAddress));  // Only one packet can wait for ARP.
  rig.Run([] {
    EXPECT_EQ(snmp_add_trap_dest("10.20.0"), 1);
    // This one and the nine below fill all ten places. The same address may be entered more than
    // once, and each entry counts.
    EXPECT_EQ(snmp_add_trap_dest("10.20.0.7"), 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(snmp_add_trap_dest("10.20.0.254"), 0);
    EXPECT_EQ(snmp_add_trap_dest("10.20.0.8"), 1);
    EXPECT_FALSE(snmp_remove_trap_dest("10.20.0.8"));
    EXPECT_TRUE(snmp_remove_trap_dest("10.20.0.7"));
    // Each call removes a single entry, so eight calls leave one of the nine.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(snmp_remove_trap_dest("10.20.0.254"));
    EXPECT_EQ(snmp_set_trap_community("sixteen-letters!"), -1);
    EXPECT_EQ(snmp_set_trap_community("other"), 0);
    // The new entry takes the community in force now, while the entry that is left keeps the
    // earlier one. The two traps below differ in just that.
    EXPECT_EQ(snmp_add_trap_dest("10.20.0.254"), 0);

    // Four bindings are offered and three arrive, the most that a trap carries.
    std::vector<snmp_varbind_t> bindings(4, {.type = BerTag::kNull});
    snmp_send_enterprise_trap(GenericTrap::kEnterpriseSpecific, 5, kEnterpriseOid.view(), bindings);
  });
  rig.RunFor(100ms);
  const std::vector<SnmpTrap> traps = manager.TakeTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(traps[0].community, "pyrite");
  EXPECT_EQ(traps[1].community, "other");
  EXPECT_EQ(traps[1].enterprise, "1.3.6.1.4.1.99917");
  EXPECT_EQ(traps[1].bindings.size(), 3u);
}

TEST_F(SnmpAgent, UptimeIgnoresTheClockAndFloodsDoNoHarm) {
  SnmpManager manager(peer);
  const int64_t before = std::get<int64_t>(manager.Get("1.3.6.1.2.1.1.3.0"));
  rig.Run([] { clock_set_timeval({.tv_sec = 2'000'000'000}); });
  rig.RunFor(3s);
  // Uptime counts hundredths of a second, so 3 s are 300 ticks. The jump of the clock in between
  // must not show.
  EXPECT_NEAR(std::get<int64_t>(manager.Get("1.3.6.1.2.1.1.3.0")) - before, 300, 2);

  const SnmpBinding large{"1.3.6.1.2.1.1.5.0", std::string(250, 'x')};
  // 5 * 250 octets exceed a single SNMP message, and 30 * 250 exceed an Ethernet frame as well, so
  // the request arrives in fragments.
  for (const int count : {5, 30}) {
    EXPECT_FALSE(manager.Exchange(MakeSnmpRequest(kSet, "granite", std::vector(count, large))));
  }
  EXPECT_FALSE(manager.Exchange(""));
  EXPECT_FALSE(manager.Exchange(std::string(1024, '\x30')));
  EXPECT_FALSE(manager.Exchange(MakeSnmpRequest(kSet, "harbor", {large})));
  // The name is still the old one, so none of the Sets took effect, not even in part.
  EXPECT_EQ(manager.Get(large.name), SnmpData("ZOR-FC"));
  // A single start means that none of the messages made the controller restart.
  EXPECT_EQ(rig.top().starts(), 1);
}

}  // namespace
}  // namespace zor::test
