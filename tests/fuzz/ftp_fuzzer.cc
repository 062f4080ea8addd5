// Sessions with the FTP server, logged in, on a card and the boot flash. Whatever they do, the
// server must answer and the card must stay sound.

#include <optional>

#include "base/text.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/fat_image.h"
#include "tests/support/ftp_user.h"

namespace zor::test {
namespace {

class FtpFuzzer : public RackFuzzer {
 public:
  FtpFuzzer() : RackFuzzer(UpgradeMode()) {}

  ~FtpFuzzer() override {
    const std::string complaints = FsckComplaints(rig.rack().options().state / "top/card.img");
    Require(complaints.empty(), complaints);
  }

  void Run(Input input) override {
    if (!user_ || !user_->Command("CWD /[cflash]").starts_with("2")) {
      user_.reset();
      user_.emplace(rig, peer);
      rig.Require(user_->last_reply().starts_with("230"), "cannot log in");
    }
    const std::string text = input.Rest();
    for (std::string_view rest = text; !rest.empty() && user_->control().connected();) {
      Execute(std::string(TakeUntil(rest, '\n')));
    }
    rig.Require();
  }

 private:
  // Without a data connection a transfer would only wait for its time-out.
  void Execute(std::string line) {
    std::erase(line, '\r');
    if (line.empty() || MayReboot(line)) return;
    TcpClient data;
    for (const char* transfer : {"LIST", "NLST", "RETR", "STOR"}) {
      if (StartsWithIgnoringCase(line, transfer)) data = OpenData();
    }
    if (user_->Command(line).starts_with("150")) {
      if (!data.connected()) data = listener_.Accept();
      if (StartsWithIgnoringCase(line, "STOR")) {
        data.Send(std::string(line.size() * 100, 'x'));
        data.Close();
      }
      data.Read(20000);  // Not all of a boot image.
      if (!data.closed()) data.Abort();
      user_->Reply();
    }
    data.Abort();
    rig.Require(!user_->last_reply().empty() || !user_->control().connected(), "no reply");
  }

  // Passive and active by turns.
  TcpClient OpenData() {
    if (++transfers_ % 2 == 0) return user_->OpenPassive();
    user_->Command("PORT 10,20,0,254,20,0");
    return {};
  }

  static bool MayReboot(std::string line) {
    for (char& c : line) c = static_cast<char>(std::tolower(c));
    return Contains(line, "reboot");
  }

  TcpListener& listener_ = peer.Listen(20 * 256);
  std::optional<FtpUser> user_;
  int transfers_ = 0;
};

Strings Seeds() {
  return {
      "MKD folder\nCWD folder\nSTOR A long name.txt\nLIST\nSIZE A long name.txt\nPWD\nCDUP\n",
      "STOR a.txt\nRETR a.txt\nMDTM a.txt\nMDTM 20240229131415 a.txt\nDELE a.txt\nRMD folder\n",
      "CWD /\nLIST\nCWD [boot]\nNLST\nSIZE app\nMDTM app\nCWD ../[cflash]/./folder\n",
      "TYPE I\nMODE S\nSTRU F\nPORT 10,20,0,254,19,136\nPASV\nHELP SITE\nSITE reconfigure\nSYST\n",
      "STOR /[boot]/image\nRETR /[boot]/image\n",
      "MKD " + std::string(130, 'd') + "\nCWD " + std::string(130, 'd') + "\nSTOR " +
          std::string(255, 'f') + "\n" + std::string(600, 'x'),
      "USER nobody\nNOOP\nQUIT\n",
  };
}

Strings Words() {
  return {"\nCWD ", "\nMKD ",  "\nRMD ",   "\nDELE ", "\nSTOR ", "\nRETR ", "\nMDTM ",
          "\nLIST", "\nSIZE ", "[cflash]", "[boot]",  "/",       "..",      "~1"};
}

const bool kRegistered = Register<FtpFuzzer>({"ftp", 1200, 500, Seeds, Words});

}  // namespace
}  // namespace zor::test
