/*
 * Power and reset requests only stop the processor and set or cancel a timer; the restart itself
 * happens in Start, when the scheduler runs that timer. Start depends on its order: memory is
 * cleared first, so that whatever devices write there while resetting survives, and the firmware
 * runs last, on a board that is ready.
 */
#include "sim/board/controller.h"

#include "base/text.h"

namespace zor::sim {

Controller::Controller(Scheduler& scheduler, StateFolder& state, Position position,
                       std::unique_ptr<FirmwareImage> image, BootArguments boot)
    : scheduler_(scheduler),
      state_(state),
      position_(position),
      image_(std::move(image)),
      boot_(std::move(boot)),
      processor_(scheduler, bus_, ram_),
      start_(scheduler, [this] { Start(); }) {
  bus_.Map(0, kRamSize, ram_);
}

void Controller::PowerOn() {
  if (powered_) return;
  powered_ = true;
  Reset();
}

void Controller::PowerOff() {
  if (!powered_) return;
  powered_ = false;
  processor_.Stop();
  // Without this, a start still waiting from PowerOn or Reset would run the firmware on a card
  // that is off.
  start_.Cancel();
  devices_.ForEach([](Device& device) { device.PowerOff(); });
}

// The start is an event of its own because the old firmware's stack may still be in use here.
void Controller::Reset() {
  if (!powered_) return;
  processor_.Stop();
  start_.StartAfter(Time::zero());
}

void Controller::Start() {
  ++starts_;
  ram_.Clear();
  internal_.Clear();
  devices_.ForEach([](Device& device) { device.Reset(); });
  processor_.Start(image_->Load(), boot_);
}

std::string Controller::name() const { return position_ == Position::kTop ? "top" : "bottom"; }

std::string_view Controller::revision_name() const {
  constexpr std::string_view kPrefix = "BRDREV=";
  for (const std::string& variable : boot_.environment) {
    // The view points into boot_, so it holds only until the environment changes. Calling substr
    // on the string itself would return a view of a temporary.
    if (variable.starts_with(kPrefix)) return std::string_view(variable).substr(kPrefix.size());
  }
  return "1";
}

char Controller::revision() const {
  const std::string_view name = revision_name();
  // An empty "BRDREV=" gives '\0' and not the default '1'.
  return name.empty() ? '\0' : ToUpper(name.front());
}

std::span<uint8_t> Controller::Image(const std::string& file, size_t size,
                                     const std::function<void(std::span<uint8_t>)>& fill) {
  return state_.Image(name() + "/" + file, size, fill);
}

}  // namespace zor::sim
