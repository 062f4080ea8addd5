/*
 * Assembles a simulated rack and gives it its basic commands. The constructor fits the shared
 * parts, then adds the controllers, each with its own boot variables and image, then the frame,
 * and switches the power on last. The command handlers work on the finished rack through
 * `controllers_`, whose first entry is the top controller.
 */
#include "sim/rack.h"

#include "sim/assembly.h"
#include "sim/core/error.h"
#include "sim/host/card_files.h"
#include "sim/host/frame_record.h"

namespace zor::sim {
namespace {

// Starts from built-in settings and applies the changes in order, so a later change to the same
// name wins. Unit 2 of the bottom controller, for example, gets MAC2=02:5a:4f:52:02:02.
std::vector<std::string> BootVariables(Position position, const std::vector<std::string>& changes) {
  const std::string number = position == Position::kTop ? "1" : "2";
  std::vector<std::string> variables = {"PROD=ZOR-FC", "BRDREV=E", "SN=000" + number};
  for (const std::string unit : {"0", "1", "2"}) {
    variables.push_back("MAC" + unit + "=02:5a:4f:52:0" + unit + ":0" + number);
  }
  for (const std::string& change : changes) {
    // "SN=7" and "SN" both give the prefix "SN=". The old entry goes in either case, but only the
    // first form starts with the prefix and is added again. The equals sign keeps "MAC" from
    // removing "MAC0=...".
    const std::string prefix = change.substr(0, change.find('=')) + "=";
    std::erase_if(variables, [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (change.starts_with(prefix)) variables.push_back(change);
  }
  return variables;
}

}  // namespace

Rack::Rack(RackOptions options) : options_(std::move(options)), state_(options_.state) {
  CheckRecordedFrame(state_.root(), options_.frame);
  // The top controller's card is made for the frame: a folder made before the record has none.
  const bool new_rack = !std::filesystem::exists(state_.root() / CardImageName("top"));
  AddCommands();
  FitSharedParts(*this);
  AddController(Position::kTop);
  if (new_rack) RecordFrame(state_, options_.frame);
  if (options_.controllers > 1) AddController(Position::kBottom);
  FitFrame(*this);
  // Power comes last, so that no controller starts before its neighbour and the frame are in
  // place.
  for (const auto& controller : controllers_) controller->PowerOn();
}

Rack::~Rack() = default;

void Rack::AddController(Position position) {
  BootArguments boot{
      {"zor-fc"}, BootVariables(position, options_.environment), options_.time_base_start};
  boot.arguments.insert(boot.arguments.end(), options_.arguments.begin(), options_.arguments.end());
  // A replacement image is for the top controller only; the bottom one runs the host module
  // regardless.
  std::unique_ptr<FirmwareImage> image =
      position == Position::kTop && options_.top_image
          ? options_.top_image()
          : std::make_unique<ModuleImage>(ModuleImage::BesideExecutable());
  controllers_.push_back(
      std::make_unique<Controller>(scheduler_, state_, position, std::move(image), boot));
  FitChips(*this, *controllers_.back());
}

Controller& Rack::ChooseController(Arguments& arguments) const {
  // Index 0 is the top controller, which a rack always has. "bottom" gives 1, which is out of
  // range when there is a single controller.
  const size_t index = arguments.empty() ? 0 : arguments.Choice({"top", "bottom"});
  if (index >= controllers_.size()) throw Error("this rack has no bottom controller");
  return *controllers_[index];
}

void Rack::AddCommands() {
  // The handler asks for the list when it is called, so commands added after this one appear too.
  commands_.Add("help", "list the commands", [this](Arguments&) { return commands_.Help(); });
  commands_.Add("status", "show each controller's power, display, LEDs and alarm contact",
                [this](Arguments&) { return Status(); });
  commands_.Add("power on|off top|bottom", "switch a controller", [this](Arguments& arguments) {
    const bool on = arguments.Choice({"off", "on"}) == 1;
    Controller& controller = ChooseController(arguments);
    on ? controller.PowerOn() : controller.PowerOff();
    return "";
  });
}

std::string Rack::Status() const {
  std::string text;
  for (const auto& controller : controllers_) {
    std::vector<std::string> lines = {controller->powered() ? "power: on" : "power: off",
                                      "starts: " + std::to_string(controller->starts())};
    controller->devices().ForEach([&](const Device& device) { device.Describe(lines); });
    text += controller->name() + "\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
  }
  std::vector<std::string> lines;
  devices_.ForEach([&](const Device& device) { device.Describe(lines); });
  for (const std::string& line : lines) text += line + "\n";
  // Drops the last newline. The text cannot be empty here, as the top controller has written its
  // name.
  text.pop_back();
  return text;
}

}  // namespace zor::sim
