// The simulator as `./zor run` starts it, in a process of its own and a new state folder.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "bench/on_air.h"
#include "sim/host/control_socket.h"
#include "sim/host/workstation.h"

namespace zor::test {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr std::chrono::seconds kSkipped{300};
constexpr std::chrono::seconds kIdleTime{5};

// Owns one child process, its state folder and the read end of its output. The destructor ends and
// reaps the child before the members go, so the folder outlives the process that uses it.
class RunningSimulator : Pinned {
 public:
  // Returns once it has said "ready".
  explicit RunningSimulator(const char* frame) {
    const std::string program =
        std::filesystem::read_symlink("/proc/self/exe").replace_filename("zor-sim");
    // Out of the way of any rack that the user has running.
    const std::string address = "127.254." + std::to_string(getpid() % 256) + ".1";
    // The process number picks the third byte, so 1000 gives 232.
    int ends[2];
    if (pipe(ends) != 0 || (pid_ = fork()) < 0) throw sim::SystemError("cannot run " + program);
    if (pid_ == 0) {
      dup2(ends[1], STDOUT_FILENO);
      execl(program.c_str(), program.c_str(), "run", "--state", state_.path().c_str(), "--address",
            address.c_str(), "--frame", frame, nullptr);
      // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied from
      // the parent, whose read then meets the end of the pipe.
      _exit(EXIT_FAILURE);
    }
    // While the parent held a write end, its read could not see the end of the pipe if the child
    // died.
    close(ends[1]);
    output_ = sim::FileDescriptor(ends[0]);
    std::string text;
    // Reads byte by byte, to stop right after the line. The pipe stays open afterwards, as a write
    // without a reader would raise SIGPIPE in the simulator.
    for (char c; !text.ends_with("\nready\n"); text += c) {
      Require(read(output_.get(), &c, 1) == 1, program + " did not start");
    }
  }

  ~RunningSimulator() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  void Skip(std::chrono::seconds time) {
    const std::string answer =
        sim::SendCommand(state_.path(), "skip " + std::to_string(time.count()));
    Require(!answer.starts_with("error:"), answer);
  }

  Seconds processor_time() const {
    clockid_t clock{};
    timespec time{};
    Require(clock_getcpuclockid(pid_, &clock) == 0 && clock_gettime(clock, &time) == 0,
            "the simulator has gone");
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  }

  double peak_resident_megabytes() const {
    constexpr std::string_view kPeak = "VmHWM:";  // In KiB.
    const std::string status = sim::ReadWholeFile("/proc/" + std::to_string(pid_) + "/status");
    // stod skips the blanks before the number and stops at the unit: 100000 KiB come out as 102.4
    // MB.
    return std::stod(status.substr(status.find(kPeak) + kPeak.size())) * 1024 / 1e6;
  }

 private:
  TemporaryFolder state_;
  pid_t pid_ = 0;
  sim::FileDescriptor output_;
};

template <typename Work>
Seconds WallTimeOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

// Wall-clock figures suffer from other work on the workstation, so each has processor time beside
// it.
void Simulator(benchmark::State& state, const char* frame) {
  for (auto _ : state) {
    std::optional<RunningSimulator> simulator;
    state.counters["ready_s"] = WallTimeOf([&] { simulator.emplace(frame); }).count();
    Seconds counted{};
    // Gives the processor time since the previous call, or for the first call since the process
    // began. Each stage has to end with one call, or its cost falls to the next.
    const auto spent = [&] {
      const Seconds now = simulator->processor_time();
      return now - std::exchange(counted, now);
    };
    state.counters["ready_cpu_s"] = spent().count();

    state.counters["speed"] = kSkipped / WallTimeOf([&] { simulator->Skip(kSkipped); });
    state.counters["speed_cpu"] = kSkipped / spent();

    const Seconds idle = WallTimeOf([] { std::this_thread::sleep_for(kIdleTime); });
    // 0.1 s of processor time in 5 s of sleep gives 2.
    state.counters["idle_percent"] = 100 * spent() / idle;
    state.counters["resident_MB"] = simulator->peak_resident_megabytes();
  }
}

BENCHMARK_CAPTURE(Simulator, single, "single")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Simulator, full, "full")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zor::test
