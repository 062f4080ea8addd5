#pragma once

namespace zor {

template <typename Signature>
class Hook;

// A call from a lower layer into a higher one. The lower layer declares the hook
// (`extern Hook<void(int)> on_thing;`) and calls it; the higher one sets it at start-up. Calling
// a hook that is not set does nothing and gives a value-initialised result.
template <typename Result, typename... Args>
class Hook<Result(Args...)> {
 public:
  using Function = Result (*)(Args...);

  void Set(Function function) { function_ = function; }
  explicit operator bool() const { return function_ != nullptr; }

  Result operator()(Args... args) const {
    const Function function = function_;  // Read once: another thread may clear it.
    return function != nullptr ? function(static_cast<Args&&>(args)...) : Result();
  }

 private:
  Function volatile function_ = nullptr;
};

}  // namespace zor
