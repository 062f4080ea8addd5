#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "base/bytes.h"
#include "base/pinned.h"

namespace zor::sim {

// The connector between a UART model and whatever is plugged into it. It has no timing of its own:
// the model takes input, and hands over output, at its line rate.
class SerialPort : Pinned {
 public:
  // ---- The far end ----
  void Send(ByteSpan bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (input_arrived_ && !bytes.empty()) input_arrived_();
  }
  // `listener` gets bytes once they have crossed the line. There can be several.
  void OnOutput(std::function<void(ByteSpan)> listener) {
    listeners_.push_back(std::move(listener));
  }
  // Bytes sent that the UART has not taken yet.
  size_t backlog() const { return input_.size(); }

  // ---- The UART ----
  void OnInput(std::function<void()> arrived) { input_arrived_ = std::move(arrived); }
  bool has_input() const { return !input_.empty(); }
  uint8_t TakeInput() {
    const uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
  }
  void DropInput() { input_.clear(); }
  void Transmit(ByteSpan bytes) const {
    for (const auto& listener : listeners_) listener(bytes);
  }

 private:
  std::deque<uint8_t> input_;
  std::function<void()> input_arrived_;
  std::vector<std::function<void(ByteSpan)>> listeners_;
};

}  // namespace zor::sim
