// The FAT code on sound media, checked against dosfstools and mtools.
#include <map>
#include <random>

#include "base/byte_order.h"
#include "tests/storage/fat_fixture.h"

namespace zor::test {
namespace {

using Fat = FatFixture;

struct Layout {
  const char* name;
  uint32_t sectors;
  std::vector<std::string> options;
  FatType type;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class FatLayouts : public FatFixture, public testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    Make(GetParam().sectors, GetParam().options);
    ASSERT_EQ(volume.type, GetParam().type);
  }
};

INSTANTIATE_TEST_SUITE_P(
    Made, FatLayouts,
    testing::Values(
        Layout{"Fat12", 8000, {"-F", "12"}, FatType::kFat12},
        Layout{"Fat16", 131072, {"-F", "16"}, FatType::kFat16},
        Layout{"Fat16BigSectors", 131072, {"-F", "16", "-S", "2048", "-s", "4"}, FatType::kFat16},
        Layout{"Fat32", 140000, {"-F", "32", "-s", "1"}, FatType::kFat32}),
    testing::PrintToStringParamName());

TEST_P(FatLayouts, ReadsWhatMtoolsWrote) {
  const std::string data = RandomBytes(100'001, 1);
  sim::WriteWholeFile(scratch, data);
  ASSERT_EQ(Mtools("mmd", image, {"::/Long directory"}).status, 0);
  for (const char* name : {"::/Long directory/FrameConfig.zeld", "::/readme.txt"}) {
    ASSERT_EQ(Mtools("mcopy", image, {scratch, name}).status, 0);
  }
  ASSERT_EQ(Mount(), 0);

  EXPECT_EQ(List(""), (Names{"Long directory", "README.TXT"}));
  EXPECT_EQ(List("/long DIRECTORY/"), (Names{".", "..", "FrameConfig.zeld"}));
  for (const char* path : {"/Long directory/frameconfig.ZELD", "LONGDI~1/FRAMEC~1.ZEL",
                           "Long directory/./../readme.txt", "//README.TXT"}) {
    EXPECT_TRUE(Fetch(path) == data) << path;
  }
  std::string misaligned(data.size() + 1, '\0');
  EXPECT_EQ(fat_read(volume, file, 0, AsWritableBytes(misaligned).subspan(1)), data.size());
  EXPECT_TRUE(misaligned.substr(1) == data);
}

TEST_P(FatLayouts, StaysSoundThroughRandomWork) {
  // The search for free clusters wraps, and on FAT32 cluster numbers have a high half.
  fat_alloc_hint = volume.cluster_count - 300;
  const Names directories = {"/", "/logs/", "/logs/Old ones/"};
  ASSERT_EQ(fat_mkdir(volume, "/logs"), 0);
  ASSERT_EQ(fat_mkdir(volume, "/logs/Old ones"), 0);

  std::map<std::string, std::string> expected;
  std::minstd_rand random(7);
  for (uint32_t step = 0; step < 400; ++step) {
    std::string path = directories[random() % directories.size()];
    const size_t number = random() % 14;
    path += "system" + std::to_string(number) + std::string(number, '+') + ".zeld";
    if (random() % 4 == 0) {
      ASSERT_EQ(Remove(path), expected.erase(path) ? 0 : -1) << path;
      continue;
    }
    const size_t sizes[] = {0, 1, volume.cluster_size(), random() % 5000, random() % 70000};
    const size_t pieces[] = {SIZE_MAX, 1460, 32768};
    expected[path] = RandomBytes(sizes[random() % std::size(sizes)], step);
    ASSERT_TRUE(Store(path, expected[path], pieces[step % std::size(pieces)])) << path;
  }

  EXPECT_EQ(FsckComplaints(image), "");
  ASSERT_EQ(Mount(), 0);
  for (const auto& [path, data] : expected) {
    EXPECT_TRUE(Fetch(path) == data) << path;
    EXPECT_TRUE(FetchWithMtools(image, path.substr(1)) == data) << path;
  }
}

TEST_F(Fat, FormatWritesTheExpectedLayout) {
  MakeBlank(1'000'000);
  ASSERT_EQ(fat_format(*medium), 0);
  const std::vector<uint8_t> partition(medium->Sector(0) + 0x1be, medium->Sector(0) + 0x1ce);
  EXPECT_EQ(partition,
            (std::vector<uint8_t>{0, 1, 1, 0, 4, 15, 63, 16, 63, 0, 0, 0, 0x01, 0x42, 0x0f, 0}));
  EXPECT_EQ(AsText({medium->Sector(63) + 3, 8}), "DRAVIK96");

  ASSERT_EQ(Mount(), 0);
  EXPECT_EQ(console, "");
  EXPECT_EQ(volume.type, FatType::kFat16);
  EXPECT_EQ((std::array{volume.start, volume.sectors_per_cluster, volume.root_entries,
                        volume.root_sectors, volume.fat_size, volume.fat_count}),
            (std::array<uint32_t, 6>{63, 64, 4162, 261, 62, 1}));

  const uint32_t free_before = FreeClusters();
  ASSERT_TRUE(Store("big", RandomBytes(100'000, 2)));
  EXPECT_EQ(free_before - FreeClusters(), 4u);
}

TEST_F(Fat, OwnFormatsSuitOtherSystems) {
  const std::string data = RandomBytes(70'000, 3);
  for (const auto& [sectors, type] : {std::pair(8752u + 63, FatType::kFat16),
                                      {131135, FatType::kFat16},
                                      {4194304 + 63, FatType::kFat16},
                                      {4194305 + 63, FatType::kFat32}}) {
    SCOPED_TRACE(sectors);
    MakeBlank(sectors);
    std::fill_n(bytes().begin(), 1 << 20, 0xa5);
    ASSERT_EQ(fat_format(*medium), 0);
    ASSERT_EQ(Mount(), 0);
    EXPECT_EQ(volume.type, type);
    EXPECT_EQ(volume.cluster_count, volume.data_sectors / volume.sectors_per_cluster);
    EXPECT_EQ(List("/"), Names{});
    ASSERT_EQ(fat_mkdir(volume, "Some folder"), 0);
    ASSERT_TRUE(Store("Some folder/A long name.bin", data));
    EXPECT_TRUE(FetchWithMtools(image + "@@32256", "Some folder/A long name.bin") == data);
    if (sectors != 131135) continue;
    sim::WriteWholeFile(scratch, AsText(bytes().subspan(63 * 512, 4 << 20)));
    std::filesystem::resize_file(scratch, (sectors - 63) * 512);
    EXPECT_EQ(FsckComplaints(scratch), "");
  }
  MakeBlank(8400 + 63);
  EXPECT_EQ(fat_format(*medium), -1);
}

TEST_F(Fat, MountsThePartitionEntryOfMformat) {
  MakeBlank(131072);
  ASSERT_EQ(Mtools("mformat", image, {"-T", "131072", "-h", "16", "-s", "32", "::"}).status, 0);
  ASSERT_EQ(Mount(), 0);
  ASSERT_TRUE(Store("a", "b"));
  EXPECT_EQ(FetchWithMtools(image, "a"), "b");
}

TEST_F(Fat, MakesShortNames) {
  Make(131072, {"-F", "16"});
  const std::pair<const char*, const char*> kNames[] = {
      {"readme.txt", "README  TXT"},    {"a+b.txt", "A_B   ~1TXT"},
      {"a,b.txt", "A_B   ~2TXT"},       {"Very Long Name.text", "VERYLONGTEX"},
      {"system00.zeld", "SYSTEM00ZEL"}, {"system00.zelda", "SYSTEM~1ZEL"},
      {" .profile", "PROFILE    "},     {"a.b.c", "A       C  "},
      {"\xe5x", "\x05X         "},      {"{$%'-_@}.~`!", "{$%'-_@}~`!"},
  };
  for (const auto& [name, stored] : kNames) {
    ASSERT_TRUE(Store(name, name));
    EXPECT_EQ(AsText(EntryOf(name).name()), stored);
  }
  for (const auto& [name, stored] : kNames) EXPECT_EQ(Fetch(name), name);
  EXPECT_EQ(RootEntry(0)[0], 0x41) << "even an 8.3 name gets a long entry";
  EXPECT_FALSE(Fetch("system000.zel"));

  for (int i = 3; i <= 10; ++i) ASSERT_TRUE(Store("a+b." + std::to_string(i) + ".txt", ""));
  EXPECT_EQ(AsText(EntryOf("a+b.10.txt").name()), "A_B  ~10TXT");
  EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(Fat, ListsUnusableLongNamesByTheirShortOnes) {
  MakeSmall();
  for (const char* name : {"checksum", "wide", "two parts of a name", "abcdefghijklmnopqrstuvwx",
                           "thirty characters make too much"}) {
    ASSERT_TRUE(Store(name, ""));
  }
  RootEntry(0)[13] ^= 1;
  StoreLe16(RootEntry(2) + 1, 0x20ac);
  RootEntry(5)[13] ^= 1;
  console.clear();
  EXPECT_EQ(List("/"),
            (Names{"CHECKSUM", "WIDE", "TWOPARTS", "abcdefghijklmnopqrstuvw", "THIRTYCH"}));
  EXPECT_EQ(console,
            "invalid, checksum of short entry doesn't match\n"
            "invalid, contains non-ASCII character U+ac20\n"
            "invalid, checksum of long entry doesn't match\n"
            "invalid, too long\n");
}

TEST_F(Fat, KeepsTimesAndAttributes) {
  MakeSmall();
  ASSERT_TRUE(Store("log", "abc"));
  FileSysStat status{};
  status.attributes = 0xffffffff;
  ASSERT_EQ(fat_stat(volume, "/LOG", status), 0);
  EXPECT_STREQ(status.name, "LOG");
  EXPECT_EQ(status.size, 3u);
  EXPECT_TRUE(status.created == kNow && status.modified == kNow && status.accessed == kNow.date());
  EXPECT_EQ(status.attributes, 0x07ffffffu);

  constexpr FileTime kEarlier{1999, 12, 31, 23, 59, 59};
  ASSERT_EQ(fat_utime(volume, "log", kEarlier), 0);
  ASSERT_EQ(fat_set_attr(volume, "log", kFileReadOnly | kFileArchive), 0);
  ASSERT_TRUE(Store("log", "overwritten"));
  ASSERT_EQ(fat_stat(volume, "log", status), 0);
  EXPECT_TRUE(status.modified == kEarlier);
  EXPECT_EQ(status.attributes & kFileAttributeMask, kFileReadOnly | kFileArchive);
  EXPECT_TRUE(Contains(Mtools("mdir", image, {"::"}).output, "1999-12-31  23:59"));

  ASSERT_EQ(fat_mkdir(volume, "d"), 0);
  EXPECT_EQ(fat_utime(volume, "x/log", kNow), kFatBadPath);
  EXPECT_EQ(fat_utime(volume, "x", kNow), kFatBadName);
  EXPECT_EQ(fat_set_attr(volume, "d", 0), kFatNotAFile);
}

TEST_F(Fat, RefusesWhatWouldLoseData) {
  MakeSmall();
  const uint32_t free_before = FreeClusters();
  ASSERT_EQ(fat_mkdir(volume, "d"), 0);
  ASSERT_TRUE(Store("d/f", "kept"));

  for (const std::string& path :
       Names{"d", "d/", "d/..", "", ". .", "x/f", "d/f/g", std::string(256, 'n')}) {
    EXPECT_EQ(fat_create(volume, file, path), -1) << path;
    EXPECT_EQ(fat_mkdir(volume, path), -1) << path;
    EXPECT_EQ(fat_open(volume, file, path), -1) << path;
    EXPECT_EQ(Remove(path), -1) << path;
    EXPECT_EQ(RemoveDirectory(path), -1) << path;
  }
  EXPECT_EQ(RemoveDirectory("d/f"), -1);
  EXPECT_EQ(Fetch("d/f"), "kept");

  EXPECT_EQ(Remove("d/f"), 0);
  EXPECT_EQ(RemoveDirectory("d/."), -1);
  EXPECT_EQ(RemoveDirectory("d"), 0);
  EXPECT_EQ(FreeClusters(), free_before);
  EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(Fat, BufferedAndDirectTransfersAgree) {
  MakeSmall();
  std::fill(bytes().begin() + volume.first_data_sector * 512, bytes().end(), 0xee);
  ASSERT_EQ(fat_create(volume, file, "f"), 0);
  std::string expected;
  std::minstd_rand random(5);
  for (uint32_t step = 0; step < 500; ++step) {
    const uint32_t unit = step % 3 == 0 ? 512 : 1;
    const uint32_t position = random() % 4096 / unit * unit;
    const std::string data = RandomBytes(random() % 1200 / unit * unit + unit, step);
    if (random() % 2 == 0) {
      ASSERT_TRUE(Write(file, position, data));
      expected.resize(std::max(expected.size(), position + data.size()));
      expected.replace(position, data.size(), data);
    } else {
      ASSERT_TRUE(Read(file, position, data.size()) ==
                  expected.substr(std::min<size_t>(position, expected.size()), data.size()));
    }
  }
  ASSERT_EQ(fat_close(volume, file), 0);
  EXPECT_TRUE(FetchWithMtools(image, "f") == expected);
}

TEST_F(Fat, AHandleCannotHarmTheFileThatTookItsPlace) {
  MakeSmall();
  const std::string old_data = RandomBytes(3000, 1);
  const std::string new_data = RandomBytes(700, 2);
  const auto other = std::make_unique<fat_file_t>();

  ASSERT_TRUE(Store("a", old_data));
  ASSERT_EQ(fat_open(volume, *other, "a"), 0);
  ASSERT_TRUE(Store("unrelated", "1") && Store("unrelated", "2"));
  EXPECT_TRUE(Read(*other, 0, 1000) == old_data.substr(0, 1000));
  ASSERT_TRUE(Store("a", new_data));
  EXPECT_EQ(Read(*other, 1000, 1000), "");
  EXPECT_EQ(fat_close(volume, *other), 0);
  EXPECT_TRUE(Fetch("a") == new_data);

  ASSERT_EQ(fat_create(volume, *other, "b"), 0);
  ASSERT_TRUE(Write(*other, 0, old_data));
  ASSERT_EQ(Remove("b"), 0);
  ASSERT_TRUE(Store("c", new_data));
  EXPECT_FALSE(Write(*other, 3000, old_data));
  EXPECT_EQ(fat_close(volume, *other), -1);
  EXPECT_TRUE(Fetch("c") == new_data);
  EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(Fat, MediaCheckFindsDamage) {
  MakeSmall();
  ASSERT_TRUE(Store("a", RandomBytes(2000, 1)));
  fat_entry_set(volume, 100, 1);
  fat_entry_set(volume, 101, EndOfChainMark(volume));
  fat_window_flush(volume);
  ASSERT_EQ(fat_mount(*medium, volume, true), 0);
  EXPECT_EQ(CountOf(console, "error"), 2u);
  EXPECT_TRUE(Contains(console, "error: cluster 100 has invalid value 1\n"));
  EXPECT_TRUE(Contains(console, "error: cluster 101 first=0 subsequent=0\n"));
  EXPECT_TRUE(console.ends_with(" 100% complete\rmedia check completed\n"));
}

}  // namespace
}  // namespace zor::test
