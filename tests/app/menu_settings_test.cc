// The settings that the menu stores.
#include "sim/board/boot_flash.h"
#include "sim/board/scc.h"
#include "tests/app/menu_user.h"
#include "tests/support/frame_bench.h"
#include "tests/support/ftp_user.h"

namespace zor::test {
namespace {

using namespace std::string_literals;

// Whether the agent answers a request for sysUpTime.0.
bool AgentAccepts(NetPeer& peer, Ipv4 agent, const std::string& community) {
  // Wraps a value in its tag and a length of one byte, which holds for values under 128 bytes. An
  // integer 0 becomes 02 01 00. The `s` suffix on the literals matters, since a plain C string
  // would end at the zero byte.
  const auto tagged = [](char tag, const std::string& value) {
    return std::string{tag, static_cast<char>(value.size())} + value;
  };
  const std::string zero = tagged(2, "\0"s);
  const std::string binding = tagged(0x30, tagged(6, "\x2b\6\1\2\1\1\3\0"s) + tagged(5, ""));
  // The request's id is 1. The same encoded zero serves as its error status and error index, and
  // below as the protocol version.
  const std::string get = tagged('\xa0', tagged(2, "\1") + zero + zero + tagged(0x30, binding));
  UdpPort& port = peer.Udp();
  port.SendTo(agent, 161, tagged(0x30, zero + tagged(4, community) + get));
  // An agent gives no answer to a wrong community, so a second of silence counts as a refusal. A
  // false result therefore means something only next to a true one from the same agent.
  return port.Receive(1s).has_value();
}

TEST(MenuSettings, AreInForceAfterAReboot) {
  constexpr Ipv4 kNewAddress = "10.20.0.77";
  Rig rig(SmallRouter());
  MenuUser user(rig);
  UdpPort& traps = user.peer.Udp(162);
  UdpPort& syslog = user.peer.Udp(515);
  user.Wait(20s);

  // Each string is a run of answers divided by '|', and "s" saves. The new address must not take
  // effect yet, as the following menus are still worked over the old connection.
  user.Expect("1|1|10.20.0.77|6|10.20.0.254|7|10.20.1.9|15|239.1.2.3|8|N|s", "Saving complete");
  user.Expect("2|3|1|4|2|1|3|3|4|2|5|2|s", "success, reboot for changes to take effect");
  // Adds two destinations and then removes the first, so the traps expected later must come from
  // the entry that moved up.
  user.Expect("3|1|1|10.20.0.9|1|10.20.0.254|2|1|s", "added trap destination 10.20.0.254\n");
  user.Expect("3|2|1|lookonly|2|changeit|s", "success");
  // Saving returns to the menu above, so one run of answers can go through the fans, the
  // crosspoint fans and the alarms in turn. Alarm 3 is the missing fan.
  user.Do("4|3|1|9|3|25|s|4|1|0|2|80|3|55|s|5|1|3|s");
  user.Expect("6|29|1|1|10.20.0.254|2|515|3|y|s", "Please start logger again");
  user.Do("6|25|2|n|s");
  // Empties the queue, so that traps found after the reboot can only have been sent to the stored
  // destination.
  traps.TakeAll();
  user.Reboot(kNewAddress);
  user.Wait(50s);

  EXPECT_FALSE(user.peer.Ping(kTopAddress));
  user.Expect("1", " gateway:           10.20.0.254\n remote address:    10.20.1.9\n");
  user.Expect("1", " network 2 (inter FC) is disabled\n ip address 2:      0.0.0.0\n");
  user.Expect("1", " multicast address 3: 239.1.2.3\n");

  // The chip's ports count from 0, so 2 is the menu's port 3. The baud rate comes from a divider
  // and need not be exact.
  const auto& port3 = rig.top().device<sim::Scc>(2);
  EXPECT_NEAR(port3.baud(), 38400, 800);
  EXPECT_EQ(port3.frame_format(), "7O2");
  user.Expect("2|5", "   3    38400      7      2     Odd      RS 422\n");

  EXPECT_FALSE(traps.TakeAll().empty());
  // The read-write community must be good for reading too, while a name that was not set gets no
  // answer.
  EXPECT_TRUE(AgentAccepts(user.peer, kNewAddress, "lookonly"));
  EXPECT_TRUE(AgentAccepts(user.peer, kNewAddress, "changeit"));
  EXPECT_FALSE(AgentAccepts(user.peer, kNewAddress, "harbor"));

  user.Expect("4|3", "fixed speed 9\n");
  user.Expect("4|3", "Tolerance Temperature = 25\n");
  user.Expect("4|4", "Fixed speed 80%\nCurrent Target Temperature = 55\n");
  // Pulling a fan shows that the alarm's enable was stored: the contact would stay open otherwise.
  rig.Control("fan 1 pull");
  user.Wait(10s);
  user.Expect("4|5", "Fan missing          = Active [Enabled]");
  EXPECT_TRUE(Contains(rig.Control("status"), "alarm contacts: closed"));
  user.Expect("6|25", "Automatic fail over : Disabled");

  syslog.TakeAll();
  TcpClient brimal = user.peer.Connect(kNewAddress, 3737);
  brimal.Send(".SV3,4\r");
  rig.RunFor(3s);
  std::string logged;
  // Joins the datagrams, as the line for this take may arrive among others.
  for (const UdpDatagram& datagram : syslog.TakeAll()) logged += datagram.data;
  EXPECT_TRUE(Contains(logged, "D3 S4 ")) << logged;
}

// Until then the controllers must still hear each other's takes.
TEST(MenuSettings, LeaveTheRunningNetworkAloneUntilARestart) {
  sim::RackOptions options = SmallRouter();
  options.controllers = 2;
  Rig rig(options);
  FrameBench bench(rig);
  // Both peers would answer for the same address, so the bench's must be off the network before
  // the menu user arrives.
  bench.peer.SetLinkUp(false);  // The operator has its address.
  MenuUser user(rig);
  user.Expect("1|9|10.30.1.1|s", "Saving complete");
  user.Expect("1", " ip address 2:      10.30.1.1\n");
  // The take is sent to the bottom controller and must show up in the frame, which needs the link
  // between the two to work with the old address still in use.
  TcpClient standby = user.peer.Connect(kBottomAddress, 3737);
  standby.Send(".SV3,9\r");
  EXPECT_TRUE(rig.RunUntil([&] { return bench.Trace(3) == 9; }, 2s));
}

TEST(MenuSettings, AreNotChangedByBadAnswers) {
  Rig rig(SmallRouter());
  MenuUser user(rig);
  user.Wait(50s);
  // The menu, entries with answers to refuse, and what the menu says to the last of them.
  constexpr struct {
    // The answers mix empty ones, wrong formats and numbers on either side of what is allowed,
    // such as fan speeds 0 and 17 or tolerances 14 and 31. "seventeen_letters" is itself 17
    // characters long.
    const char* menu;
    const char* answers;
    const char* complaint = "";
  } kCases[] = {
      {"1", "1||1|10.20.0|1|10.20.0.256|1|192.168.100.1234|3|x|4||5||6||7||7|1.2.3|2||8|x",
       "Invalid entry, must be y/n"},
      {"2|4", "1||1|0|2|3|3|x|4|012|1|7", "Invalid Selection"},
      {"3|1", "1||1|0.0.0.0|1|192.168.100.1234|1|10.20.0.9|2||2|0|2|12|2|9",
       "unassigned trap position"},
      {"3|2", "1|seventeen_letters|2|seventeen_letters"},
      {"4|3", "1||1|0|1|17|1|0011|3||3|14|3|31", "invalid"},
      {"4|4", "1||2||2|0|2|101|2|1000|3||3|29|3|81", "invalid"},
      {"4|5", "1||1|0|1|6|1|0000011|2|-1", "Error: Incorrect alarm number"},
      {"6|25", "2||2|0", "Invalid entry, must be y/n"},
      {"6|29|1", "1||1|192.168.100.1234|2||2|x|3||4|x|5|1|6|", "Invalid entry, must be y/n"},
  };
  // Leaves one stored destination, so that adding the same address again and removing position 2
  // are both errors.
  user.Do("3|1|1|10.20.0.9|s");
  for (const auto& [menu, answers, complaint] : kCases) {
    user.Do(menu + "|s"s);
    user.Do(menu);
    // The screen serves as the record of the settings: it is read before the bad answers and must
    // be the same, letter for letter, after an attempt to save them.
    const std::string before = user.Type("");
    EXPECT_TRUE(Contains(user.Type(answers + "|s"s), complaint)) << menu;
    user.Do(menu);
    EXPECT_EQ(user.Type(""), before);
  }
  user.Expect("1|1||s", "No changes, not saving.");
  user.Expect("3|1|1|1.1.1.1|1|1.1.1.2|1|1.1.1.3|1|1.1.1.4|1", "ERR - maximum 5 trap");
  // The additions were never saved, so leaving the menu must have dropped them.
  user.ExpectNot("3|1", "1.1.1.1");
}

TEST(MenuSettings, AreNotReportedAsSavedWhenTheFlashFails) {
  Rig rig(SmallRouter());
  MenuUser user(rig);
  user.Wait(50s);
  sim::FlashChips& flash = rig.top().device<sim::BootFlash>().chips();
  // From here on each flash operation fails, until the fault is taken away again.
  flash.set_fault([](const sim::FlashOperation&) { return sim::FlashOutcome::kFails; });
  for (const char* edit : {"1|6|10.20.0.1|s", "2|3|1|2|s", "3|1|1|10.20.0.9|s", "3|2|1|x|s",
                           "4|3|1|3|s", "4|4|2|9|s", "4|5|1|1|s", "6|29|1|2|9|s", "1|16|u|p|p"}) {
    const std::string output = user.Do(edit);
    EXPECT_TRUE(Contains(output, "save failed")) << output;
    // A failed save must leave the user in the same menu, where the edit can be tried again or
    // given up.
    EXPECT_TRUE(output.ends_with("(S) Save and Exit\n(X) Exit\n> ")) << edit;
    // None of the words that announce a success may slip out next to the failure.
    for (const char* claim : {"complete", "success", "saved", "Please", "added"}) {
      EXPECT_FALSE(Contains(output, claim)) << output;
    }
  }
  user.Expect("6|25|2|n|s", "Error in updating the data");

  flash.set_fault(nullptr);
  // No new edit is typed here, yet something is saved: the edits that failed were kept. Without a
  // change the menu would answer "No changes, not saving."
  user.Expect("1|s", "Saving complete");
}

// Without a router the fans are never set up, and there is nothing to save: the records would get
// the zeros of settings that were never read.
TEST(MenuSettings, OfTheFansWaitForTheFansToBeKnown) {
  Rig rig(UpgradeRack());
  MenuUser user(rig);
  user.Wait(10s);
  // Must come before the first listing, or the defaults stored by opening the menu would look like
  // a difference.
  user.Do("4");  // Which stores the crosspoint fans' defaults.
  const std::string before = user.Do("6|1");
  // Tries to save once without a change and once with a new tolerance; neither may touch the
  // records.
  user.Do("4|3|s|3|3|20|s");
  EXPECT_EQ(user.Do("6|1"), before);
}

TEST(MenuSettings, KeepSecrets) {
  Rig rig(UpgradeRack());
  MenuUser user(rig);
  // Seven characters are typed, the backspace wipes one star, and four more follow: 7 - 1 + 4 =
  // 10, the length of "s3cretword", which is then entered without the slip.
  user.Expect("1|16|engineer|s3cretx\bword|s3cretword",
              "password > *******\b \b****\nEnter it again > **********\nFTP account saved");
  // Includes a name of 33 characters, and a second password that differs from the first; each must
  // leave the account alone.
  for (const std::string& answers :
       {""s, "other|"s, std::string(33, 'u'), "other|half|"s, "other|half|halt"s}) {
    user.Expect("1|16|" + answers, "FTP account not changed");
  }
  user.Expect("3|2|2|s3cret|s|2", "Read-write community: ******\n");
  user.Do("6|2");
  EXPECT_FALSE(Contains(rig.console().text(), "s3cr"));
  // These are the bytes of "s3c" in hexadecimal, as a dump of the stored records would print them.
  // The dump is asked for first, so that the console holds it.
  EXPECT_FALSE(Contains(rig.console().text(), "73 33 63"));
  user.Expect("6|31|2", "community name > \n");

  user.Reboot();
  FtpUser ftp(user.peer);
  // Logging in proves two things at once: the account outlived the reboot, and the backspace was
  // applied to the password and not stored in it. 230 is FTP's reply to a successful login.
  EXPECT_TRUE(ftp.LogIn("engineer", "s3cretword").starts_with("230"));
}

}  // namespace
}  // namespace zor::test
