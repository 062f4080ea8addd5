// The FAT code on media that are full, failing, without power or hostile.
#include <random>

#include "tests/storage/fat_fixture.h"

namespace zor::test {
namespace {

class FatFaults : public FatFixture {
 protected:
  const std::string bystander = RandomBytes(3000, 1);
  const std::string fresh = RandomBytes(2300, 2);

  // A card with some history, and a copy to go back to.
  void Prepare() {
    MakeSmall();
    ASSERT_EQ(fat_mkdir(volume, "d"), 0);
    for (const char* path : {"keep", "replace", "d/keep", "d/remove", "d/1", "d/2", "d/3", "d/4"}) {
      ASSERT_TRUE(Store(path, bystander));
    }
    saved_.assign(bytes().begin(), bytes().begin() + kPartInUse);
  }

  void Restore() {
    std::ranges::copy(saved_, bytes().begin());
    fat_alloc_hint = fat::kFirstCluster;
    ASSERT_EQ(Mount(), 0);
  }

  // Which steps of the work reported success.
  struct Outcome {
    bool replaced, removed, made, stored, grown;
    bool all() const { return replaced && removed && made && stored && grown; }
  };

  Outcome Work() {
    return {.replaced = Store("replace", fresh, 1000),
            .removed = Remove("d/remove") == 0,
            .made = fat_mkdir(volume, "new folder") == 0,
            .stored = Store("new folder/file", fresh),
            .grown = Store("d/a name too long for the first cluster", fresh)};
  }

  // After a restart, what was reported done is done, and nothing else has suffered: not even
  // when new files take up whatever clusters are marked free.
  void Verify(const Outcome& outcome) {
    ASSERT_EQ(Mount(), 0);
    fat_alloc_hint = fat::kFirstCluster;
    ASSERT_TRUE(Store("later", std::string(30'000, 'x')));
    for (const char* path : {"keep", "d/keep", "d/1", "d/4"}) EXPECT_TRUE(Fetch(path) == bystander);

    const auto replaced = Fetch("replace");
    EXPECT_TRUE(outcome.replaced
                    ? replaced == fresh
                    : replaced && (replaced == bystander || fresh.starts_with(*replaced)));
    const auto removed = Fetch("d/remove");
    EXPECT_TRUE(!removed || (!outcome.removed && removed == bystander));
    const Names folder = List("new folder/");
    EXPECT_TRUE(folder.front() == "." || (!outcome.made && folder.front() == "(missing)"));
    EXPECT_TRUE(!outcome.stored || Fetch("new folder/file") == fresh);
    EXPECT_TRUE(!outcome.grown || Fetch("d/a name too long for the first cluster") == fresh);
    EXPECT_NE(List("d/").back(), "(unreadable)");
  }

 private:
  static constexpr size_t kPartInUse = 200'000;
  std::vector<uint8_t> saved_;
};

TEST_F(FatFaults, APowerCutAtAnySectorDamagesNothing) {
  Prepare();
  Outcome outcome{};
  for (int cut = 0; !outcome.all() && !HasFailure(); ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_LT(cut, 500);
    Restore();
    medium->writes_until_power_cut = cut;
    outcome = Work();
    medium->writes_until_power_cut = MemoryMedium::kNever;
    if (outcome.all()) {
      EXPECT_EQ(FsckComplaints(image), "");
    }
    Verify(outcome);
  }
}

TEST_F(FatFaults, AnyFailedTransferIsReportedAndDamagesNothing) {
  Prepare();
  bool struck = true;
  for (int glitch = 0; struck && !HasFailure(); ++glitch) {
    SCOPED_TRACE(glitch);
    Restore();
    medium->transfers_until_glitch = glitch;
    const Outcome outcome = Work();
    struck = medium->transfers_until_glitch == MemoryMedium::kNever;
    medium->transfers_until_glitch = MemoryMedium::kNever;
    Verify(outcome);
  }
}

TEST_F(FatFaults, AFullVolumeGivesErrorsAndStaysSound) {
  MakeSmall();
  ASSERT_EQ(fat_mkdir(volume, "d"), 0);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Store("d/" + std::to_string(i), ""));
  ASSERT_TRUE(Store("keep", bystander));
  EXPECT_FALSE(Store("huge", std::string(3'000'000, 'h')));
  EXPECT_TRUE(Contains(console, "alloc_cluster failed, no free space\n"));

  EXPECT_FALSE(Store("small", "x"));
  EXPECT_FALSE(Store("d/no room for the entry", ""));
  EXPECT_EQ(fat_mkdir(volume, "e"), -1);
  EXPECT_EQ(List("/"), (Names{"d", "keep", "huge", "small"}));
  EXPECT_EQ(FsckComplaints(image), "");

  EXPECT_TRUE(Store("huge", fresh)) << "overwriting needs no room of its own";
  EXPECT_TRUE(Store("d/room again", fresh));
  EXPECT_TRUE(Fetch("keep") == bystander);
  EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(FatFaults, AFullRootDirectoryStopsAtItsEnd) {
  MakeSmall();
  ASSERT_TRUE(Store("keep", bystander));
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(Store(std::to_string(i), "")) << i;
  EXPECT_FALSE(Store("one more", ""));
  EXPECT_EQ(fat_mkdir(volume, "one more"), -1);
  ASSERT_EQ(Remove("7"), 0);
  EXPECT_FALSE(Store("needs three entries", ""));
  EXPECT_TRUE(Store("fits", ""));
  EXPECT_TRUE(Fetch("keep") == bystander);
  EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(FatFaults, ANewDirectoryClusterShowsNoOldData) {
  MakeSmall();
  std::fill(bytes().begin() + volume.first_data_sector * 512, bytes().end(), 'X');
  ASSERT_EQ(fat_mkdir(volume, "d"), 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Store("d/" + std::to_string(i), ""));
  EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(FatFaults, RefusesImpossibleBootSectors) {
  constexpr const char* kInvalid = "invalid boot parameter block\n";
  const struct {
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* message = kInvalid;
  } kCases[] = {
      {510, {0}, "invalid master boot record\n"},
      {11, {0, 0x20}, "BPB_BytsPerSec 8192 too large\n"},
      {11, {0, 0}},
      {11, {0, 1}},
      {11, {0, 3}},
      {13, {0}},                                      // Sectors per cluster.
      {13, {128}},                                    // Clusters of 64 KB.
      {14, {0, 0}},                                   // The FAT on top of the boot sector.
      {16, {0}},                                      // No FAT.
      {17, {0, 0}},                                   // No root directory.
      {19, {0x31, 0x11}},                             // One sector more than the medium.
      {22, {0xff, 0xff}},                             // FATs beyond the volume.
      {0x1c2, {6, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},  // A partition beyond the medium.
  };
  Prepare();
  for (const auto& [offset, changed, message] : kCases) {
    Restore();
    std::ranges::copy(changed, bytes().begin() + offset);
    EXPECT_EQ(Mount(), -1) << offset;
    EXPECT_TRUE(console.ends_with(message)) << offset << console;
  }
  medium->num_sec = 0;
  EXPECT_EQ(Mount(), -1);
}

TEST_F(FatFaults, DamagedChainsEndInErrors) {
  Prepare();
  const uint32_t first = EntryOf("replace").cluster();
  const uint32_t directory = EntryOf("d").cluster();
  for (const uint32_t link : {0u, 1u, 0xfff0u, 0xfff7u, 0xffffu, first, first + 1}) {
    SCOPED_TRACE(link);
    Restore();
    fat_entry_set(volume, first + 1, link);
    EXPECT_FALSE(Fetch("replace"));
    EXPECT_EQ(Remove("replace"), 0);
    EXPECT_TRUE(Fetch("keep") == bystander);
  }
  ASSERT_TRUE(Store("d/5", "")) << "fills the first cluster";
  fat_entry_set(volume, directory, directory);
  EXPECT_EQ(List("d/").back(), "(unreadable)");
  EXPECT_FALSE(Store("d/new", ""));
  EXPECT_EQ(RemoveDirectory("d"), -1);
}

// The medium asserts its bounds and the sanitizers watch the rest.
TEST_F(FatFaults, SurvivesRandomDamage) {
  Prepare();
  const uint32_t targets[] = {0, volume.reserved_sectors, volume.first_root_sector,
                              volume.first_data_sector};
  std::minstd_rand random(3);
  int mounted = 0;
  for (int round = 0; round < 400; ++round) {
    Restore();
    for (int i = 0; i < 12; ++i) {
      const uint32_t sector = targets[random() % (round % 4 == 0 ? 4 : 3) + (round % 4 != 0)];
      medium->Sector(sector)[random() % (sector == 0 ? 48 : 256)] = static_cast<uint8_t>(random());
    }
    if (Mount() != 0) continue;
    ++mounted;
    for (const std::string& name : List("/")) Fetch(name);
    for (const std::string& name : List("d/")) Fetch("d/" + name);
    Work();
  }
  EXPECT_GT(mounted, 300);
}

}  // namespace
}  // namespace zor::test
