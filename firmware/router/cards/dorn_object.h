// One card position of a frame: finds the card, reads who it is, and reads and
// writes its registers. The four kinds of card derive from it.
//
// The card-link thread polls; other threads write registers under the router lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "router/cards/card_owner.h"
#include "router/link/dorn_packet.h"
#include "router/model/card_positions.h"
#include "router/router_types.h"

namespace zor {

class CDornRpcClient;
class RegisterBatch;

// Bits of the word that a poll returns.
inline constexpr uint16_t kCardPresenceChanged = 0x0001;
inline constexpr uint16_t kCardPollFailed = 0x0002;
inline constexpr uint16_t kCardOverTemperature = 0x0100;
inline constexpr uint16_t kCardPresent = 0x4000;

enum class LinkKind : uint8_t { kNone = 0, kCardLink = 2, kRemote = 3 };

struct CardCapability {
  enum Kind : uint8_t { kInput = 1, kOutput = 2, kXpt = 4, kMonitor = 8 };
  enum Format : uint8_t { kSd = 1, kHd = 2, k3G = 4 };
  // In `redundancy`, above three reclocking variants: one spare path serves
  // either redundancy or monitoring.
  static constexpr uint8_t kRedOrMon = 8;

  uint16_t inputs;
  uint16_t outputs;
  uint8_t kind;
  uint8_t formats;
  uint8_t redundancy;
  uint8_t cards_per_xpt;
};

enum class StatusResult : uint8_t { kFailed, kAnswered, kSilent };

class CDornObject {
 public:
  static constexpr size_t kNameLength = 50;

  CDornObject();

  // One step of finding or watching the card. Returns the kCard... bits.
  virtual uint16_t Poll();
  // Binds the object to a position and forgets the card. SetLink must follow.
  virtual void Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address, uint8_t slot,
                    CardOwner* owner);
  // The result of a poll that went well or not; a change of presence shows once.
  virtual uint16_t UpdateStatus(bool ok);
  // Gives an arrived card its routing state.
  virtual bool Refresh() { return true; }
  // Gives an arrived card the signal settings of the active configuration.
  virtual bool WriteSettings() = 0;
  // Forgets all readings.
  virtual void Reset() = 0;
  virtual uint16_t GetTemperature() const { return 0; }
  virtual uint16_t GetTemperatureMax() const { return 0; }
  // The temperature as fan control wants it, and its tb_msec. A card without a
  // sensor leaves both untouched.
  virtual void GetTemperatureAndTime(uint16_t* /*temperature*/, uint32_t* /*time*/) const {}
  virtual void SetTemperatureMax(uint16_t /*limit*/) {}

  // `remote` is the way to the card for LinkKind::kRemote, else unused.
  void SetLink(CDornRpcClient* remote, LinkKind kind);

  // Asks for the card's status. `code` is 4 or 5 when it answered, else 0.
  StatusResult ReadStatus(uint8_t* code);

  // Reads fail unless the card answers with exactly the registers asked for.
  std::optional<uint16_t> ReadRegister(uint8_t type, uint16_t index);
  bool ReadRegisters(uint8_t type, uint16_t start, std::span<uint16_t> values);

  // Cards do not acknowledge writes: true means sent. Only WriteRegister also
  // writes to a card that is not present.
  bool WriteRegister(uint8_t type, uint16_t index, uint16_t value);
  bool WriteRegisters(uint8_t type, uint16_t start, std::span<const uint16_t> values);
  // Writes only while in control. For a remote frame it adds to `batch` instead.
  bool WriteRegisterIfMaster(uint8_t type, uint16_t index, uint16_t value,
                             RegisterBatch* batch = nullptr);

  // Takes the addresses in dotted order, and ignores `config.mac`.
  bool SetNetworkConfig(const CardNetworkConfig& config);
  // Gives a local card's addresses in register order, least significant byte first.
  std::optional<CardNetworkConfig> GetNetworkConfig();
  bool SetTrapAddress(const CardIpAddress& address);
  bool SetTrapControl(uint16_t value);

  // Sends a ready packet on the card link and waits up to `timeout` for an answer.
  bool Send(DornBytes request, DornBuffer answer, std::chrono::milliseconds timeout);

  bool IsPresent() const { return identity_.present; }
  // A position whose cards were all forgotten for a set-up, and that no poll has looked at since.
  // It is written to as if its card were present, so that takes reach it before its set-up.
  void set_awaits_visit(bool awaits) { awaits_visit_ = awaits; }
  bool IsWritable() const { return IsPresent() || awaits_visit_; }
  bool IsCapabilityValid() const { return identity_.capability_valid; }
  uint16_t GetBoardType() const { return identity_.board_type; }
  uint16_t GetStatusBits() const { return identity_.status_bits; }
  const char* GetName() const { return identity_.name.data(); }
  const CardCapability& GetCapability() const { return identity_.capability; }
  void SetCapability(const CardCapability& capability) { identity_.capability = capability; }
  void SetName(const char* name);

  uint8_t frame_number() const { return frame_number_; }
  // The card's number among those of its kind in the frame.
  uint8_t card_index() const;
  bool is_remote() const { return link_kind_ == LinkKind::kRemote; }

 protected:
  ~CDornObject() = default;

  // What a poll does next. Cards with two status blocks read them in turn.
  enum class Phase : uint8_t { kIdentify, kFirstBlock, kSecondBlock };

  Phase phase() const { return identity_.phase; }
  void set_phase(Phase phase) { identity_.phase = phase; }

  // Ends the poll of an identified card; the fifth failed read in a row drops it.
  // `kind` names the card in the trace.
  uint16_t FinishPoll(bool read_ok, const char* kind);
  void ClearRetries() { retries_ = 0; }
  // UpdateStatus for a card with a temperature alarm.
  uint16_t StatusWithAlarm(bool ok, bool over_temperature);

  // Timing planes 0-3 of the active configuration.
  bool WriteTimingPlaneRef(int plane);
  bool WriteTimingPlaneFormat(int plane);
  bool WriteTimingPlaneOffset(int plane);
  bool WriteTimingPlaneSwitchPoint(int plane);
  void WriteTimingPlanes();

  // Tables of the crosspoint and monitor cards, for all inputs or the first `outputs`.
  bool WriteInputTimingPlanes();
  bool WriteOutputTimingPlanes(int outputs);
  bool WriteFixedTimingPlanes(int outputs);

  // One packet of at most kTableWordsPerPacket words, each as a high and a low register.
  bool WriteWords(uint8_t type, uint16_t start, std::span<const uint16_t> words);

  // Tells the card how the monitor destinations are laid out.
  static constexpr size_t kMaxMonitorConfigWords = 32;
  size_t BuildMonitorConfig(std::span<uint16_t, kMaxMonitorConfigWords> words) const;
  bool WriteMonitorConfig();

  const CFrameConfig& config() const { return owner_->ActiveConfig(); }

  CardOwner* owner_ = nullptr;
  CDornRpcClient* remote_ = nullptr;
  uint8_t frame_address_;
  uint8_t frame_number_ = 0;
  uint8_t card_address_;
  uint8_t slot_ = 0;

 private:
  // All that is forgotten when the card goes.
  struct Identity {
    Phase phase = Phase::kIdentify;
    bool present = false;
    bool capability_valid = false;
    uint16_t board_type = 0;
    std::array<uint16_t, 3> words = {0xff, 0xff, 0xff};
    uint16_t status_bits = 0;
    CardCapability capability = {0, 0, 0, 0, 0, 2};
    std::array<char, kNameLength + 1> name{};
  };

  bool ReadCardInfo();
  bool ReadCapability();
  bool ReadBoardType();
  void ReadName();
  // Sends the first `length` bytes of `packet`; false when there are none.
  bool SendWrite(const DornPacket& packet, size_t length);

  Identity identity_;
  LinkKind link_kind_ = LinkKind::kNone;
  bool was_present_ = false;
  bool awaits_visit_ = false;
  uint8_t last_status_ = 0;
  uint8_t retries_ = 0;
};

}  // namespace zor
