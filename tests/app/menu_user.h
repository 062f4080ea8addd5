// An operator at the top controller's telnet console.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/net_peer.h"
#include "tests/support/rig.h"

namespace zor::test {

class MenuUser {
 public:
  explicit MenuUser(Rig& rig) : rig(rig) { Connect(kTopAddress); }

  void Connect(Ipv4 address) {
    ASSERT_TRUE(rig.console().WaitFor("(X) Exit\r\n> "));
    telnet = peer.ConnectWhenListening(address, 23);
    ASSERT_TRUE(telnet.WaitFor("(X) Exit\r\n> ", 30s));
  }

  // Types lines, given with "|" between them, which must end at a menu's prompt. Returns all that
  // was printed up to there, without carriage returns.
  std::string Type(const std::string& lines) {
    std::istringstream stream(lines + "|");
    for (std::string line; std::getline(stream, line, '|');) {
      // In pieces, as the controller holds only 256 keys.
      for (size_t at = 0; at < line.size(); at += 100) {
        telnet.Send(line.substr(at, 100));
        if (line.size() > 100) rig.RunFor(1s);
      }
      telnet.Send("\r");
    }
    // The refusal of a choice marks the end; a new one each time, as the session log replays them.
    const std::string mark = {static_cast<char>('a' + marks_ / 90),
                              static_cast<char>('!' + marks_ % 90)};
    ++marks_;
    const std::string refusal = mark + "\r\nInvalid entry!!\r\n";
    telnet.Send(mark + "\r");
    std::string text = telnet.ReadUntil(refusal, 300s);
    if (text.ends_with(refusal)) text.resize(text.size() - refusal.size());
    EXPECT_TRUE(telnet.WaitFor("(X) Exit\r\n> ")) << lines << " gave\n" << text;
    std::erase(text, '\r');
    return text;
  }

  // The same, starting from the main menu.
  std::string Do(const std::string& lines) {
    Type("x|x|x");
    return Type(lines);
  }

  // Does `lines` and expects `text` in the output.
  void Expect(const std::string& lines, std::string_view text) {
    const std::string output = Do(lines);
    EXPECT_TRUE(Contains(output, text)) << lines << " lacks \"" << text << "\":\n" << output;
  }

  void ExpectNot(const std::string& lines, std::string_view text) {
    const std::string output = Do(lines);
    EXPECT_FALSE(Contains(output, text)) << lines << " has \"" << text << "\":\n" << output;
  }

  // Chooses "Reboot", and connects again at `address`.
  void Reboot(Ipv4 address = kTopAddress) {
    const int starts = rig.top().starts();
    Do("6|33|y");
    ASSERT_TRUE(rig.RunUntil([&] { return rig.top().starts() > starts; }, 10s));
    rig.console().Read();
    Connect(address);
  }

  // Lets time pass, and keeps the session from timing out.
  void Wait(std::chrono::seconds time) {
    for (; time > 0s; time -= 10s) {
      rig.RunFor(std::min(time, 10s));
      Type("");
    }
  }

  Rig& rig;
  NetPeer peer{rig};
  TcpClient telnet;

 private:
  int marks_ = 0;
};

// The quickest start that has the menu, the card and FTP.
inline sim::RackOptions UpgradeRack() {
  sim::RackOptions options = OneController();
  options.arguments = {"upgrade"};
  return options;
}

}  // namespace zor::test
