/*
 * Drives the FTP server of a simulated controller from a peer on its network, and checks replies,
 * transferred bytes and what ends up on the flash card. Most tests log in through FtpUser and
 * compare the start of each reply, since the rest may vary. The rig supplies the outside events:
 * power loss, card faults, a full card, broken connections and long silences. A recurring rule is
 * that a success reply comes only once the work is done, so several tests cut the power or inject
 * a fault around that moment.
 */
#include "services/ftp/ftp_server.h"

#include <map>
#include <random>

#include "base/sha256.h"
#include "services/ftp/ftp_account.h"
#include "sim/board/factory_ftp.h"
#include "sim/board/flash_card.h"
#include "storage/filesys.h"
#include "storage/nv_store.h"
#include "tests/services/service_rig.h"
#include "tests/support/fat_image.h"
#include "tests/support/ftp_user.h"

namespace zor::test {
namespace {

constexpr std::string_view kComplete = "226 Transfer complete.";
constexpr std::string_view kSyntax = "501 Syntax error in parameters or arguments.";
constexpr std::string_view kRefused = "550 Requested action not taken, internal error -1.";
const std::string kAborted = "451 Requested file action aborted, internal error ";

std::string Hex(const Sha256Digest& digest) {
  std::string text;
  for (const uint8_t byte : digest) text += Format<2>("%02x", byte);
  return text;
}

TEST(Sha256, MatchesThePublishedVectors) {
  EXPECT_EQ(Hex(Sha256()
                    .Update(AsBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))
                    .Finish()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(Pbkdf2Sha256(AsBytes("password"), AsBytes("salt"), 4096)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // A password of 100 bytes exceeds the 64-byte block of HMAC-SHA256, so it must be hashed before
  // it serves as the key, a path the shorter password above doesn't take.
  EXPECT_EQ(Hex(Pbkdf2Sha256(AsBytes(std::string(100, 'p')), AsBytes("salt"), 2)),
            "7fb39a0c2291de62231e50ab5f6805b83bab97446d73dccf38114fb21c055427");
}

class FtpServer : public ServiceTest {
 protected:
  using ServiceTest::ServiceTest;
  using Dialogue = std::initializer_list<std::pair<std::string, std::string_view>>;

  // Each reply must begin with the text given.
  static void Expect(FtpUser& ftp, Dialogue dialogue) {
    for (const auto& [command, reply] : dialogue) {
      EXPECT_EQ(ftp.Command(command).substr(0, reply.size()), reply) << command;
    }
  }

  // PORT carries the port as two decimal bytes, high one first: 2000 becomes 7,208.
  static std::string PortCommand(const std::string& host, uint16_t port) {
    return "PORT " + host + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
  }
};

TEST_F(FtpServer, OnlyTheAccountLogsIn) {
  const auto [user, password] = sim::FactoryFtpCredentials(rig.rack().state());
  FtpUser ftp(peer);
  EXPECT_TRUE(ftp.last_reply().starts_with("220-Dravik FTP Server.\r\n   "));
  // The user name outlives a wrong password, so PASS alone can be tried again. A new USER ends the
  // login, which is why PWD is refused after it. An unknown name gets the same 331 as the right
  // one and fails only at PASS, so the reply doesn't tell which names exist.
  Expect(ftp, {{"PASS " + password, "530"},
               {"USER " + user, "331 User name okay, need password."},
               {"PASS " + password + "x", "530"},
               {"SITE reboot", "530"},
               {"NOOP", "530"},
               {"HELP site", "214-Recognized SITE commands:"},
               {"PASS " + password, "230 User logged in, proceed."},
               {"NOOP", "200 Command okay."},
               {"USER " + user + "x", "331"},
               {"PWD", "530"},
               {"PASS " + password, "530"}});

  const std::string longest(kMaxFtpUserLength, 'u');
  rig.Run([&] {
    EXPECT_FALSE(SetFtpAccount("me", ""));
    EXPECT_FALSE(SetFtpAccount(longest + "u", "new secret"));
    EXPECT_TRUE(SetFtpAccount(longest, "new secret"));
    EXPECT_EQ(GetFtpUser().view(), longest);
    std::array<uint8_t, 128> first{}, second{};
    nvRead(first, kNvFtpAccount);
    SetFtpAccount(longest, "new secret");
    nvRead(second, kNvFtpAccount);
    // Storing the same name and password twice must give different bytes, and the password must
    // not be readable in them.
    EXPECT_NE(first, second);
    EXPECT_FALSE(Contains(AsText(second), "secret"));
  });
  EXPECT_EQ(ftp.LogIn(user, password).substr(0, 3), "530");
  // The stored name has the greatest length allowed. If the server cut a longer name to that
  // length, this login would match.
  EXPECT_EQ(ftp.LogIn(longest + "uu", "new secret").substr(0, 3), "530");
  EXPECT_EQ(ftp.LogIn(longest, "new secret").substr(0, 3), "230");

  rig.Run([] { nv_delete(kNvFtpAccount, 0ms, 0ms); });
  // Deleting the stored account must not leave a login that works without one.
  EXPECT_EQ(ftp.LogIn("", "").substr(0, 3), "530");
  EXPECT_FALSE(Contains(rig.console().text(), password));
}

TEST_F(FtpServer, RestsBetweenFailedLogins) {
  FtpUser ftp(peer);
  // Both commands arrive together, so the wait seen below is the server's own. The second answer
  // must hold back for more than 400 ms, which slows down guessing of passwords.
  ftp.control().Send("PASS a\r\nPASS b\r\n");
  EXPECT_EQ(ftp.Reply(), "530 Login incorrect.");
  EXPECT_EQ(ftp.Reply(400ms), "");
  EXPECT_EQ(ftp.Reply(), "530 Login incorrect.");
}

TEST_F(FtpServer, ReadsCommandLines) {
  {
    FtpUser ftp(rig, peer);
    // Command words ignore case, but the argument of TYPE doesn't. LISTX must not pass for LIST.
    // NOOP and its space take 5 characters, so a line of 5 + 1017 = 1022 is accepted and one of
    // 1023 is too long.
    Expect(ftp, {{"syst", "215 UNIX Type: L8"},
                 {"LISTX", "502 Command not implemented."},
                 {"", "502"},
                 {"TYPE i", "504 Command not implemented for that parameter."},
                 {"TYPE A N", "200 TYPE set to A."},
                 {"MODE S", "200 Mode set to S."},
                 {"STRU", "504"},
                 {"SITE  ", kSyntax},
                 {"SITE chmod", "502"},
                 {"NOOP " + std::string(1017, 'x'), "200"},
                 {"NOOP " + std::string(1018, 'x'), "500 Command line too long."},
                 {"NOOP " + std::string(5000, 'x'), "500"},
                 {"STAT", "211 System status okay."}});
    // The line end is split between two sends, and the second send holds several commands and an
    // incomplete one. The server must join the pieces, and it still answers the SYST that follows
    // QUIT.
    ftp.control().Send("NOOP\r");
    rig.RunFor(300ms);
    ftp.control().Send("\nQUIT\r\nSYST\r\nPW");
    EXPECT_EQ(ftp.control().ReadToEnd(),
              "200 Command okay.\r\n221 Goodbye.\r\n215 UNIX Type: L8\r\n");
  }
  // Neither the login nor the unfinished line is left for the next client.
  FtpUser next(peer);
  // If PW had been kept, D would complete it to PWD and get 530 instead of 502.
  Expect(next, {{"D", "502"}, {"PWD", "530"}});
}

TEST_F(FtpServer, WalksAndEditsDirectories) {
  FtpUser ftp(rig, peer);
  Expect(ftp, {{"PWD", "257 \"/[cflash]/\""},
               {"MKD logs", "226 Command okay."},
               {"MKD 12345678901234567",
                "550 Requested action not taken: directory name exceeds 16 characters."},
               {"CWD none", "550 Invalid directory \"/[cflash]/none/\"."},
               {"CWD " + std::string(115, 'x'), "550 Path name too long."},
               {"CWD /" + std::string(126, 'x'), "550 Path name too long."},
               {"CWD logs", "250 Directory change ok."}});
  EXPECT_EQ(ftp.Store("a b.txt", "hello"), kComplete);
  // RMD takes only empty directories, and DELE and RETR only files. The directory can go once its
  // file has been deleted.
  Expect(ftp, {{"SIZE a b.txt", "213 5"},
               {"SIZE none", kRefused},
               {"RMD a b.txt", kRefused},
               {"CWD ..", "250"},
               {"RMD logs", kRefused},
               {"DELE logs", kRefused},
               {"RETR logs", kRefused},
               {"DELE logs/" + std::string(120, '/') + "a b.txt", "550 Path name too long."},
               {"DELE logs/a b.txt", "250 Delete successful."},
               {"RMD logs", "226"},
               {"CDUP", "200 Command successfully executed."},
               {"CDUP", "200"},
               {"CWD ..", "250"},
               {"PWD", "257 \"/\""}});
  // The root has no parent, so it lists no dot-dot entry; the volumes below it do.
  EXPECT_EQ(ftp.Download("NLST"), ".\r\n[boot]\r\n[cflash]\r\n");
  Expect(ftp, {{"CWD /[boot]", "250"}, {"PWD", "257 \"/[boot]/\""}});
  EXPECT_TRUE(ftp.Download("NLST").value().starts_with(".\r\n..\r\n"));
}

TEST_F(FtpServer, ListsFilesWithTheirTimes) {
  FtpUser ftp(rig, peer);
  Expect(ftp, {{"MKD d", "226"}, {"CWD d", "250"}});
  ftp.Store("new", "12345");
  ftp.Store("old", "123");
  // The year is taken from the reply's characters 4 to 7, just after "213 ". LIST shows the time
  // of day for files of the current year and the year for others, so one file is given each kind
  // of date.
  const std::string year = ftp.Command("MDTM new").substr(4, 4);
  // FAT keeps times in steps of two seconds and starts at 1980. The seconds used here are
  // therefore even, and 1979 is refused along with malformed and impossible dates.
  Expect(ftp,
         {{"MDTM " + year + "0203040506 new", "253"},
          {"MDTM 19991231235958 old", "253 Last modification time updated 1999/12/31 23:59:58"},
          {"MDTM old", "213 19991231235958"},
          {"MDTM none", "550 \"/[cflash]/d/none\" File/Directory not found"},
          {"MDTM", kSyntax},
          {"MDTM 1999123123595 old", kSyntax},
          {"MDTM 1999123123595x old", kSyntax},
          {"MDTM 19990230000000 old", kSyntax},
          {"MDTM 19791231235958 old", kSyntax}});
  const std::string listing = ftp.Download("LIST -la").value();
  EXPECT_TRUE(listing.starts_with("drwxr--r--   1 user     group          0 ")) << listing;
  EXPECT_TRUE(
      listing.ends_with("-rwxr--r--   1 user     group          5 Feb 03 04:05 new\r\n"
                        "-rwxr--r--   1 user     group          3 Dec 31  1999 old\r\n"))
      << listing;
  // The 8 bytes are 5 + 3 of the two files; the count of 4 takes in two directory entries as well.
  EXPECT_EQ(ftp.last_reply(), "226-Total 8 bytes in 4 files.\r\n226 Transfer complete.");
}

TEST_F(FtpServer, AStoredFileIsOnTheCardWhenTheReplyComes) {
  const std::string contents = RandomBytes(150'000);
  EXPECT_EQ(FtpUser(rig, peer).Store("random.bin", contents), kComplete);
  // The power goes right after the reply, so anything still held only in memory would be missing
  // below.
  rig.PowerCycle();
  ASSERT_TRUE(AwaitStart());

  FtpUser ftp(rig, peer);
  TcpListener& listener = peer.Listen();
  Expect(ftp, {{PortCommand("10,20,0,254", listener.port()), "200 PORT command successful."},
               {"RETR random.bin", "150 Opening data connection."}});
  TcpClient data = listener.Accept();
  // In active mode the server opens the data connection, from the standard FTP data port.
  EXPECT_EQ(data.remote_port(), 20);
  EXPECT_TRUE(data.ReadToEnd(30s) == contents);
  EXPECT_EQ(ftp.Reply(), kComplete);
}

TEST_F(FtpServer, EveryChangeIsOnTheCardWhenItsReplyComes) {
  FtpUser ftp(rig, peer);
  Expect(ftp, {{"MKD d", "226"}});
  // This map models the card. Nine names in each of two directories make 60 steps overwrite and
  // delete often, and erase returns 1 or 0, which tells whether DELE should succeed.
  std::map<std::string, std::string> expected;
  std::minstd_rand random(5);
  for (uint32_t step = 0; step < 60; ++step) {
    const std::string name = (random() % 2 ? "d/" : "") + ("file " + std::to_string(random() % 9));
    if (random() % 4 == 0) {
      Expect(ftp, {{"DELE " + name, expected.erase(name) ? "250" : "550"}});
      continue;
    }
    // The sizes include an empty file, a single byte and files long enough to need many sectors.
    const size_t sizes[] = {0, 1, 2048, random() % 5000, random() % 70'000};
    expected[name] = RandomBytes(sizes[random() % std::size(sizes)], step);
    ASSERT_EQ(ftp.Store(name, expected[name]), kComplete) << name;
  }
  Expect(ftp, {{"MKD e", "226"}, {"MKD e/f", "226"}, {"RMD e/f", "226"}});

  // The card is judged from its image by outside tools, so a mistake shared by the server's
  // reading and writing can't hide.
  rig.top().PowerOff();
  const std::filesystem::path& image = rig.top().device<sim::FlashCard>().image();
  EXPECT_EQ(FsckComplaints(image), "");
  for (const auto& [name, contents] : expected) {
    EXPECT_TRUE(FetchWithMtools(image, name) == contents) << name;
  }
  const sim::ToolResult folder = Mtools("mdir", image, {"-b", "::/e"});
  EXPECT_EQ(folder.status, 0);
  EXPECT_EQ(folder.output, "");  // Without its subfolder.
}

TEST_F(FtpServer, DataGoesOnlyToAndFromTheClientsHost) {
  NetPeer stranger(rig, "10.20.0.66");
  FtpUser ftp(rig, peer);
  ftp.Store("secret", "contents");
  // The first names another host, the second has a number too large for a byte, and the third has
  // five numbers where six are needed.
  Expect(ftp, {{PortCommand("10,20,0,66", 2000), kSyntax},
               {"PORT 10,20,0,254,256,1", kSyntax},
               {"PORT 10,20,0,254,1", kSyntax}});

  const uint16_t port = ftp.PassivePort();
  EXPECT_TRUE(ftp.last_reply().starts_with("227 Entering passive move (10,20,0,201,"));
  // The stranger reaches the passive port first. It must be closed without a byte, and the
  // listener must go on waiting, so that the client's later connection still gets the file.
  TcpClient thief = stranger.Connect(kTopAddress, port);
  ftp.control().Send("RETR secret\r\n");
  EXPECT_EQ(thief.ReadToEnd(), "");
  EXPECT_TRUE(thief.closed());
  EXPECT_EQ(peer.Connect(kTopAddress, port).ReadToEnd(), "contents");
}

TEST_F(FtpServer, NoFailedTransferIsAnsweredAsASuccess) {
  FtpUser ftp(rig, peer);
  const std::string contents = RandomBytes(100'000);
  ftp.Store("kept", contents);

  // Without a data connection the file is left alone.
  Expect(ftp, {{PortCommand("10,20,0,254", 9), "200"},
               {"STOR kept", "425 Can't open data connection."},
               {"PASV", "227"},
               {"STOR kept", "425 Can't open passive data connection."},
               {"STOR 12345678901234567",
                "550 Requested action not taken: file name exceeds 16 characters."},
               {"SIZE kept", "213 100000"}});
  EXPECT_EQ(ftp.Store("none/file", "x"), kRefused);

  TcpClient data = ftp.OpenPassive();
  // A stalled receiver keeps the file from passing in full, so the abort falls in mid-transfer.
  data.Stall(1000);
  Expect(ftp, {{"RETR kept", "150 Opening passive data connection."}});
  rig.RunFor(1s);
  data.Abort();
  EXPECT_EQ(ftp.Reply(), kAborted + "3.");

  data = ftp.OpenPassive();
  Expect(ftp, {{"STOR broken", "150"}});
  data.Send("half");
  // In an upload a clean close marks the end of the file. An abort must not count as one, or half
  // a file would be reported as complete.
  data.Abort();
  EXPECT_EQ(ftp.Reply(), kAborted + "3.");

  data = ftp.OpenPassive();
  Expect(ftp, {{"STOR silent", "150"}});
  EXPECT_EQ(ftp.Reply(5100ms), kAborted + "4.");
  EXPECT_TRUE(rig.console().WaitFor("FTP data inactivity timeout, closing connection"));

  Expect(ftp, {{"MKD gone", "226"}, {"CWD gone", "250"}});
  // The directory vanishes behind the session's back, so LIST fails after it has been entered
  // successfully.
  rig.Run([] { EXPECT_EQ(FileSysHandler::rmdir("[cflash]/gone"), 0); });
  EXPECT_EQ(ftp.Download("LIST"), std::nullopt);
  EXPECT_EQ(ftp.last_reply(), kAborted + "-1.");
}

TEST_F(FtpServer, AFailingCardIsReportedAndDamagesNoOtherFile) {
  FtpUser ftp(rig, peer);
  const std::string contents = RandomBytes(100'000);
  ftp.Store("kept", contents);
  sim::FlashCard::Faults& faults = rig.top().device<sim::FlashCard>().faults();
  // Each assignment copies this with its count at 0, so both faults start at the 51st sector. At
  // 512 bytes a sector the file takes about 196, which puts the failure well inside it.
  const auto after_50_sectors = [count = 0](uint32_t) mutable { return ++count > 50; };

  faults.read_fails = after_50_sectors;
  EXPECT_EQ(ftp.Fetch("kept"), std::nullopt);
  EXPECT_EQ(ftp.last_reply(), kAborted + "2.");

  // Assigning a whole new value also clears the read fault.
  faults = {.write_fails = after_50_sectors};
  EXPECT_EQ(ftp.Store("new", contents), kAborted + "2.");

  // A short file reaches the card only when it is closed.
  faults = {};
  TcpClient data = ftp.OpenPassive();
  Expect(ftp, {{"STOR short", "150"}});
  // The fault is set after the 150 reply and before any data, so only writing out the contents can
  // fail. The final reply must therefore wait for the result of the close.
  faults.write_fails = [](uint32_t) { return true; };
  data.Send("short");
  data.Close();
  EXPECT_EQ(ftp.Reply().substr(0, 3), "451");

  faults = {};
  EXPECT_TRUE(ftp.Fetch("kept") == contents);
}

class FtpServerWithSmallCard : public FtpServer {
 protected:
  FtpServerWithSmallCard() : FtpServer(Options()) {}
  // This is static because it runs before the base class is constructed.
  static sim::RackOptions Options() {
    sim::RackOptions options = OneController();
    // At 512 bytes a sector this is 10,485,760 bytes. The filler leaves less than 800,000, so the
    // upload of 1,000,000 can't fit.
    options.card_sectors = 20480;
    // NOLINTNEXTLINE(bugprone-string-constructor): a file that fills most of the card.
    options.card_files["filler"] = std::string(9'700'000, 'x');
    return options;
  }
};

TEST_F(FtpServerWithSmallCard, AFullCardIsReportedAndCanBeEmptied) {
  FtpUser ftp(rig, peer);
  const auto configuration = ftp.Fetch("FrameConfig.zeld");
  EXPECT_EQ(ftp.Store("big", std::string(1'000'000, 'y')), kAborted + "2.");
  // The failed upload leaves a file behind, and deleting it makes room again.
  Expect(ftp, {{"DELE big", "250"}});
  EXPECT_EQ(ftp.Store("small", "fits"), kComplete);
  // Two failed fetches would compare equal, so the first is also checked for a value.
  EXPECT_TRUE(configuration && ftp.Fetch("FrameConfig.zeld") == configuration);
}

TEST_F(FtpServer, ReplacesTheBootImage) {
  FtpUser ftp(rig, peer);
  const std::string image = RandomBytes(50'000);
  Expect(ftp, {{"CWD /[boot]", "250"}});
  EXPECT_EQ(ftp.Store("app", image), kComplete);
  EXPECT_TRUE(ftp.Fetch("app") == image);
}

TEST_F(FtpServer, ServesOneClientUntilItFallsSilent) {
  FtpUser ftp(rig, peer);
  Expect(ftp, {{PortCommand("10,20,0,254", 9), "200"}});
  EXPECT_EQ(ftp.Reply(100s), "");
  EXPECT_EQ(peer.Connect(kTopAddress, 21).ReadToEnd(),
            "420 host 10.20.0.254 port " + std::to_string(ftp.control().local_port()) +
                " already connected\r\n");
  // No reply has come after 100 + 79 = 179 seconds, and the timeout comes within the next 2. The
  // client turned away in between must not have restarted the wait.
  EXPECT_EQ(ftp.Reply(79s), "");
  EXPECT_EQ(ftp.Reply(2s), "223 Inactivity timeout, closing connection");
  EXPECT_TRUE(ftp.control().WaitForClose());

  // Clients that vanish leave no wait behind on the listener.
  for (int i = 0; i < 3; ++i) FtpUser(peer).control().Abort();
  EXPECT_EQ(FtpUser(rig, peer).Command("NOOP"), "200 Command okay.");
}

TEST_F(FtpServer, SiteCommands) {
  FtpUser ftp(rig, peer);
  Expect(ftp, {{"SITE reconfigure", "550"}});
  // The hook's lambda captures nothing, so the counter is static. It is reset because it outlives
  // a single run of the test.
  static int reloads;
  reloads = 0;
  ftp_reconfigure_hook.Set([] { ++reloads; });
  Expect(ftp,
         {{"SITE RECONFIGURE now", "200 Command okay."}, {"SITE rebooting", "221 Rebooting."}});
  EXPECT_EQ(reloads, 1);
  // The first start counts as 1, so 2 means that the controller has really restarted after its
  // reply.
  EXPECT_TRUE(rig.RunUntil([&] { return rig.top().starts() == 2; }, 10s));
}

}  // namespace
}  // namespace zor::test
