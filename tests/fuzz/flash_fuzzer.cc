// What a start finds in flash: the NV banks, the settings in them, and the image directory.

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "base/crc16.h"
#include "board/run_state.h"
#include "sim/board/boot_flash.h"
#include "sim/board/factory_flash.h"
#include "storage/bootfs.h"
#include "storage/flash_directory.h"
#include "storage/nv_log.h"
#include "storage/nv_store.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/board_start.h"

namespace zor::test {
namespace {

class FlashFuzzer : public Fuzzer {
 protected:
  explicit FlashFuzzer(Firmware firmware = Firmware::kKernelOnly) : rig(firmware) {}

  // Erases `size` bytes and writes `data` at their start.
  std::span<uint8_t> Put(size_t offset, size_t size, std::string_view data) {
    const std::span<uint8_t> area = flash.subspan(offset, size);
    // Erased flash holds 0xff, so data shorter than the area leaves the rest of it erased.
    std::memset(area.data(), 0xff, size);
    CopyBytes(area, AsBytes(data));
    return area;
  }

  WatchedRig rig;
  // Points into the rig's flash chips, so rig has to be declared first. What Put writes here
  // before a restart is what the firmware then starts from.
  const std::span<uint8_t> flash = rig.top().device<sim::BootFlash>().chips().contents();
};

// Two messages, one for each bank. However they mount, the store must then keep what it holds and
// what it is given.
class NvBankFuzzer : public FlashFuzzer {
 public:
  static constexpr uint32_t kBankSize = 0x10000;  // A parameter block.

  void Run(Input input) override {
    std::vector<Input> banks = input.Messages();
    // A missing message leaves its bank erased; a third and later ones are dropped.
    banks.resize(2, Input(""));
    Put(kBase, kBankSize, banks[0].Rest());
    Put(kBase + kBankSize, kBankSize, banks[1].Rest());

    rig.Restart();
    rig.Run([&] {
      StartFlash();
      nv_init(kFlusherPriority, cache_, kBase);
      // The write and the deletion work on whatever the banks left behind. The commit has to
      // succeed even if neither bank was sound.
      nvWrite(AsBytes(std::string_view("new")), 1);
      nv_delete(2, 0ms, 0ms);
      rig.Require(nvCommit() == 0, "the commit failed");
      RequireSameInFlash();
    });
  }

 private:
  static constexpr uint32_t kBase = 0x20000;
  static constexpr int kFlusherPriority = 26;

  // Mounts the banks once more; a restart would wipe the coverage counters with the other statics.
  void RequireSameInFlash() {
    // A second log reads the same flash into a cache of its own, as the next start would, and each
    // record has to agree with what nvRead returns. A record missing here has to be missing there
    // too, which nvRead shows by a negative size.
    NvCache cache{};
    cache.Reset(second_cache_);
    NvLog{}.nv_mount(cache, kBase);
    for (NvId id = 1; id < 8; ++id) {
      const int size = nvRead(buffer_, id);
      const nv_t* const stored = cache.Find(id);
      rig.Require(stored == nullptr
                      ? size < 0
                      : size >= 0 && AsText(cache.Data(*stored)) == AsText(buffer_).substr(0, size),
                  "the next start would find other records");
    }
  }

  std::vector<uint8_t> cache_ = std::vector<uint8_t>(kBankSize);
  std::vector<uint8_t> second_cache_ = cache_;
  std::vector<uint8_t> buffer_ = cache_;
};

Strings Banks() {
  const auto bank = [](char state, NvId last_id) {
    // Ids 1 and 2 come up again in the loop, so the bank holds more than one record for them,
    // among them an empty one.
    std::vector<sim::NvRecord> records = {{1, {1, 2, 3}}, {2, {}}};
    for (NvId id = 1; id <= last_id; ++id) records.push_back({id, {9}});
    std::string bytes(20 + 7 * last_id, 0);
    sim::WriteNvBank(AsWritableBytes(bytes), records);
    bytes[0] = state;
    return bytes;
  };
  return {Script({bank('\xf9', 3), bank('\xf8', 4)}), Script({bank('\xf8', 3), bank('\xfb', 4)}),
          Script({"", bank('\xf9', 130)})};
}

// Sound banks whose records hold anything: the whole firmware must start with them and run.
class SettingsFuzzer : public FlashFuzzer {
 public:
  SettingsFuzzer() : FlashFuzzer(Firmware::kWhole) {}

  void Run(Input input) override {
    // The records of an input follow the factory's, so an id may occur twice with different data.
    std::vector<sim::NvRecord> records = sim::FactoryNvRecords(Position::kTop);
    for (Input& message : input.Messages()) {
      const NvId id = message.Be16();
      const std::string data = message.Rest();
      records.push_back({id, {data.begin(), data.end()}});
    }
    Put(flash.size() - NV_BLOCK_SIZE, NV_BLOCK_SIZE, "");
    // The records go into the last block but one while the last stays erased, so there is one bank
    // to mount.
    sim::WriteNvBank(flash.last(2 * NV_BLOCK_SIZE).first(NV_BLOCK_SIZE), records);
    rig.Restart();
    rig.Require(rig.RunUntil([] { return isInitDone(); }, 60s, 100ms), "start-up did not end");
    rig.RunFor(2s);
    rig.Require();
  }
};

// Every record at once, since each input costs a start.
Strings Settings() {
  Strings seeds;
  for (const char filler : {'\0', '\1', '\x7f', '\xff', '1'}) {
    for (const size_t size : {1, 2, 4, 8, 16, 36, 64, 300}) {
      Strings records;
      // Both ends of each range are included. Five fillers and eight sizes make 40 seeds, each
      // with all these records at one size.
      for (const auto& [first, last] : {std::pair<NvId, NvId>{kNvSnmpSettings, kNvSnmpSettings},
                                        {kNvSerialPort1, PRESET_MULTICAST_IP},
                                        {kNvSnmpCommunities, kNvFtpAccount},
                                        {kNvFrameName, kNvFrameName},
                                        {kNvFaultTransmitFlags, kNvFaultTransmitFlags},
                                        {kNvNetworkPreset0, kNvNetworkPreset0 + 2},
                                        {kNvRouteSlot0, kNvRouteSlot0 + 1}}) {
        for (NvId id = first; id <= last; ++id) {
          records.push_back(Be16(id) + std::string(size, filler));
        }
      }
      seeds.push_back(Script(records));
    }
  }
  return seeds;
}

// The boot image's header, and the image directory with its checksums put right.
class ImageDirectoryFuzzer : public FlashFuzzer {
 public:
  void Run(Input input) override {
    constexpr size_t kAreaSize = 0x4000;
    const bool seal = input.Byte() != 0;
    Put(FLASHDIR_PRIMARY + BOOTFS_MAX_SIZE, kAreaSize, input.Take(bootfs_header_t::kStoredSize));
    const std::span<uint8_t> directory = Put(FLASHDIR_PRIMARY, kAreaSize, input.Rest());
    // Works in place on the flash, and takes in the erased bytes behind the input.
    if (seal) Seal(directory);

    rig.Restart();
    rig.Run([&] {
      StartFlash();
      std::vector<uint8_t> buffer(100);
      uint32_t size = 0;
      const uint32_t offset = flashdir_find("fpga", &size);
      // Added in 64 bits: offset 0x4000 with size 0xffffffff would wrap to 0x3fff in 32 bits and
      // pass.
      rig.Require(offset == 0 || uint64_t{offset} + size <= flash.size(), "a file outside flash");
      if (offset != 0) StartFpga();

      bootfs_init_header();
      bootfs_header_t header{};
      bootfs_file_t image{};
      if (bootfs_readdir(0, header) == 1 && bootfs_open(image, header.name_view()) == 0) {
        // With a size of 0 the second position wraps to 0xffffffff, far behind the end of the
        // image.
        for (const uint32_t at : {0U, header.size - 1}) bootfs_read(image, at, buffer);
      }
    });
  }

 private:
  static void Seal(std::span<uint8_t> rest) {
    constexpr size_t kHeaderSize = 112, kEntrySize = 116, kSizeField = 52, kChecksumField = 56;
    // Puts the checksum of a header or an entry into its last two bytes and moves rest on behind
    // it, so the next step starts at what follows.
    const auto seal = [&](size_t size) {
      StoreBe16(&rest[size - 2], crc16_update(0xffff, rest.first(size - 2)));
      rest = rest.subspan(size);
    };
    seal(kHeaderSize);
    while (rest.size() >= kEntrySize) {
      // Cut to what is left, because the input gives the size. Erased bytes right after the header
      // read as 0xffffffff, which becomes 16272 - 116 = 16156 bytes; rest is then empty and the
      // loop ends.
      const size_t size = std::min<size_t>(LoadBe32(&rest[kSizeField]), rest.size() - kEntrySize);
      // Stored before the entry is sealed, as the entry's own checksum covers this field.
      StoreBe32(&rest[kChecksumField], crc16_update(0xffff, rest.subspan(kEntrySize, size)));
      seal(kEntrySize);
      rest = rest.subspan(size);
    }
  }
};

Strings Directories() {
  // The search for "fpga" has to step over another file first. The leading 1 in the seed asks Run
  // to seal the directory, and the header is padded to the exact length that Run takes off before
  // it.
  const std::vector<uint8_t> directory = sim::MakeImageDirectory(
      {{"other", {1, 2, 3}}, {"fpga", sim::EncodeRuns(std::vector<uint8_t>(300))}});
  std::string header = "app";
  header.resize(bootfs_header_t::kStoredSize);
  return {"\1" + header + std::string(AsText(directory))};
}

// The lifetimes only bound the record of the console.
const bool kRegistered[] = {
    Register<NvBankFuzzer>({"nv_banks", 1500, 5000, Banks}),
    Register<SettingsFuzzer>({"nv_settings", 12000, 500, Settings}),
    Register<ImageDirectoryFuzzer>({"image_directory", 1500, 5000, Directories}),
};

}  // namespace
}  // namespace zor::test
