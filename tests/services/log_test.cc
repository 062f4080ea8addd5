/*
 * Boots a simulated controller and judges its logging from outside, by the console text and by the
 * datagrams that reach a workstation's syslog port. Log calls run on the controller through
 * rig.Run, and simulated time then has to pass before their output can be collected. The fixture's
 * helpers do that waiting, so that tests can compare whole texts and whole lists of messages.
 * Syslog tests call OpenSyslog first, since a new controller has no server set.
 */
#include "kernel/time.h"
#include "services/log/fc_logger.h"
#include "services/log/mlog.h"
#include "services/log/syslog.h"
#include "storage/nv_store.h"
#include "tests/services/service_rig.h"

namespace zor::test {
namespace {

class Log : public ServiceTest {
 protected:
  using ServiceTest::ServiceTest;

  // Takes what has reached the server, each message without its time stamp.
  std::vector<std::string> Messages() {
    rig.RunFor(20ms);
    std::vector<std::string> messages;
    for (UdpDatagram& datagram : server.TakeAll()) {
      // The 16 characters after '>' are the stamp and its blank, such as "Feb  3 05:00:00 ". They
      // depend on the time of the run.
      messages.push_back(datagram.data.erase(datagram.data.find('>') + 1, 16));
    }
    return messages;
  }

  // Datagrams sent while ARP is asking may be lost.
  void OpenSyslog() {
    ASSERT_TRUE(peer.Ping(kTopAddress));
    rig.Run([] {
      GetLogger().SetServerIp("10.20.0.254");
      GetLogger().SetFlags(CFcLogger::kServerLog);
      EXPECT_EQ(GetLogger().SaveSettings(), 0);
      // Saving alone leaves the running log as it was; the settings test below sees the time stamp
      // still off after SaveSettings.
      GetLogger().ApplySettings();
    });
  }

  std::string ConsoleOf(std::function<void()> body) {
    rig.RunFor(50ms);
    // Discards what was printed earlier, so that the result holds the output of `body` alone.
    rig.console().Read();
    rig.Run(std::move(body));
    rig.RunFor(5ms);
    return rig.console().Read();
  }

  UdpPort& server = peer.Udp(514);
};

using Texts = std::vector<std::string>;

TEST_F(Log, ConsoleLinesAreStampedOnceAndFilteredBySeverity) {
  EXPECT_EQ(ConsoleOf([] {
              clock_set_timeval({1'000'000'000, 0});
              mlog_stderr_on();
              mlog_threadstamp_on();
              mlog_timestamp_on();
              mlog_info("%d%%", 50);
              // In the middle of a line, an empty text adds no second stamp.
              mlog_output(nullptr, kLogInfo, "");
              // mlog_output takes finished text, not a format, so %s comes out as it stands.
              mlog_output(nullptr, kLogInfo, " of %s\n");
              mlog_output(nullptr, kLogInfo, "");
              mlog_set_stderr_level(kLogInfo);
              mlog_debug("hidden\n");
              // The date in the second expected line was written before this call, while that line
              // was still empty. mlog_perror then adds a thread stamp without a date.
              mlog_timestamp_off();
              mlog_perror("call", NetError::kTimeout);
            }),
            "<test> 2001-09-09 01:46:40 50% of %s\r\n"
            "<test> 2001-09-09 01:46:40 <test> call: timeout\r\n");
}

TEST_F(Log, SyslogMessages) {
  rig.Run([] { EXPECT_EQ(mlog_open_syslog(nullptr), -1) << "no server is set"; });
  OpenSyslog();
  rig.Run([] {
    GetLogger().Print("%s", "100%s %m");
    mlog_set_hostname("rack7 top");
    mlog_logf("tag", kLogError, "tagged");
    // 0x400 | 16 | 6 is 0x416. The unknown bit is reported in hexadecimal and dropped, and the
    // message still goes out with 22. %m expands to nothing here, while %%m gives a literal %m.
    syslog_printf(nullptr, 0x400 | 16 | kLogInfo, "a%mb%%m%d", 1);
    mlog_set_syslog_server("nowhere", 0);
    // The padding puts 1097 blanks before "cut", so the 1023 characters that are sent are all
    // blanks.
    EXPECT_EQ(mlog_err("%1100s", "cut"), -2);
    // Only errors pass from here on. The last mlog_err would pass too, so its absence is the work
    // of StopOutputs.
    syslog_set_mask(1 << kLogError);
    mlog_info("masked");
    GetLogger().StopOutputs();
    mlog_err("closed");
  });
  // The number in brackets is facility * 8 + severity: 15 is 1 * 8 + 7, a debug message. The host
  // is the controller's address until a name is set, and the name ends at its first blank.
  EXPECT_EQ(Messages(), (Texts{"<15>10.20.2.201 dravik: 100%s %m", "<11>rack7 tag : tagged",
                               "<35>rack7 dravik: syslog: unknown facility/priority: 416",
                               "<22>rack7 dravik: ab%m1",
                               "<11>rack7 dravik: Could not allocate memory for log-message\n",
                               "<11>rack7 dravik: " + std::string(1023, ' ')}));
}

class LogAfterAMonth : public Log {
 protected:
  LogAfterAMonth() : Log(Options()) {}
  static sim::RackOptions Options() {
    sim::RackOptions options = OneController();
    // Counted from January 1, 33 days pass the 31 of January and end on February 3, at 05:00.
    options.time_base_start = 24h * 33 + 5h;
    return options;
  }
};

TEST_F(LogAfterAMonth, SyslogStampIsTheUptime) {
  OpenSyslog();
  rig.Run([] { mlog_debug("x"); });
  EXPECT_EQ(server.Receive().value().data.substr(0, 17), "<15>Feb  3 05:00:");
}

TEST_F(Log, SettingsStartAsDefaultsAndOutliveARestart) {
  rig.Run([] {
    std::array<uint8_t, 32> record{};
    const auto stored = [&](NvId id) {
      return std::string(AsText(std::span(record).first(nvRead(record, id))));
    };
    EXPECT_EQ(stored(kNvSyslogPort), Be32(514));
    EXPECT_EQ(stored(kNvSyslogServer), "0.0.0.0" + std::string(8, '\0'));
    EXPECT_EQ(stored(kNvLogFileName), "fclog.txt" + std::string(11, '\0'));
    EXPECT_EQ(GetLogger().LogTake(1, 1, 1), 0u);

    // Of these 19 characters the first 15 are kept, as many as the longest dotted address has.
    GetLogger().SetServerIp("100.100.100.100.100");
    GetLogger().SetServerPort(999);
    GetLogger().SetFlags(CFcLogger::kTimeStamp);
    EXPECT_EQ(GetLogger().SaveSettings(), 0);
    EXPECT_FALSE(mlog_timestamp_is_on());
    nvCommit();
  });
  rig.PowerCycle();
  ASSERT_TRUE(AwaitStart());
  EXPECT_EQ(
      ConsoleOf([] {
        EXPECT_TRUE(mlog_timestamp_is_on());
        GetLogger().ShowSettings();
      }),
      "Server ip = 100.100.100.100, port = 999\r\n\r\n"
      "  -------\t\t --------\r\n  Feature\t\t  Status\r\n  -------\t\t --------\r\n"
      "  Threadstamp\t\t Disabled\r\n  Timestamp\t\t Enabled\r\n  Serverlog\t\t Disabled\r\n");
}

TEST_F(Log, TakesAreSentInFullBuffersAndTheRestAfterAPause) {
  const std::string header = "<15>10.20.2.201 dravik: ";
  OpenSyslog();
  std::string full;
  for (int i = 0; i < 68; ++i) {
    rig.Run([] { EXPECT_EQ(GetLogger().LogTake(1, 1728, 1152), 15u); });
    full += "D1728 S1152 L1,";
    // The loop lasts 68 * 40 ms = 2.72 s and still nothing is sent, because each entry starts the
    // pause before sending anew.
    rig.RunFor(40ms);
  }
  EXPECT_EQ(Messages(), Texts{});
  // 68 entries of 15 characters make 1020. These 12 more do not fit, so they push the full buffer
  // out and begin the next. A zero S is written without its number.
  rig.Run([] { GetLogger().LogTake(2, 65535, 0); });
  EXPECT_EQ(Messages(), Texts{header + full});
  rig.RunFor(2s);
  EXPECT_EQ(Messages(), Texts{header + "D65535 S L2,"});
}

TEST_F(Log, AFullTakeLogDropsNewEntriesAndRecovers) {
  OpenSyslog();
  constexpr int kAboveTheMainLoop = 17;
  rig.Run(
      [] {
        // "D1000 S1000 L1," has 15 characters again, so 32 buffers take 68 entries each. The
        // raised priority keeps them from being emptied during the loop, and exactly the last five
        // entries are dropped.
        for (int i = 0; i < 32 * 68 + 5; ++i) GetLogger().LogTake(1, 1000, 1000);
        EXPECT_EQ(GetLogger().dropped_entries(), 5u);
      },
      10s, kAboveTheMainLoop);
  rig.RunFor(3s);
  EXPECT_EQ(Messages().size(), 32u);
  rig.Run([] { EXPECT_EQ(GetLogger().LogTake(1, 12, 345), 12u); });
}

}  // namespace
}  // namespace zor::test
