// Damaged FAT volumes. An input picks a sound volume and patches the sectors that are in use; the
// FAT code then walks, reads and changes it. It may fail, but must end and stay on the medium.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "base/bytes.h"

#include "sim/core/mapped_memory.h"
#include "sim/host/card_image.h"
#include "storage/fat/fat.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/support/fat_image.h"
#include "tests/support/memory_medium.h"
#include "tests/support/packets.h"
#include "tests/support/rig.h"

namespace zor::test {
namespace {

constexpr size_t kSector = MemoryMedium::kSectorSize;

struct Format {
  uint32_t sectors;
  Strings mkfs_options;  // None for the firmware's own format, which has a partition table.
};

const Format kFormats[] = {
    {400, {"-F", "12", "-s", "1", "-r", "16"}},
    {4400, {"-F", "16", "-s", "1", "-r", "32", "-a"}},
    {67000, {"-F", "32", "-s", "1"}},
    {2000, {"-F", "12", "-S", "2048"}},
    {9000, {}},
};

// Keeps one sound image of each format in a file that is mapped privately. A run changes pages in
// memory and the next run drops them, so an input never sees the changes of another.
class FatFuzzer : public Fuzzer {
 public:
  FatFuzzer() {
    for (const Format& format : kFormats) images_.push_back(MakeImage(format));
  }

  void Run(Input input) override {
    const Image& image = input.OneOf(images_);
    const bool media_check = input.Byte() == 1;
    madvise(image.bytes.data(), image.bytes.size(), MADV_DONTNEED);  // Drops the last changes.
    for (Input& patch : input.Messages()) {
      const size_t sector = patch.OneOf(image.used_sectors);
      const size_t offset = sector * kSector + patch.Be16() % kSector;
      CopyBytes(image.bytes.subspan(offset), AsBytes(patch.Rest()));
    }
    MemoryMedium medium(image.bytes);
    // Turning a damaged volume down is a proper outcome, so it ends the run without a failure.
    if (fat_mount(medium, volume_, media_check) != 0) return;
    // Damaged directories can lead back into themselves, and the count ends such a walk. All
    // levels of the recursion share it.
    visits_left_ = 40;
    Visit("/");
    Store("folder/Another long name.txt", 1500);
    Store("short.txt", 10);
    fat_mkdir(volume_, "folder/inner/new");
    fat_remove(volume_, "A file with a long name.zeld", FatKind::kFile);
    fat_remove(volume_, "empty", FatKind::kDirectory);
  }

 private:
  struct Image {
    std::span<uint8_t> bytes;  // A private mapping of the file.
    std::vector<size_t> used_sectors;
  };

  Image MakeImage(const Format& format) {
    const TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "card.img";
    sim::MakeBlankImage(path, format.sectors);
    Fill(path, format.mkfs_options);

    const size_t size = format.sectors * kSector;
    const int file = open(path.c_str(), O_RDONLY);
    // MAP_PRIVATE allows writing although the file is open for reading alone. The mapping keeps
    // the contents available after the descriptor is closed and the file's name is gone.
    Image image{
        {static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, 0)),
         size}};
    close(file);
    for (size_t sector = 0; sector < format.sectors; ++sector) {
      const auto bytes = image.bytes.subspan(sector * kSector, kSector);
      if (std::any_of(bytes.begin(), bytes.end(), std::identity())) {
        image.used_sectors.push_back(sector);
      }
    }
    return image;
  }

  // The files hold zeros, so that only the volume's own structures count as used.
  void Fill(const std::filesystem::path& path, Strings command) {
    // Read before the insert below, after which the command is never empty.
    const bool own_format = command.empty();
    // --invariant keeps random and time-based values out of the volume, so the sectors in use, and
    // with them the meaning of an input, stay the same from one start to the next.
    command.insert(command.begin(), {"mkfs.fat", "--invariant", path});
    Require(own_format || sim::RunTool(command).status == 0, "mkfs.fat failed");
    sim::MappedMemory memory(path);
    MemoryMedium medium(memory.bytes());
    Require((!own_format || fat_format(medium) == 0) && fat_mount(medium, volume_, false) == 0,
            "cannot make a volume");
    for (const char* name : {"folder", "folder/inner", "empty"}) fat_mkdir(volume_, name);
    Store("short.txt", 700);
    Store("A file with a long name.zeld", 5000);
    for (int i = 0; i < 6; ++i) Store("folder/A long name, number " + std::to_string(i), 100);
  }

  void Store(const std::string& path, size_t size) {
    // On a damaged volume the file may be impossible to create; that counts as no failure.
    if (fat_create(volume_, file_, path) != 0) return;
    fat_write(volume_, file_, 0, std::vector<uint8_t>(size));
    fat_close(volume_, file_);
  }

  void Visit(const std::string& folder) {
    // On the heap, as the recursion may go dozens of levels deep.
    const auto directory = std::make_unique<fat_file_t>();
    // Visit is called for plain files too, and ends here if the name cannot be opened as a
    // directory.
    if (fat_opendir(volume_, *directory, folder) != 0) return;
    FileSysStat status{};
    uint32_t position = 0;
    for (int step;
         visits_left_-- > 0 && (step = fat_readdir(volume_, *directory, position, status)) > 0;
         position += step) {
      const std::string name(status.name);
      // Following these would walk in circles even on a sound volume.
      if (name == "." || name == "..") continue;
      Use(folder + name);
      Visit(folder + name + "/");
    }
  }

  void Use(const std::string& path) {
    FileSysStat status{};
    fat_stat(volume_, path, status);
    fat_utime(volume_, path, {2024, 2, 29, 13, 14, 15});
    if (fat_open(volume_, file_, path) != 0) return;
    // For an empty file, size - 1 wraps to 0xffffffff, so a read far beyond the end is tried too.
    for (const uint32_t position : {0U, file_.size / 2, file_.size - 1}) {
      Require(fat_read(volume_, file_, position, buffer_) <= buffer_.size(), "read too much");
    }
    fat_close(volume_, file_);
  }

  std::vector<Image> images_;
  fat_volume_t volume_{};
  fat_file_t file_{};
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(3000);
  int visits_left_ = 0;
};

// One byte at the places that matter in a boot sector, a table, a directory and a partition table.
Strings Seeds() {
  Strings seeds;
  for (int format = 0; format < static_cast<int>(std::size(kFormats)); ++format) {
    for (int sector = 0; sector < 10; ++sector) {
      Strings patches;
      // Each patch is a position in the list of used sectors, an offset and one byte of 2. Five
      // formats with ten sectors each make 50 seeds; the 0 after the format leaves media_check
      // off.
      for (const int offset : {13, 90, 454})
        patches.push_back(Bytes({sector}) + Be16(offset) + "\2");
      seeds.push_back(Bytes({format, 0}) + Script(patches));
    }
  }
  return seeds;
}

const bool kRegistered = Register<FatFuzzer>({"fat", 512, 0, Seeds});

}  // namespace
}  // namespace zor::test
