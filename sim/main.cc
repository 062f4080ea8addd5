// zor-sim: runs a rack, or sends a command to one that runs.

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>

#include "sim/host/run_checks.h"
#include "sim/host/session.h"

namespace zor::sim {
namespace {

// CLI::Range lets "nan" through.
CLI::Validator Between(double low, double high) {
  // An empty answer means that the text is accepted. NaN compares false with both limits, which is
  // how it passes a range check; text that is no number at all is left to CLI::Range.
  const auto is_number = [](const std::string& text) {
    return std::isnan(std::strtod(text.c_str(), nullptr)) ? "not a number" : "";
  };
  return CLI::Range(low, high) & CLI::Validator(is_number, "");
}

// Only registers the options. The parser writes through these references later, so `rack` and
// `options` must outlive the parse.
void DescribeRun(CLI::App& run, RackOptions& rack, RunOptions& options) {
  // Must come first, as options take over these defaults when they are added; the help then shows
  // the initial values of the fields.
  run.option_defaults()->always_capture_default();
  run.add_option("--state", rack.state, "Where the rack lives; made when new")->type_name("DIR");
  run.add_option("--controllers", rack.controllers, "The top controller alone, or both")
      ->check(CLI::IsMember({1, 2}));
  run.add_flag("--slave", rack.slave, "Strap off master mode: no system controller");
  run.add_option_function<std::string>(
         "--frame",
         [&](const std::string& kind) {
           rack.frame = kind == "full" ? FrameKind::kFull : FrameKind::kSingle;
         },
         "One frame of 576 x 576 (the default), or two of 1152 x 1728")
      ->check(CLI::IsMember({"single", "full"}));
  run.add_option("--card", rack.card_folder, "Files for a new card, in place of the generated ones")
      ->check(CLI::ExistingDirectory);
  // A vector option would otherwise swallow the words that follow it. Here each use takes one
  // value, so two variables need `--env A=1 --env B=2`.
  run.add_option("--env", rack.environment, "A boot variable; NAME alone unsets it")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  run.add_option("--arg", rack.arguments, "A start argument after the image name")
      ->type_name("WORD")
      ->allow_extra_args(false);
  run.add_option("--address", options.address,
                 "Loopback address of the top controller; the bottom one has the next")
      ->check(CLI::ValidIPV4);
  run.add_option("--tap", options.tap, "Put unit 0's network on this TAP device instead");
  run.add_option("--warm-up", options.warm_up_seconds, "Simulated seconds run flat out at first")
      ->check(Between(0, 1e7));
  run.add_option("--speed", options.speed, "Pace against the wall clock")
      ->check(Between(0.001, 1e6));
  run.add_option("--seed", rack.seed, "Seed of the run");
  run.add_option("--pcap", options.pcap, "Capture all Ethernet traffic in this file");
  run.add_option("--card-log", options.card_log,
                 "Write every packet of the card links, both ways, in this file")
      ->type_name("FILE");
}

// Sends the words as one line, such as "power off top". The start of the answer decides both the
// stream it goes to and the exit status, so scripts can tell a refusal.
int Control(const std::filesystem::path& state, const std::vector<std::string>& words) {
  const std::string answer = SendCommand(state, CLI::detail::join(words, " "));
  const bool refused = answer.starts_with("error:");
  (refused ? std::cerr : std::cout) << answer;
  return refused ? EXIT_FAILURE : EXIT_SUCCESS;
}

int Main(int argc, char** argv) {
  RackOptions rack;
  RunOptions options;
  CLI::App app("Simulator of the ZOR frame controller and its router frame", "./zor");
  app.require_subcommand(1);
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("error: ") + error.what() + "\n";
  });
  DescribeRun(*app.add_subcommand("run", "Start a rack"), rack, options);
  CLI::App& ctl = *app.add_subcommand("ctl", "Work the hardware of a running rack; try 'help'");
  ctl.add_option("--state", rack.state, "Where the rack lives")->type_name("DIR");
  // Parsing stops at the first word that is not an option of ctl, and the rest is left in
  // remaining(). So --state has to come before the command's words.
  ctl.prefix_command();
  // Returns from Main by itself after a bad command line, and also after --help.
  CLI11_PARSE(app, argc, argv);

  if (ctl.parsed()) return Control(rack.state, ctl.remaining());
  // The check must come before the session, which takes both option sets by move.
  for (const std::string& note : CheckRun(rack, options)) std::cerr << "note: " << note << "\n";
  Session(std::move(rack), std::move(options)).Run();
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace zor::sim

int main(int argc, char** argv) {
  // Errors thrown anywhere below end here as one line and a failing exit status, in the same form
  // as the parser's own messages.
  try {
    return zor::sim::Main(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << "\n";
    return EXIT_FAILURE;
  }
}
