// The CompactFlash socket and the ATA card in it, whose sectors are the file card.img. The file is
// opened at each reset, so it may be changed or replaced while the controller is off.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "sim/board/controller.h"
#include "sim/core/file_descriptor.h"

namespace zor::sim {

class Rack;

class FlashCard : public Device {
 public:
  static constexpr uint32_t kSectorSize = 512;
  // What any register of an empty socket reads.
  static constexpr uint8_t kFloatingBus = 0x7f;

  struct Faults {
    // Told the sector number; true makes the command end there with an error.
    std::function<bool(uint32_t sector)> read_fails;
    std::function<bool(uint32_t sector)> write_fails;
    // This many commands leave the card busy until it is reset.
    int hangs = 0;
    // Not even a reset ends the busy state.
    bool dead = false;
    // DMA commands are accepted but move nothing.
    bool dma_stalls = false;
  };

  // Makes card.img, as the rack's options say, if it is not there yet.
  FlashCard(Rack& rack, Controller& controller);
  // Adds the command "cflash", which works the cards of all controllers.
  static void AddCommands(Rack& rack);

  const std::filesystem::path& image() const { return image_; }
  Faults& faults() { return faults_; }
  // Takes the card out, or puts it back.
  void SetFitted(bool fitted);
  // Called after each sector that reaches the image; the place to cut the power.
  std::function<void(uint32_t sector)> on_sector_written;

  // The controller's side. `on_change` follows the interrupt line and the DMA request.
  std::function<void()> on_change;
  bool interrupt() const { return interrupt_; }
  uint8_t ReadRegister(uint32_t reg);
  void WriteRegister(uint32_t reg, uint8_t value);
  uint8_t AlternateStatus() const { return present() ? status_ : kFloatingBus; }
  void WriteControl(uint8_t value);
  uint16_t ReadData();
  void WriteData(uint16_t word);
  // The sector to be moved by DMA, if there is one, and the call that says it has been.
  std::span<uint8_t> DmaSector();
  void SectorMoved();

  void Reset() override;
  void PowerOff() override { busy_.Cancel(); }

 private:
  bool present() const { return file_.valid(); }
  void Restart();
  void StartCommand(uint8_t command);
  void BecomeBusy(Time duration);
  void Proceed();
  void Execute();
  void OfferSector();
  void StoreSector();
  void Settle(uint8_t status, bool interrupt);
  void Fail(uint8_t error);
  void SetInterrupt(bool asserted);
  void FillIdentity();

  std::filesystem::path image_;
  FileDescriptor file_;
  uint32_t sectors_ = 0;
  bool fitted_;
  Faults faults_;
  Timer busy_;

  std::array<uint8_t, 7> registers_{};
  std::array<uint8_t, 7> earlier_registers_{};  // The high-order bytes of a 48-bit command.
  uint8_t status_ = 0;
  uint8_t error_ = 0;
  bool interrupt_ = false;

  enum class Phase { kReset, kCommand, kRead, kWrite } phase_ = Phase::kReset;
  uint8_t command_ = 0;
  bool dma_ = false;
  uint64_t sector_ = 0;
  uint32_t sectors_left_ = 0;
  std::array<uint8_t, kSectorSize> buffer_{};
  size_t position_ = 0;
};

}  // namespace zor::sim
