// A protocol whose wire is a log, and the helpers that the system controller's tests share.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kernel/timer.h"
#include "syscon/core/mapped_protocol.h"

namespace zor::test {

// An object in zeroed memory, as the firmware's statics are.
template <typename T>
std::shared_ptr<T> MakeZeroed() {
  return {new (std::calloc(1, sizeof(T))) T, [](T* object) {
            object->~T();
            std::free(object);
          }};
}

// Logs each message as "kind dest<source/levels;", with the system's 0-based numbers.
class TestProtocol : public CMappedProtocol {
 public:
  explicit TestProtocol(EProtocolType type = EProtocolType::BRIMAL)
      : CMappedProtocol(type, "TEST", type != EProtocolType::BRIMAL) {}
  virtual ~TestProtocol() = default;

  void Bind(IStreamPortIO* port, CProtocolManager* manager) override {
    stream = port;
    Init(manager);
  }
  bool BindDevice(const TDeviceFileEntry* entry, int id) override {
    const std::string file = entry != nullptr ? entry->file_name.c_str() : "-";
    return Log("device " + std::to_string(id) + " " + file);
  }

  bool SendTake(TSrcDest source, TSrcDest dest, TLevel levels) override {
    return Log("take", source, dest, levels);
  }
  bool SendTally(TSrcDest source, TSrcDest dest, TLevel levels) override {
    return Log("tally", source, dest, levels);
  }
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override {
    return Log("reply", source, dest, levels);
  }
  bool SendLockTake(TSrcDest dest, TDestLock value) override {
    return Log((value == kDestLocked ? "lock " : "unlock ") + std::to_string(dest));
  }
  bool SendLockUpdate(TSrcDest dest, TDestLock value) override {
    return Log((value == kDestLocked ? "locked " : "free ") + std::to_string(dest));
  }
  bool SendSalvo(int salvo) override { return Log("salvo " + std::to_string(salvo)); }
  bool OutputDeviceStatus(int id, EDeviceStatus status) override {
    return Log((status == EDeviceStatus::kOnline ? "online " : "offline ") + std::to_string(id));
  }

  // Lets the update threads run, and takes what has been sent.
  std::string Sent() {
    kthread_sleep_ms(2);
    return std::exchange(log_, "");
  }

  IStreamPortIO* stream = nullptr;
  bool stalled = false;  // Holds the sender, as a peer that does not read would.
  int runs = 0;

 private:
  void ProtocolThreadMain() override {
    ++runs;
    while (IsRunning()) CPlatformServices::Sleep(10);
  }

  bool Log(const std::string& message) {
    while (stalled && IsRunning()) CPlatformServices::Sleep(1);
    log_ += message + ";";
    return true;
  }
  bool Log(const std::string& kind, TSrcDest source, TSrcDest dest, TLevel levels) {
    return Log(kind + " " + std::to_string(dest) + "<" + std::to_string(source) + "/" +
               std::to_string(levels));
  }

  std::string log_;
};

inline constexpr TLevel kV = 1;
inline constexpr TLevel kA = 2;
inline constexpr TLevel kB = 4;

}  // namespace zor::test
