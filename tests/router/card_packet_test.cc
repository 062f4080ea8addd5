// The card link's codec and framer, also against the simulated cards' own codec.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "router/link/dorn_framer.h"
#include "router/link/dorn_packet.h"
#include "sim/frame/card_packet.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;
using Encoder = std::function<size_t(DornBuffer)>;
constexpr DornCheck kCheck = DornCheck::kChecksum;

// An encoder that refuses returns 0, which comes out here as empty Bytes. The refusal tests
// compare with exactly that.
Bytes Encode(const Encoder& encode) {
  DornPacket packet;
  return {packet.begin(), packet.begin() + encode(packet)};
}

// Frames a command and its payload.
Bytes Packet(Bytes body) {
  // The length counts the payload without the command. The checksum adds up everything from the
  // length on, modulo 128, and leaves out the start byte: {1, 0, 5} becomes ff 2 1 0 5 and then 2
  // + 1 + 0 + 5 = 8.
  body.insert(body.begin(), {0xff, static_cast<uint8_t>(body.size() - 1)});
  body.push_back(std::accumulate(body.begin() + 1, body.end(), 0) & 0x7f);
  return body;
}

// Strips start byte, length and checksum, swaps the command and frames the rest anew, because the
// checksum covers the command too.
Bytes WithCommand(const Bytes& packet, uint8_t command) {
  Bytes body(packet.begin() + 2, packet.end() - 1);
  body[0] = command;
  return Packet(body);
}

// Only the result for the last byte is kept. value() throws if the cards' reader does not complete
// a request exactly there, so a wrong length fails the test as well.
sim::CardRequest AsCardsSeeIt(const Bytes& packet) {
  sim::CardRequestReader reader;
  std::optional<sim::CardRequest> request;
  for (uint8_t byte : packet) request = reader.Feed(byte);
  return request.value();
}

// The arguments are captured by reference and read when the encoder runs, so the lists named in
// them must outlive it.
#define ENCODE(function, ...) [&](DornBuffer out) { return function(out, __VA_ARGS__); }

// Payload bytes carry seven bits, so wider numbers are split and their high parts share one byte.
// Destination 2047 is 15 * 128 + 127 and source 0x281 is 5 * 128 + 1: the shared byte is 5 << 4 |
// 15 = 0x5f, followed by 0x7f and 1. A register list packs two values into three bytes in the same
// way, and an odd last value takes two: 0x3ff and 0x080 give 0x71 0x7f 0, then 0x201 gives 0x40 1.
TEST(CardPacket, EveryCommandHasItsLayoutAndNeedsRoomForAllOfIt) {
  const Words two = {1, 127}, three = {0x3ff, 0x080, 0x201};
  const std::pair<Encoder, Bytes> cases[] = {
      {ENCODE(CreateStatusRequestPacket, 0, 5), {0xff, 2, 1, 0, 5, 8}},
      {ENCODE(CreateSetShortXptPacket, 1, 2, 3), Packet({16, 1, 2, 3})},
      {ENCODE(CreateSetMultipleShortXptPacket, 1, two, two), Packet({17, 1, 1, 1, 127, 127})},
      {ENCODE(CreateSetXptPacket, 1, 2047, 0x281), Packet({18, 1, 0x5f, 0x7f, 1})},
      {ENCODE(CreateCommand20Packet, 1, 9), Packet({20, 1, 9, 9})},
      {ENCODE(CreateCommand21Packet, 1, 9), Packet({21, 1, 9, 9})},
      {ENCODE(CreateShortQueryPacket, 1, 9), Packet({32, 1, 9})},
      {ENCODE(CreateQueryPacket, 1, 0x302), Packet({34, 1, 6, 2})},
      {ENCODE(CreateWriteRegisterPacket, 1, 2, 3, 0x184, 0x305), Packet({48, 1, 2, 3, 0x36, 4, 5})},
      {ENCODE(CreateWriteRegistersPacket, 1, 2, 3, 0x184, three),
       Packet({49, 1, 2, 3, 0x30, 4, 0x71, 0x7f, 0, 0x40, 1})},
      {ENCODE(CreateWriteByteRegisterPacket, 1, 2, 0x83, 0x84), Packet({50, 1, 2, 0x11, 3, 4})},
      {ENCODE(CreateReadRegisterPacket, 1, 2, 3, 0x184), Packet({64, 1, 2, 3, 0x30, 4})},
      {ENCODE(CreateReadByteRegisterPacket, 1, 2, 0x83), Packet({66, 1, 2, 0x10, 3})},
      {ENCODE(CreateReadRegistersPacket, 1, 2, 3, 0x184, 0x85), Packet({68, 1, 2, 3, 0x30, 4, 5})},
  };
  for (const auto& [encode, expected] : cases) {
    EXPECT_EQ(Encode(encode), expected);
    // One byte too little room must give 0 and leave the buffer as it was. The 0xaa filling would
    // show a packet that was begun and then given up.
    Bytes tight(expected.size() - 1, 0xaa);
    EXPECT_EQ(encode(tight), 0u);
    EXPECT_EQ(tight, Bytes(tight.size(), 0xaa));
  }
}

// Each entry goes one past a limit: 127 for the numbers that get a byte of their own, 2047 for a
// destination, 1023 for sources, indexes and values.
TEST(CardPacket, FieldsThatDoNotFitAreRefused) {
  // 81 registers take 5 bytes of address, 40 pairs of 3 bytes and 2 for the last one, which is
  // 127, the most a seven-bit length can say. With 82 it would be 5 + 41 * 3 = 128.
  const Words too_wide = {1, 1024}, most(81), too_many(82);
  for (const Encoder& encode : std::initializer_list<Encoder>{
           ENCODE(CreateStatusRequestPacket, 128, 0), ENCODE(CreateSetShortXptPacket, 0, 128, 0),
           ENCODE(CreateSetXptPacket, 0, 2048, 0), ENCODE(CreateSetXptPacket, 0, 0, 1024),
           ENCODE(CreateQueryPacket, 0, 1024), ENCODE(CreateWriteRegisterPacket, 0, 0, 128, 0, 0),
           ENCODE(CreateWriteRegisterPacket, 0, 0, 0, 0, 1024),
           ENCODE(CreateWriteRegistersPacket, 0, 0, 0, 0, too_wide),
           ENCODE(CreateWriteRegistersPacket, 0, 0, 0, 0, too_many),
           ENCODE(CreateReadRegistersPacket, 0, 0, 0, 1024, 1)}) {
    EXPECT_EQ(Encode(encode), Bytes{});
  }
  EXPECT_EQ(Encode(ENCODE(CreateWriteRegistersPacket, 0, 0, 0, 0, most)).size(), kDornMaxPacket);
}

TEST(CardPacket, FortyTwoCrosspointsReachTheCards) {
  KernelRig rig;  // The encoder is a profile point, and reads the time base.
  rig.Run([] {
    // A crosspoint has 11 + 10 bits and needs three bytes. 42 of them and the frame number make
    // 127, so 43 must be refused. Destinations rise to 2047 while sources fall from 1023, so that
    // a swapped or shifted pair shows.
    Words dests(43), sources(43);
    std::iota(dests.begin(), dests.end(), 2048 - 43);
    std::iota(sources.rbegin(), sources.rend(), 1024 - 43);
    EXPECT_EQ(Encode(ENCODE(CreateSetMultipleLXptPacket, 0, dests, sources)), Bytes{});
    // Dropping the first destination and the last source pairs the lists anew: 2006 with 1023, up
    // to 2047 with 982.
    dests.erase(dests.begin());
    sources.pop_back();
    const Bytes packet = Encode(ENCODE(CreateSetMultipleLXptPacket, 0, dests, sources));

    const auto seen = AsCardsSeeIt(packet).crosspoints;
    ASSERT_EQ(seen.size(), 42u);
    EXPECT_EQ(seen.front(), std::pair(2006, 1023));
    EXPECT_EQ(seen.back(), std::pair(2047, 982));

    Words parsed_dests(42), parsed_sources(42);
    EXPECT_EQ(ParseSetMultipleLXptPacket(packet, parsed_dests, parsed_sources, kCheck)->count, 42u);
    EXPECT_EQ(parsed_dests, dests);
    EXPECT_EQ(parsed_sources, sources);
    // Room for 41 sources is one too few, and the parser must refuse the packet instead of filling
    // what fits.
    parsed_sources.pop_back();
    EXPECT_FALSE(ParseSetMultipleLXptPacket(packet, parsed_dests, parsed_sources, kCheck));
  });
}

TEST(CardPacket, RegisterListsOfEveryLengthCrossInBothDirections) {
  for (size_t count = 0; count <= kDornMaxRegistersPerPacket; ++count) {
    Words values(count);
    // The values depend on both position and count, so neighbours differ: for a count of 3 they
    // are 3, 392 and 781.
    for (size_t i = 0; i < count; ++i) values[i] = (i * 389 + count) % 1024;
    const Bytes write = Encode(ENCODE(CreateWriteRegistersPacket, 1, 2, 3, 1000, values));
    EXPECT_EQ(AsCardsSeeIt(write).values, values);
    EXPECT_EQ(AsCardsSeeIt(write).index, 1000);

    const auto read = AsCardsSeeIt(Encode(ENCODE(CreateReadRegistersPacket, 1, 2, 3, 1000, count)));
    const Bytes answer = sim::RegisterAnswer(read, values);
    // The answer to a read has the layout of the write that would set the same registers. Only the
    // command, 69, and with it the checksum differ.
    EXPECT_EQ(answer, WithCommand(write, 69));
    Words parsed(count);
    const DornRegisterRange range = ParseRegistersReply(answer, parsed, kCheck).value();
    EXPECT_EQ(std::tuple(range.frame, range.card, range.type, range.start, range.count),
              std::tuple(1, 2, 3, 1000, count));
    EXPECT_EQ(parsed, values);
    const sim::CardAnswer seen = sim::ReadCardAnswer(answer).value();  // What the card log shows.
    EXPECT_EQ(std::tuple(seen.frame, seen.card, seen.type, seen.index, seen.values),
              std::tuple(1, 2, 3, 1000, values));
    // An empty list has no shorter one, and subspan(1) of an empty span is undefined.
    if (count > 0) {
      EXPECT_FALSE(ParseRegistersReply(answer, std::span(parsed).subspan(1), kCheck));
    }
  }
}

TEST(CardPacket, DecodersRebuildSplitNumbers) {
  const auto numbers = [](auto parse, const Bytes& body) {
    const DornNumbers parsed = parse(Packet(body), kCheck).value();
    return std::tuple(parsed.frame, parsed.first, parsed.second);
  };
  // In crosspoints and queries the high bits of the first number are in the low half of the shared
  // byte. In 0x52 the first gets 2 * 128 + 3 = 0x103 and the second 5 * 128 + 4 = 0x284.
  EXPECT_EQ(numbers(ParseSetXptPacket, {18, 1, 0x5f, 0x7f, 1}), std::tuple(1, 2047, 0x281));
  EXPECT_EQ(numbers(ParseQueryReply, {35, 1, 0x52, 3, 4}), std::tuple(1, 0x103, 0x284));
  EXPECT_EQ(numbers(ParseQueryPacket, {34, 1, 6, 2}), std::tuple(1, 0x302, 0));
  EXPECT_EQ(numbers(ParseShortQueryReply, {33, 1, 2, 3}), std::tuple(1, 2, 3));
  EXPECT_EQ(numbers(ParseCommand21Packet, {21, 1, 9, 9}), std::tuple(1, 9, 0));

  const auto one = [](auto parse, const Bytes& body) {
    const DornRegister parsed = parse(Packet(body), kCheck).value();
    return std::tuple(parsed.card, parsed.type, parsed.index, parsed.value);
  };
  // Registers have it the other way round: 0x36 gives the index 3 * 128 + 4 = 0x184 and the value
  // 6 * 128 + 5 = 0x305. Fields that a command does not carry come back as 0.
  EXPECT_EQ(one(ParseRegisterReply, {65, 1, 2, 3, 0x36, 4, 5}), std::tuple(2, 3, 0x184, 0x305));
  EXPECT_EQ(one(ParseReadRegisterPacket, {64, 1, 2, 3, 0x30, 4}), std::tuple(2, 3, 0x184, 0));
  EXPECT_EQ(one(ParseByteRegisterReply, {67, 1, 2, 0x11, 3, 4}), std::tuple(2, 0, 0x83, 0x84));
  EXPECT_EQ(one(ParseReadByteRegisterPacket, {66, 1, 2, 0x10, 3}), std::tuple(2, 0, 0x83, 0));

  // The card log reads answers with the simulated cards' own codec.
  const sim::CardAnswer answer = sim::ReadCardAnswer(Packet({65, 1, 2, 3, 0x36, 4, 5})).value();
  EXPECT_EQ(std::tuple(answer.card, answer.type, answer.index, answer.values),
            std::tuple(2, 3, 0x184, Words{0x305}));
  EXPECT_TRUE(sim::ReadCardAnswer(Packet({5, 1, 9})).value().newly_started);
  EXPECT_FALSE(sim::ReadCardAnswer(Packet({4, 1, 9})).value().newly_started);
  // In turn: a value without its low byte, a request instead of an answer, a list without the low
  // byte of its index, and a checksum of 0 where the sum is 16.
  for (const Bytes& refused : {Packet({65, 1, 2, 3, 0x36, 4}), Packet({64, 1, 2, 3, 0x30, 4}),
                               Packet({69, 1, 2, 3, 0x30}), Bytes{0xff, 2, 4, 1, 9, 0}}) {
    EXPECT_FALSE(sim::ReadCardAnswer(refused));
  }
}

TEST(CardPacket, DecodersRefuseWhatIsNotTheirs) {
  for (uint8_t command = 3; command <= 6; ++command) {
    EXPECT_EQ(ParseStatusReply(Packet({command, 0, 5}), kCheck).has_value(),
              command == 4 || command == 5);
  }
  // kTrust skips the checksum only. Once the last byte is gone the length no longer fits, and the
  // packet is refused in both modes.
  Bytes damaged = Packet({4, 0, 5});
  damaged.back() ^= 1;
  EXPECT_FALSE(ParseStatusReply(damaged, kCheck));
  EXPECT_TRUE(ParseStatusReply(damaged, DornCheck::kTrust));
  damaged.pop_back();
  EXPECT_FALSE(ParseStatusReply(damaged, DornCheck::kTrust));

  Words values(4);
  EXPECT_FALSE(ParseRegistersReply(Packet({69, 0, 5}), values, kCheck));
  EXPECT_FALSE(ParseRegisterReply(Packet({65, 0, 5, 1, 0, 0}), kCheck));
  // This command sends its number twice, and the two copies must agree.
  EXPECT_FALSE(ParseCommand20Packet(Packet({20, 1, 9, 8}), kCheck));
}

TEST(CardFramer, FindsPacketsAmongDamage) {
  const Bytes good = Packet({4, 0, 5});
  const Bytes longest = Packet(Bytes(kDornMaxPayload + 1, 0x7f));
  const Bytes pieces[] = {{0x01, 0x80},           // No start byte.
                          {0xff, 2, 4},           // Cut off by the next start.
                          good,                   //
                          {0xff, 2, 4, 0x90},     // Bit 7 inside.
                          {0xff, 2, 4, 0, 5, 0},  // Wrong checksum.
                          longest};
  DornFramer framer;
  std::vector<Bytes> found;
  for (const Bytes& piece : pieces) {
    for (uint8_t byte : piece) {
      if (const auto packet = framer.Feed(byte)) found.emplace_back(packet->begin(), packet->end());
    }
  }
  EXPECT_EQ(found, (std::vector{good, longest}));
  // Three bytes are no start byte: 0x01, 0x80 and the 0x90 that broke off a packet. Two packets
  // are broken off by a byte with bit 7 set, one by the next 0xff and one by that 0x90. The 0xff
  // still begins the good packet that follows.
  EXPECT_EQ(framer.counters().invalid_stx, 3u);
  EXPECT_EQ(framer.counters().stx_sequence, 2u);
  EXPECT_EQ(framer.counters().checksum_errors, 1u);
}

}  // namespace
}  // namespace zor::test
