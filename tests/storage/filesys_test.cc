// The path API on the real drivers: the card behind the ATA controller, and the boot image.
#include "storage/filesys.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/byte_order.h"
#include "board/flash/flash.h"
#include "kernel/timer.h"
#include "sim/board/boot_flash.h"
#include "sim/board/flash_card.h"
#include "sim/host/card_files.h"
#include "storage/profile_file.h"
#include "tests/support/fat_image.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using Names = std::vector<std::string>;

constexpr std::string_view kMounted = "Done mounting compact flash.";

// The close counts too, because a file is taken as stored once it is closed. Items are 1 byte, so
// write returns a byte count.
bool Store(std::string_view path, std::string_view data) {
  FileSysFile file;
  return file.create(path) == 0 && file.write(data.data(), 1, data.size()) == data.size() &&
         file.close() == 0;
}

// The size is the position after seeking to the end, so the second seek must go back to 0 before
// the read. An empty file gives an empty string, while a failed open or a short read gives
// nullopt.
std::optional<std::string> Fetch(std::string_view path) {
  FileSysFile file;
  if (file.open(path) != 0) return std::nullopt;
  file.seek(0, kSeekEnd);
  std::string data(file.tell(), '\0');
  file.seek(0, kSeekSet);
  return file.read(data.data(), 1, data.size()) == data.size() ? std::optional(data) : std::nullopt;
}

// A nonzero readdir ends the loop both at the end of the directory and on an error, so
// readdir_failed has to be asked afterwards. The entries in parentheses keep a failure apart from
// an empty directory.
Names List(std::string_view path) {
  FileSysFile directory;
  if (directory.opendir(path) != 0) return {"(missing)"};
  Names names;
  for (FileSysStat status{}; directory.readdir(status) == 0;) names.emplace_back(status.name);
  if (directory.readdir_failed()) names.emplace_back("(unreadable)");
  return names;
}

class FileSys : public testing::Test {
 protected:
  // Must run before a test uses rig or card(). It waits for the console line that shows how far
  // start-up came; a blank and an absent card both lead to the same one.
  void Start(sim::CardKind kind = sim::CardKind::kFormatted) {
    sim::RackOptions options = OneController();
    options.card = kind;
    options.card_files["data/given.txt"] = "0123456789";
    rig.emplace(Firmware::kWhole, options);
    Expect(kind == sim::CardKind::kFormatted ? kMounted : "invalid master boot record");
  }
  void Expect(std::string_view text) {
    ASSERT_TRUE(rig->console().WaitFor(text)) << text << " is not in\n" << rig->console().text();
  }
  sim::FlashCard& card() { return rig->top().device<sim::FlashCard>(); }

  std::optional<KernelRig> rig;
};

TEST_F(FileSys, ResolvesPathsAndMovesWholeItems) {
  Start();
  // 130 * 16 * 63 is 131040, 95 sectors short of the full count, because the cylinders are rounded
  // down.
  EXPECT_TRUE(Contains(rig->console().text(), "131135 512 byte sectors (c/h/s = 130/16/63)"));
  rig->Run([] {
    EXPECT_EQ(List("/"), (Names{"[boot]", "[cflash]"}));
    EXPECT_EQ(List("[cflash]data/"), (Names{".", "..", "GIVEN.TXT"}));
    FileSysFile file;
    // For open, -1 means that the mount was found but the file was not, -2 that the mount name did
    // not resolve, and -3 that the last part is a dot name. Mount names must match in case, while
    // GIVEN.TXT also opens as given.txt.
    const std::pair<const char*, int> kPaths[] = {{"[cflash]/data/given.txt", 0},
                                                  {"/[cflash]data/given.txt", 0},
                                                  {"[ata1]/data/given.txt", 0},
                                                  {"[cflash]/data/other", -1},
                                                  {"cflash/data/given.txt", -2},
                                                  {"[CFLASH]/data/given.txt", -2},
                                                  {"[ata0]/data/given.txt", -2},
                                                  {"[cflash", -2},
                                                  {"[]", -2},
                                                  {"[cflash]/data/..", -3},
                                                  {"[cflash].", -3}};
    // One handle serves all rows, so open must cope with a handle that is already open. The last
    // row fails, which the read below relies on.
    for (const auto& [path, result] : kPaths) EXPECT_EQ(file.open(path), result) << path;
    EXPECT_EQ(file.create("[cflash]/data/.."), -3);
    EXPECT_EQ(FileSysHandler::remove("[cflash]/data/.."), -3);
    EXPECT_EQ(FileSysHandler::mkdir("[cflash]/.."), -3);
    EXPECT_EQ(FileSysHandler::remove("[cflash]/data"), -1);
    EXPECT_EQ(FileSysHandler::rmdir("[cflash]/data/given.txt"), -1);
    EXPECT_EQ(file.opendir("[nothing]/"), -1);

    char text[16] = {};
    EXPECT_EQ(file.read(text, 1, 1), 0u) << "a failed open leaves the handle closed";
    ASSERT_EQ(file.open("[cflash]/data/given.txt"), 0);
    EXPECT_EQ(file.seek(-4, kSeekEnd) + file.seek(-3, kSeekCur) + file.seek(1, 7), 0);
    // The seeks lead to 10 - 4 - 3 = 3, and the origin 7 moves nothing. The 7 bytes left hold two
    // whole items of 3, hence the result 2, yet the seventh byte is copied too and the position
    // ends at 10.
    EXPECT_EQ(file.read(text, 3, 5), 2u);
    EXPECT_STREQ(text, "3456789");
    EXPECT_EQ(file.tell(), 10u);

    EXPECT_EQ(FileSysHandler::list_mounts(text, sizeof text, 1), 3);
    EXPECT_STREQ(text, "[cflash]");
    EXPECT_EQ(FileSysHandler::list_mounts(text, sizeof text, 3), 0);
  });
}

TEST_F(FileSys, WhatWasClosedSurvivesAPowerCut) {
  Start();
  const std::string data = RandomBytes(1 << 20, 1);
  int sectors_to_go = 40;
  EXPECT_FALSE(rig->TryRun([&] {
    ASSERT_EQ(FileSysHandler::mkdir("[cflash]/logs"), 0);
    ASSERT_TRUE(Store("[cflash]/logs/One mebibyte", data));
    ASSERT_EQ(FileSysHandler::remove("[cflash]/data/given.txt"), 0);
    // Set after the first file is closed and the other removed, so the count covers the last
    // store. Its 1 MiB fills 2048 sectors of 512 bytes, which puts the cut at sector 40 well
    // inside it.
    card().on_sector_written = [&](uint32_t) {
      if (--sectors_to_go == 0) rig->top().PowerOff();
    };
    Store("[cflash]/cut short", data);
  }));
  EXPECT_EQ(sectors_to_go, 0);
  // Checked while the power is still off, so the image shows what the cut left and nothing that a
  // restart might change.
  EXPECT_EQ(FsckComplaints(card().image()), "");
  EXPECT_TRUE(FetchWithMtools(card().image(), "logs/One mebibyte") == data);

  rig->top().PowerOn();
  Expect(kMounted);
  rig->Run([&] {
    EXPECT_TRUE(Fetch("[cflash]/logs/One mebibyte") == data);
    // The name exists but its length is still 0, so this is an empty string and not nullopt.
    EXPECT_EQ(Fetch("[cflash]/cut short"), "");
  });
}

TEST_F(FileSys, AFailingCardGivesErrorsAndNoReset) {
  Start();
  for (const std::string fault : {"unreadable", "unwritable", "hang", "dead", "pull"}) {
    ASSERT_EQ(rig->Control("cflash " + fault), "ok");
    // It does not matter which of Store's three calls notices the fault. Once the card is mended
    // and back, the same name must be writable without any remount by the test.
    rig->Run([&] { EXPECT_FALSE(Store("[cflash]/data/new", fault)) << fault; });
    rig->Control("cflash mend");
    rig->Control("cflash fit");
    rig->Run([&] {
      EXPECT_TRUE(Store("[cflash]/data/new", fault)) << fault;
      EXPECT_EQ(Fetch("[cflash]/data/given.txt"), "0123456789");
    });
  }
  rig->Control("cflash unreadable");
  rig->Run([] { EXPECT_EQ(List("[cflash]/"), Names{"(unreadable)"}); });
  EXPECT_EQ(rig->top().starts(), 1);
  EXPECT_EQ(FsckComplaints(card().image()), "");
}

TEST_F(FileSys, WithoutACardStartUpWaits) {
  Start(sim::CardKind::kAbsent);
  rig->Run([] {
    EXPECT_EQ(List(""), Names{"[boot]"});
    EXPECT_EQ(FileSysHandler::format("[cflash]"), -1);
  });
  EXPECT_FALSE(rig->console().WaitFor(kMounted, 20s));
  EXPECT_EQ(rig->top().starts(), 1);
}

TEST_F(FileSys, FormattingABlankCardLetsStartUpGoOnAndMakesHandlesStale) {
  Start(sim::CardKind::kBlank);
  rig->Run([] {
    EXPECT_FALSE(Store("[cflash]/a", "a"));
    EXPECT_EQ(FileSysHandler::format("[boot]"), -1);
    EXPECT_EQ(FileSysHandler::format("[cflash]"), 0);
  });
  Expect(kMounted);
  rig->Run([] {
    FileSysFile file;
    ASSERT_EQ(file.create("[cflash]/a"), 0);
    EXPECT_EQ(file.write("abc", 1, 3), 3u);
    EXPECT_EQ(FileSysHandler::format("[ata1]"), -2) << "a mounted medium goes by its own name";
    // The open handle belongs to the file system that this wipes. Each later call on it must fail
    // in its own way: 0 items, position 0, and -1 from seek and close.
    ASSERT_EQ(FileSysHandler::format("[cflash]"), 0);
    EXPECT_EQ(file.write("abc", 1, 3), 0u);
    EXPECT_EQ(file.tell(), 0u);
    EXPECT_EQ(file.seek(0, kSeekSet), -1);
    EXPECT_EQ(file.close(), -1);
    EXPECT_EQ(List("[cflash]/"), Names{});
  });
}

TEST_F(FileSys, ThreadsShareTheCard) {
  Start();
  int finished = 0;
  rig->Run([&] {
    for (const int priority : {14, 20, 28}) {
      KernelRig::Spawn(priority, [&finished, priority] {
        const std::string path = "[cflash]/data/" + std::to_string(priority);
        const std::string data = RandomBytes(20'000, priority);
        FileSysFile file;
        EXPECT_EQ(file.create(path), 0);
        for (size_t at = 0; at < data.size(); at += 1000) {
          // One item of 1000 bytes, so success is 1 and not 1000. The sleep after each of the 20
          // writes lets the three files grow side by side.
          EXPECT_EQ(file.write(&data[at], 1000, 1), 1u);
          kthread_sleep_ms(1);
        }
        EXPECT_EQ(file.close(), 0);
        EXPECT_TRUE(Fetch(path) == data);
        ++finished;
      });
    }
    while (finished < 3) kthread_sleep_ms(10);
  });
  EXPECT_EQ(FsckComplaints(card().image()), "");
}

TEST_F(FileSys, TheBootImageIsOneFileThatCreateReplaces) {
  Start();
  sim::FlashChips& flash = rig->top().device<sim::BootFlash>().chips();
  const std::string image = RandomBytes(300'000, 2);
  rig->Run([&] {
    const std::span<uint8_t> header = flash.contents().subspan(flash_comp_offset() + 0xec0000, 132);
    // Erased flash reads as 0xff, so bootfs_init_header starts from a blank header. The file is
    // then called app and has the largest size.
    std::ranges::fill(header, 0xff);
    bootfs_init_header();
    FileSysStat status{};
    ASSERT_EQ(FileSysHandler::stat("[boot]//APP", status), 0);
    EXPECT_EQ(status.size, BOOTFS_MAX_SIZE);
    EXPECT_EQ(status.attributes, 0x27ffffffu);

    EXPECT_FALSE(Store("[boot]/", "no name"));
    ASSERT_TRUE(Store("[boot]/release", image));
    // The folder in the path makes no difference, and since release replaced app, the old name no
    // longer opens.
    EXPECT_EQ(List("[boot]/anything/"), Names{"release"});
    EXPECT_FALSE(Fetch("[boot]/app"));
    EXPECT_TRUE(Fetch("[bf0]release") == image);
    EXPECT_EQ(FileSysHandler::remove("[boot]/release"), -1);

    EXPECT_EQ(FileSysHandler::utime("[boot]/app", 2001, 2, 3, 4, 5, 6), -2);
    EXPECT_EQ(FileSysHandler::utime("[boot]/release", 2001, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(FileSysHandler::chmod("[boot]", 0x80000001), 0);
    EXPECT_EQ((std::array{LoadBe32(&header[64]), LoadBe32(&header[104]), LoadBe32(&header[128])}),
              (std::array<uint32_t, 3>{300'000, 2001, 0x80000001}));
    EXPECT_EQ(FileSysHandler::utime("[boot]", 2001, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(List("[boot]"), Names{"app"});

    FileSysFile file;
    ASSERT_EQ(file.open("[boot]/app"), 0);
    file.seek(-10, kSeekEnd);
    // The boot file cannot grow. With 10 bytes left before the end, 100 are cut to 10, and the
    // next write gets 0.
    EXPECT_EQ(file.write(image.data(), 1, 100), 10u);
    EXPECT_EQ(file.write(image.data(), 1, 100), 0u);

    // From here each flash operation fails. create still returns 0, so the failure shows in the
    // short write and in close.
    flash.set_fault([](const auto&) { return sim::FlashOutcome::kFails; });
    ASSERT_EQ(file.create("[boot]/broken"), 0);
    EXPECT_LT(file.write(image.data(), 1, 100), 100u);
    EXPECT_EQ(file.close(), -2);
  });
}

TEST(NewCard, TakesAFolderAndChangesAndIsAlwaysTheSame) {
  namespace fs = std::filesystem;
  const TemporaryFolder folder;
  sim::RackOptions options;
  options.card_folder = folder.path() / "files";
  fs::create_directories(options.card_folder / "empty");
  fs::create_directories(options.card_folder / "a/b");
  for (const char* name : {"a/b/Long name.zeld", "replaced", "dropped"}) {
    sim::WriteWholeFile(options.card_folder / name, name);
  }
  // These are laid over the folder: a text replaces the file there, and nullopt leaves it out.
  options.card_files = {{"replaced", "new"}, {"dropped", std::nullopt}};
  options.card_sectors = 20'000;

  const fs::path first = folder.path() / "first.img";
  const fs::path second = folder.path() / "second.img";
  sim::MakeNewCard(first, options);
  sim::MakeNewCard(second, options);
  EXPECT_TRUE(sim::ReadWholeFile(first) == sim::ReadWholeFile(second));
  EXPECT_EQ(FsckComplaints(second), "");
  EXPECT_EQ(FetchWithMtools(second, "a/b/Long name.zeld"), "a/b/Long name.zeld");
  EXPECT_EQ(FetchWithMtools(second, "replaced"), "new");
  EXPECT_FALSE(FetchWithMtools(second, "dropped"));
  const sim::ToolResult empty = Mtools("mdir", second, {"::/empty"});
  EXPECT_TRUE(empty.status == 0 && Contains(empty.output, "2020-01-01")) << empty.output;
}

TEST_F(FileSys, EachProfileReplacesTheLast) {
  Start();
  rig->Run([] {
    const uint8_t bytes[] = {'a', 'b'};
    EXPECT_FALSE(WriteProfileFile(bytes));
    // These 14 bytes are longer than the 4 written below, so anything left of them would show up
    // after abab.
    ASSERT_TRUE(Store(kProfileFilePath, "an earlier run"));
    EXPECT_TRUE(OpenProfileFile() && WriteProfileFile(bytes) && WriteProfileFile(bytes) &&
                CloseProfileFile());
    EXPECT_EQ(Fetch("[cflash]/gmon.out"), "abab");
  });
}

}  // namespace
}  // namespace zor::test
