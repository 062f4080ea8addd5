// The two threads of a protocol object: "P:<name>" reads the wire, "U:<name>" turns router events
// into output. Both exist from start-up; each runs its body once for every Start, then parks.
#pragma once

#include "syscon/platform/platform_services.h"

namespace zor {

class CProtocolThread {
 public:
  CProtocolThread(const CProtocolThread&) = delete;
  CProtocolThread& operator=(const CProtocolThread&) = delete;

  // Runs both bodies. An earlier shutdown must be complete.
  void Start();
  // Asks both bodies to return.
  void Shutdown();
  // Waits until they have.
  void ShutdownComplete();
  // Whether they have.
  bool IsParked() const { return protocol_worker_.idle() && update_worker_.idle(); }

 protected:
  CProtocolThread() = default;
  ~CProtocolThread() = default;

  // Creates the threads, parked. Once.
  void InitResources(const char* prot_name, int protocol_stack_kb, int update_stack_kb);

  // False once the bodies are to return. They must look at it at least every few milliseconds,
  // or be woken by ProcessShutdown.
  bool IsRunning() const { return running_; }

  virtual void ProtocolThreadMain() = 0;
  virtual void UpdateThreadMain() = 0;
  // Called by Shutdown, on its thread, to end whatever the bodies may be waiting for.
  virtual void ProcessShutdown() = 0;

 private:
  class Worker {
   public:
    using Body = void (CProtocolThread::*)();

    void Create(CProtocolThread& owner, Body body, char prefix, const char* name, int stack_kb);
    void Run();
    bool idle() const { return idle_; }

   private:
    void Main();

    CProtocolThread* owner_ = nullptr;
    Body body_ = nullptr;
    bool idle_ = false;
    PlatformThreadType thread_;
    PlatformSemaphoreType wake_;
  };

  bool _Init = false;
  bool _Started = false;
  bool _Shutdown = false;
  bool _ShutdownComplete = true;
  bool running_ = false;
  Worker update_worker_;
  Worker protocol_worker_;
};

}  // namespace zor
