/*
 * Decodes SPI transfers of a command byte, an address byte and data, least significant byte first.
 * ByteDone collects each byte and, in a read, prepares the one to send next; a write takes effect
 * only in Deselect. The page and the fetched value outlive a transfer, because reading a register
 * takes several: select the page, read the address to fetch the value, poll the status, then read
 * the data port.
 */
#include "sim/board/switch_chip.h"

namespace zor::sim {
namespace {

constexpr uint8_t kReadCommand = 0x60;
constexpr uint8_t kWriteCommand = 0x61;
constexpr size_t kHeaderBytes = 2;  // command and address

// The SPI port's own registers.
constexpr uint8_t kSpiData = 0xf0;
constexpr uint8_t kSpiStatus = 0xfe;
constexpr uint8_t kSpiPage = 0xff;
constexpr uint8_t kReadDataReady = 0x20;

constexpr uint16_t Key(uint8_t page, uint8_t address) {
  return static_cast<uint16_t>(page << 8 | address);
}

constexpr uint8_t kFirstPortOverride = 0xb8;  // on page 0, for ports 24 to 26
constexpr int kOverriddenPorts = 3;
constexpr uint16_t kLinkStatus = Key(0x01, 0x10);
constexpr uint16_t kSpeedStatus = Key(0x01, 0x18);
constexpr uint16_t kDuplexStatus = Key(0x01, 0x1c);
constexpr uint16_t kSearchControl = Key(0x05, 0x20);
constexpr uint16_t kSearchResult = Key(0x05, 0x24);
constexpr uint64_t kSearching = 0x80;
constexpr uint64_t kValidUnicastEntry = 0x8080'0000'0000'0000;

}  // namespace

void SwitchChip::Reset() {
  registers_.clear();
  page_ = 0;
  read_data_.reset();
  search_port_ = kCardPorts;
}

uint64_t SwitchChip::Register(uint8_t page, uint8_t address) const {
  // Looks up without inserting, so a register that was never written reads as 0 and stays absent.
  const auto found = registers_.find(Key(page, address));
  return found == registers_.end() ? 0 : found->second.value;
}

int SwitchChip::Writes(uint8_t page, uint8_t address) const {
  const auto found = registers_.find(Key(page, address));
  return found == registers_.end() ? 0 : found->second.writes;
}

void SwitchChip::SetRegister(uint8_t page, uint8_t address, uint64_t value) {
  registers_[Key(page, address)].value = value;
}

void SwitchChip::Select() {
  received_.clear();
  bit_ = 0;
  output_ = 0;
}

void SwitchChip::Deselect() {
  if (received_.size() <= kHeaderBytes || received_[0] != kWriteCommand) return;
  uint64_t value = 0;
  // The last byte received is the highest: data 0x34, 0x12 gives 0x1234.
  for (size_t i = received_.size(); i > kHeaderBytes; --i) value = value << 8 | received_[i - 1];
  WriteRegister(received_[1], value);
}

void SwitchChip::ByteDone() {
  bit_ = 0;
  received_.push_back(input_);
  // The address byte completes the header, so the first answer byte is ready for the very next
  // falling edge.
  if (received_.size() >= kHeaderBytes && received_[0] == kReadCommand) output_ = NextReadByte();
}

uint8_t SwitchChip::NextReadByte() {
  const uint8_t address = received_[1];
  const size_t index = received_.size() - kHeaderBytes;
  if (address == kSpiStatus) return read_data_ && fault_ != Fault::kSilent ? kReadDataReady : 0;
  if (address == kSpiData) {
    // The bound keeps the shift below 64 bits; later bytes read as 0.
    return index < sizeof(uint64_t) ? static_cast<uint8_t>(read_data_.value_or(0) >> 8 * index) : 0;
  }
  // Only the first byte after the address fetches. Fetching on each byte would step through
  // several search results in one transfer.
  if (index == 0) read_data_ = ReadRegister(address);
  return 0;
}

uint64_t SwitchChip::ReadRegister(uint8_t address) {
  switch (Key(page_, address)) {
    case kLinkStatus: {
      uint64_t links = CardLinks();
      for (int i = 0; i < kOverriddenPorts; ++i) {
        // Bit 0 of the override register is the port's link: a 1 in 0xb9 sets bit 25.
        links |= (Register(0, static_cast<uint8_t>(kFirstPortOverride + i)) & 1)
                 << (kCardPorts + i);
      }
      return links;
    }
    case kSpeedStatus:
    case kDuplexStatus:
      return CardLinks();
    case kSearchControl:
      return search_port_ < kCardPorts || fault_ == Fault::kEndlessSearch ? kSearching : 0;
    case kSearchResult: {
      // Looks again from the stored port, since its link may have gone down meanwhile. With cards
      // on ports 3 and 7, the first read returns 3 and the second 7; after that the search reads
      // as finished.
      const int port = NextLearnedPort(search_port_);
      search_port_ = NextLearnedPort(port + 1);
      if (port == kCardPorts) return 0;
      return kValidUnicastEntry | static_cast<uint64_t>(port) << 48 | *card_macs_[port];
    }
    default:
      return Register(page_, address);
  }
}

void SwitchChip::WriteRegister(uint8_t address, uint64_t value) {
  if (address == kSpiPage) {
    page_ = static_cast<uint8_t>(value);
    // Data fetched from the old page is dropped, so the status shows nothing ready until the next
    // fetch.
    read_data_.reset();
  } else if (Key(page_, address) == kSearchControl) {
    // Clearing the bit ends a search. These writes are not stored, so Writes does not count them.
    search_port_ = value & kSearching ? NextLearnedPort(0) : kCardPorts;
  } else {
    Stored& stored = registers_[Key(page_, address)];
    stored.value = value;
    ++stored.writes;
  }
}

uint32_t SwitchChip::CardLinks() const {
  uint32_t links = 0;
  for (int port = 0; port < kCardPorts; ++port) {
    if (card_macs_[port]) links |= 1u << port;
  }
  return links;
}

int SwitchChip::NextLearnedPort(int from) const {
  for (int port = from; port < kCardPorts; ++port) {
    if (card_macs_[port]) return port;
  }
  return kCardPorts;
}

}  // namespace zor::sim
