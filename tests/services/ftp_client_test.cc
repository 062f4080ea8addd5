/*
 * Runs the FTP client stream against a scripted workstation. The fixture answers each command from
 * a table that tests change between steps and records the commands, so a test can check both the
 * bytes read and the dialogue that fetched them. Stream calls run inside rig.Run, while the peer
 * answers from its callbacks on the control and data connections.
 */
#include <map>

#include "kernel/timer.h"
#include "net/socket.h"
#include "services/ftp/ftp_url.h"
#include "services/stream.h"
#include "tests/services/service_rig.h"

namespace zor::test {
namespace {

TEST(FtpUrl, Parses) {
  const std::string long_part(256, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"//1.2.3.4/a.bin", "anonymous|KoTeam@||a.bin"},
      {"//me:pw@1.2.3.4/images/boot/a@b", "me|pw|images/boot|a@b"},
      {"//me@1.2.3.4/a", "me|KoTeam@||a"},
      {"//:@1.2.3.4/", "|||"},
      {"//0123456789abcdefg:p:q@1.2.3.4/a", "0123456789abcde|p:q||a"},
      {"/1.2.3.4/a", ""},
      {"//1.2.3.4", ""},
      {"//server/a", ""},
      {"//1.2.3.4:2121/a", ""},
      {"//1.2.3.4/a\r\nDELE b", ""},
      {"//me\n@1.2.3.4/a", ""},
      {"//1.2.3.4/" + long_part, ""},
      {"//1.2.3.4/" + long_part + "/a", ""},
  };
  for (const auto& [text, expected] : cases) {
    const auto url = ftp_parse_url(text);
    EXPECT_EQ(url ? std::string(url->user) + "|" + url->password.c_str() + "|" +
                        url->directory.c_str() + "|" + url->file.c_str()
                  : "",
              expected)
        << text;
  }
}

// The workstation serves one file, with replies that a test may change.
class FtpClient : public ServiceTest {
 protected:
  FtpClient() {
    peer.Listen(2000).OnAccept([this](TcpClient connection) { data = std::move(connection); });
    peer.Listen(21).OnAccept([this](TcpClient connection) {
      control = std::move(connection);
      restart = 0;
      // Only the last line ends this greeting; the indented 220 is still text within it. A client
      // that stopped there would take the rest for the reply to USER.
      control.Send("220-" + std::string(600, '-') + "\r\n 220 indented\r\n220 ready\r\n");
      control.OnReceive([this] {
        if (control.received().ends_with("\r\n")) Serve(control.TakeAll());
      });
    });
  }

  void Serve(const std::string& line) {
    commands += line.substr(0, line.size() - 2) + ";";
    const std::string word = line.substr(0, 4);
    const std::string reply = replies.contains(word) ? replies[word] : "200 ok";
    control.Send(reply + "\r\n");
    // A refused REST leaves restart at 0, so RETR then sends the whole file.
    if (word == "REST" && reply[0] == '3') restart = std::stoul(line.substr(5));
    if (word == "STOR") control.Send("226 stored\r\n");
    if (word == "RETR" && reply[0] == '1') {
      data.Send(file.substr(restart));
      if (ends_cleanly) data.Close();
    }
  }

  std::string Read(uint32_t offset, size_t size) {
    std::string bytes(size, '\0');
    const int count = stream_read(stream, offset, AsWritableBytes(bytes));
    return count < 0 ? "failed" : bytes.substr(0, count);
  }

  const std::string file = RandomBytes(5000);
  // PASV names port 7 * 256 + 208 = 2000, where the fixture listens, but a host other than the
  // URL's. Data flows only if the client ignores that host.
  std::map<std::string, std::string> replies = {
      {"USER", "331 password"}, {"PASV", "227 =10,9,9,9,7,208"}, {"REST", "350 ok"},
      {"RETR", "150 sending"},  {"STOR", "150 receiving"},
  };
  bool ends_cleanly = true;
  size_t restart = 0;
  std::string commands;
  TcpClient control;
  TcpClient data;
  stream_t stream{};
};

TEST_F(FtpClient, ReadsAtAnyOffsetFromTheHostOfTheUrl) {
  rig.Run([&] {
    ASSERT_EQ(stream_open(stream, "ftp://me:pw@10.20.0.254/images/boot/a.bin"), 0);
    EXPECT_EQ(std::exchange(commands, ""),
              "USER me;PASS pw;STRU F;MODE S;CWD images/boot;TYPE I;PASV;RETR a.bin;");
    // Reading ahead drops the first 1500 bytes on the open data connection and needs no new
    // command.
    EXPECT_EQ(Read(1500, 100), file.substr(1500, 100));
    EXPECT_EQ(commands, "");

    replies["USER"] = "230 no password";
    // Offset 10 lies behind position 1600, so the stream logs in again and sends REST 10. The 230
    // reply makes PASS needless.
    EXPECT_EQ(Read(10, 100), file.substr(10, 100));
    EXPECT_EQ(commands, "USER me;STRU F;MODE S;CWD images/boot;TYPE I;PASV;REST 10;RETR a.bin;");

    replies["REST"] = "502 no";
    // With REST refused, the client itself must drop the first 20 bytes. Of the 9000 asked for,
    // 4980 remain.
    EXPECT_EQ(Read(20, 9000), file.substr(20));
    EXPECT_EQ(Read(5000, 1), "");
    EXPECT_EQ(Read(5001, 1), "failed");
    stream_close(stream);
  });
}

TEST_F(FtpClient, FailuresAreNotTakenForTheEndOfTheFile) {
  ends_cleanly = false;
  rig.Run([&] {
    ASSERT_EQ(stream_open(stream, "ftp://10.20.0.254/a"), 0);
    EXPECT_EQ(Read(0, 5000), file);
    data.Abort();
    // All 5000 bytes have come, but after an abort the client can't know that the file ends there,
    // so it must not report an empty read.
    EXPECT_EQ(Read(5000, 1), "failed");
    EXPECT_EQ(Read(5000, 1), "failed");

    // After a failed restart, the stream must not touch descriptors that others have been given.
    replies["RETR"] = "550 gone";
    EXPECT_EQ(Read(0, 1), "failed");
    kthread_sleep_ms(10);
    std::vector<int> others;
    for (int i = 0; i < 8; ++i) others.push_back(socket());
    stream_close(stream);
    for (const int fd : others) EXPECT_EQ(socket_close(fd), 0);

    // Refusals stay in the table from round to round, so the words run backwards through the
    // dialogue: each new one is met before the earlier ones and ends the opening.
    for (const char* word : {"RETR", "PASV", "TYPE", "PASS"}) {
      replies[word] = "500 no";
      EXPECT_EQ(stream_open(stream, "ftp://10.20.0.254/a"), -1) << word;
      kthread_sleep_ms(10);
      EXPECT_TRUE(control.closed()) << word;
    }
  });
}

TEST_F(FtpClient, Stores) {
  replies["PASS"] = "332 account";
  rig.Run([&] {
    FtpStream& ftp = stream.ftp;
    ASSERT_EQ(ftp.ftp_store("//10.20.0.254/new"), 0);
    EXPECT_EQ(ftp.ftp_stream_write(0, AsBytes("abc")), 3);
    // The position is 3 after abc, and writes must continue from it, so offset 2 is refused.
    EXPECT_EQ(ftp.ftp_stream_write(2, AsBytes("x")), -1);
    EXPECT_EQ(ftp.ftp_stream_write(ftp.ftp_stream_position(), AsBytes("def")), 3);
    ftp.ftp_stream_close();
  });
  EXPECT_EQ(data.ReadToEnd(), "abcdef");
  EXPECT_EQ(commands,
            "USER anonymous;PASS KoTeam@;ACCT anonymous;STRU F;MODE S;TYPE I;PASV;STOR new;QUIT;");
}

}  // namespace
}  // namespace zor::test
