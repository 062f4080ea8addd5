// The card link: its framer and decoders by themselves, and a running router whose cards lie.

#include "router/link/dorn_framer.h"
#include "sim/frame/card_link.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

// Frames a command and its payload.
std::vector<uint8_t> Packet(const std::string& body) {
  // The first byte of the body is the command, so its placeholder goes unless the body is empty,
  // which leaves command 0. The length leaves out the start byte, itself and the command: a body
  // of 7 bytes makes 9 here, and a length of 6.
  std::vector<uint8_t> packet = {kDornStartByte, 0, 0};
  if (!body.empty()) packet.pop_back();
  // One command byte and the largest payload at most, so that the length never exceeds
  // kDornMaxPayload.
  for (const char c : body.substr(0, kDornMaxPayload + 1)) packet.push_back(c & 0x7f);
  packet[1] = static_cast<uint8_t>(packet.size() - 3);
  // Comes last, as the checksum must cover the length that was just filled in.
  packet.push_back(DornChecksum(packet));
  return packet;
}

class CardPacketFuzzer : public Fuzzer {
 public:
  void Run(Input input) override {
    const std::string text = input.Rest();
    // The decoders see the bytes unframed first, so they meet lengths and checksums that the
    // framer would never let through.
    Decode({text.begin(), text.end()});
    DornFramer framer;
    for (const uint8_t byte : AsBytes(text)) {
      if (const auto packet = framer.Feed(byte)) {
        Require(DornVerifyChecksum(*packet), "the framer passed a damaged packet");
      }
    }
    std::optional<DornBytes> framed;
    // The same framer goes on, in whatever state the noise left it, perhaps in the middle of a
    // packet. Each byte overwrites the result, so the packet must be complete exactly at its last
    // byte.
    for (const uint8_t byte : Packet(text)) framed = framer.Feed(byte);
    Require(framed.has_value(), "the framer missed a sound packet after noise");
    Decode({framed->begin(), framed->end()});
  }

 private:
  static void Decode(const std::vector<uint8_t>& packet) {
    std::vector<uint16_t> first(20);
    // One shorter than the first, so a parser that checks only the first buffer's size would write
    // past the end of this one.
    std::vector<uint16_t> second(19);
    for (const DornCheck check : {DornCheck::kTrust, DornCheck::kChecksum}) {
      // Calls each parser in turn with the same packet and check. Their results are dropped: any
      // answer will do, as long as they stay within the packet.
      const auto each = [&](auto... parsers) { (parsers(packet, check), ...); };
      each(DornGetCommand, ParseStatusReply, ParseShortQueryReply, ParseQueryReply,
           ParseRegisterReply, ParseByteRegisterReply, ParseStatusRequestPacket,
           ParseSetShortXptPacket, ParseSetXptPacket, ParseShortQueryPacket, ParseQueryPacket,
           ParseCommand20Packet, ParseCommand21Packet, ParseWriteRegisterPacket,
           ParseReadRegisterPacket, ParseWriteByteRegisterPacket, ParseReadByteRegisterPacket,
           ParseReadRegistersPacket);
      ParseRegistersReply(packet, first, check);
      ParseWriteRegistersPacket(packet, first, check);
      ParseSetMultipleShortXptPacket(packet, first, second, check);
      ParseSetMultipleLXptPacket(packet, first, second, check);
    }
  }
};

Strings Packets() {
  Strings seeds;
  // Only the command and payload: Run frames the seed itself by means of Packet.
  for (const int command : {1, 4, 16, 17, 18, 19, 20, 32, 33, 35, 48, 49, 50, 64, 65, 67, 68, 69}) {
    seeds.push_back(Bytes({command, 0, 1, 2, 0, 3, 4}));
  }
  return seeds;
}

// Each message is a lie, which the cards tell whenever a request fits it, for some sweeps.
class CardReplyFuzzer : public RackFuzzer {
 public:
  // The input picks a kind by its number, so a new one belongs just before kKinds, which is the
  // count; reordering them changes what existing inputs mean.
  enum Kind : uint8_t { kValues, kNewCard, kSilence, kPacket, kNoise, kKinds };
  // Every value from here up matches anything, since Answer compares with >=; 0x7f is still a
  // plain number.
  static constexpr uint8_t kAny = 0x80;

  CardReplyFuzzer() : RackFuzzer(SlaveRack()) {
    rig.rack().device<sim::CardLink>().on_request = [this](const auto& request) {
      Answer(request);
    };
  }

  void Run(Input input) override {
    lies_.clear();
    for (Input& in : input.Messages()) {
      // The braces guarantee that the bytes are read from left to right. The fourth gives 1 to 16
      // times: 15 becomes 16, and 16 becomes 1 again.
      lies_.push_back({Kind{static_cast<uint8_t>(in.Byte() % kKinds)}, in.Byte(), in.Byte(),
                       in.Byte() % 16 + 1, in.Rest()});
    }
    TcpClient client = peer.Connect(kTopAddress, kFrameBrimalPort);
    // Each run takes another source than the one before, 2 in the first and 1 again after 500, so
    // the take is a change and not a repetition.
    client.Send(".MV1-20+577-580," + std::to_string(++takes_ % 500 + 1) + "\r");
    rig.RunFor(500ms);
    client.Abort();
    // Lies that are not used up remain in force during this check; the next run clears them.
    RequireBrimal(kFrameBrimalPort);
  }

 private:
  struct Lie {
    Kind kind;
    uint8_t card;  // These two may be kAny.
    uint8_t register_type;
    int times;
    std::string data;
  };

  void Answer(const sim::CardRequest& request) {
    using Request = sim::CardRequest::Kind;
    // These requests use up no lie and leave the cards muted or sound, as they were.
    if (request.kind == Request::kWrite || request.kind == Request::kCrosspoints) return;
    const auto fits = [&](const Lie& lie) {
      return lie.times > 0 && (lie.card >= kAny || lie.card == request.card) &&
             (lie.register_type >= kAny || lie.register_type == request.type);
    };
    // The first lie that fits and has times left wins, so a later one for the same request waits
    // until it is used up.
    const auto lie = std::find_if(lies_.begin(), lies_.end(), fits);
    // The real cards must be silent while a lie is told, or their answer would mix with the forged
    // one. When no lie fits, they are made sound again.
    Mute(lie != lies_.end());
    if (lie == lies_.end()) return;
    --lie->times;
    rig.top().serial("D1").Send(Forge(*lie, request));
  }

  static std::vector<uint8_t> Forge(const Lie& lie, const sim::CardRequest& request) {
    if (lie.kind == kSilence) return {};
    if (lie.kind == kPacket) return Packet(lie.data);
    if (lie.kind == kNoise) return {lie.data.begin(), lie.data.end()};
    // Register values cannot answer a status request, so a kValues lie gives an ordinary status
    // there.
    if (lie.kind == kNewCard || request.kind == sim::CardRequest::Kind::kStatus) {
      return sim::StatusAnswer(request, lie.kind == kNewCard);
    }
    Input data(lie.data);
    std::vector<uint16_t> values(request.count);
    // Keeps the values within 0 to 1023: the bytes 3, 255 give 1023, and 4, 0 give 0.
    for (uint16_t& value : values) value = data.Be16() % 1024;
    return sim::RegisterAnswer(request, values);
  }

  void Mute(bool muted) {
    // Stores the new state and stops if it was the same already, which spares a walk through all
    // slots at each request.
    if (std::exchange(muted_, muted) == muted) return;
    for (int slot = 1; slot <= sim::Backplane::kSlots; ++slot) {
      if (sim::Card* card = rig.rack().device<sim::Backplane>().CardIn(slot)) {
        card->health = muted ? sim::Card::Health::kSilent : sim::Card::Health::kSound;
      }
    }
  }

  std::vector<Lie> lies_;
  bool muted_ = false;
  int takes_ = 0;
};

Strings Lies() {
  using F = CardReplyFuzzer;
  // Card 3 is silent for 16 requests, whatever the register type; then a forged packet with
  // command 69 answers any request, 3 times.
  Strings seeds = {Script({Bytes({F::kSilence, 3, F::kAny, 15}),
                           Bytes({F::kPacket, F::kAny, F::kAny, 2, 69, 0, 1, 2, 0, 0, 0, 1, 2})})};
  // 0x69 is below kAny, so it stands for one card; only the last value matches them all.
  for (const int card : {1, 33, 65, 70, 0x69, int{F::kAny}}) {
    for (const int type : {0, 1, 2, int{F::kAny}}) {
      seeds.push_back(Script({Bytes({F::kNewCard, card, 0, 0}),
                              Bytes({F::kValues, card, type, 7, 0, 2, 0, 36, 3, 255, 1, 1})}));
    }
  }
  return seeds;
}

const bool kRegistered[] = {
    Register<CardPacketFuzzer>({"card_packets", 300, 0, Packets}),
    Register<CardReplyFuzzer>({"card_replies", 400, 2000, Lies}),
};

}  // namespace
}  // namespace zor::test
