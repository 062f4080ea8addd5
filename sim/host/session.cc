/*
 * Runs a simulated rack against the workstation's clock and serves its network, terminals and
 * control socket between slices of simulated time. Run first warms the rack up flat out, then
 * prints the directions and `ready`, then keeps pace until `quit` or a signal. Both loops advance
 * the scheduler and then call PollBridges, while control commands are taken only in the paced
 * loop.
 */
#include "sim/host/session.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

namespace zor::sim {
namespace {

using WallClock = std::chrono::steady_clock;

// How often the workstation's side is looked at: in real time when paced, in virtual time when not.
constexpr Time kPacedSlice = 2ms;
constexpr Time kFlatOutSlice = 20ms;
// A rack that has fallen further behind than this gives the time up rather than race to regain it.
constexpr Time kLongestLag = 100ms;
// About 116 days of simulated time.
constexpr double kLongestSkipSeconds = 1e7;

// The type that a signal handler may write. Static storage makes it start at zero.
volatile std::sig_atomic_t signalled;

// Multiplies in floating point and then rounds towards zero: 2 ms at factor 0.5 gives 1 ms.
Time Scaled(std::chrono::duration<double> time, double factor = 1) {
  return std::chrono::duration_cast<Time>(time * factor);
}

}  // namespace

Session::Session(RackOptions rack_options, RunOptions options)
    : options_(std::move(options)),
      rack_(std::move(rack_options)),
      starts_(rack_),
      network_(rack_, options_.address, options_.tap, options_.pcap),
      terminals_(rack_),
      control_(rack_.state().root(), rack_.commands()) {
  if (!options_.card_log.empty()) card_log_.emplace(options_.card_log, rack_);
  AddCommands();
  // The handler only sets a flag, which the loops test between slices. Run then returns in the
  // ordinary way, and destructors can still put the user's terminal mode back and remove the
  // links.
  for (const int number : {SIGINT, SIGTERM, SIGHUP})
    std::signal(number, [](int) { signalled = 1; });
  // Writing to a connection that its peer has closed now fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  if (isatty(STDOUT_FILENO)) console_.emplace(rack_.top().serial("console"));
}

void Session::AddCommands() {
  rack_.commands().Add("skip SECONDS", "run that much simulated time flat out",
                       [this](Arguments& arguments) {
                         // The reply waits until the whole time has been run. A signal cuts it
                         // short, and the reply then says so.
                         RunFlatOut(arguments.Real(0, kLongestSkipSeconds));
                         return stopping() ? "error: interrupted" : "";
                       });
  rack_.commands().Add("quit", "switch the rack off and end the simulator", [this](Arguments&) {
    quit_ = true;
    return "";
  });
}

bool Session::stopping() const { return quit_ || signalled != 0; }

void Session::Run() {
  RunFlatOut(options_.warm_up_seconds);
  if (stopping()) return;
  starts_.TakeNews();  // Done by `ready`.
  PrintDirections();
  ready_ = true;
  RunPaced();
}

void Session::PollBridges() {
  network_.Poll();
  terminals_.Poll();
  if (console_) console_->Poll();
  if (card_log_) card_log_->Flush();  // The file may be read while the rack runs.
  if (ready_) PrintStarts();
}

// On standard error, so that scripts that read the directions up to `ready` are not disturbed.
void Session::PrintStarts() {
  const std::vector<std::string> news = starts_.TakeNews();
  if (news.empty()) return;
  std::cout.flush();
  for (const std::string& line : news) std::cerr << "note: " << line << "\n";
}

// Runs slices of at most 20 ms with the bridges polled after each, the last one cut to fit: 50 ms
// run as 20, 20 and 10. Zero seconds run nothing.
void Session::RunFlatOut(double seconds) {
  Scheduler& scheduler = rack_.scheduler();
  const Time end = scheduler.now() + Scaled(std::chrono::duration<double>(seconds));
  while (scheduler.now() < end && !stopping()) {
    scheduler.RunUntil(std::min(end, scheduler.now() + kFlatOutSlice));
    PollBridges();
  }
}

void Session::RunPaced() {
  WallClock::time_point paid_until = WallClock::now();
  while (!stopping()) {
    std::this_thread::sleep_until(paid_until + kPacedSlice);
    const WallClock::time_point now = WallClock::now();
    // At speed 10, waking after 2 ms owes 20 ms. The limit applies after scaling: at speed 100 the
    // same 2 ms would owe 200 ms, and 100 are run.
    const Time owed = std::min(Scaled(now - paid_until, options_.speed), kLongestLag);
    // Moves up to now even if the limit cut the debt, which is how the excess is given up.
    paid_until = now;
    rack_.scheduler().RunFor(owed);
    PollBridges();
    control_.Poll();
  }
}

void Session::PrintDirections() {
  const std::string state = rack_.state().root().string();
  std::cout << "\nThe rack is running in " << state << ".\n"
            << network_.directions() << "  serial ports  " << state
            << "/top/{console,S1..S5,V1..V4}, and console.log\n"
            << "  hardware      ./zor ctl " << (state == "state" ? "" : "--state " + state + " ")
            << "help\n";
  const std::vector<std::string> starting = starts_.Starting();
  if (!starting.empty()) {
    std::cout.flush();
    std::cerr << "note: the " << starting.front()
              << (starting.size() > 1 ? " and " + starting.back() + " controllers are"
                                      : " controller is")
              << " still starting: " << (starting.size() > 1 ? "their" : "its")
              << " Brimal ports answer .E to every take, or close the connection, until a note here"
              << " says that takes are accepted\n";
  }
  // Flushed, so that a script waiting on a pipe for this last line gets it at once.
  std::cout << "ready" << std::endl;
}

}  // namespace zor::sim
