// Turns FrameConfig.zeld into the router's active configuration. On request its thread loads the
// file into the pending bank, waits for the controllers' agreement and asks the router to swap.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"
#include "router/config/config_rpc.h"
#include "router/config/config_server.h"
#include "router/config/frame_config_reader.h"

namespace zor {

class CZORRouter;

inline constexpr char kFrameConfigPath[] = "[cflash]/FrameConfig.zeld";

class CFrameConfigManager {
 public:
  // Opens the agreement's sockets and starts the thread "CFG_MANAGER". Call once.
  void Start(CZORRouter* target);
  // Waits until the manager runs and has tried to load the file, whatever came of it.
  void RequestLoad();

  // Clocks the agreement. Call on every sync pulse of the 50 Hz reference.
  void Tick();
  // The router calls this, under the configuration lock, when it has swapped its banks.
  void NotifyActivated();

  // Hold the manager in its present state. Tick waits meanwhile, in the interrupt thread: be brief.
  void Lock() { kthread_obtain_internal(mutex); }
  void Unlock() { kthread_release(mutex); }

 private:
  enum class State { kIdle, kLoading, kAgreeing, kActivating };

  [[noreturn]] void ThreadEntry();
  // Returns false if what the present state waits for came first.
  bool WaitForLoadRequest();
  void Enter(State next);
  void OnLoad();
  void OnActivate();
  void OnActivated();

  bool LoadPending();
  void PublishInfo();
  // Returns whether the pending bank may become active.
  bool EvaluateAgreement();
  void AskPeers();

  std::atomic<bool> started = false;
  CZORRouter* router = nullptr;
  CFrameConfigSemantics semantics;
  CZORConfigServer configServer;
  ConfigRpcClient clientB;

  // Guards the next four. Tick takes it in the interrupt thread, so it is never held across a load
  // or a wait for the configuration lock. Only the manager's thread changes the state.
  kthread_mutex_t mutex;
  std::atomic<State> state = State::kIdle;
  uint32_t misses = 0;     // Evaluations in a row that had no answer from any peer.
  uint32_t tickCount = 0;  // Pulses since the peers were last asked; 0 before the first time.
  uint32_t period = 0;     // The count at which the answers are evaluated.

  kthread_t thread{};
  sema_t loadRequest;
  sema_t loadDone;
  sema_t activationDone;
  sema_t canActivate;
};

CFrameConfigManager& GetConfigManager();

// Starts the one manager on the one router.
void StartConfigManager();

// Has the file loaded, and returns when that has been tried. A good file becomes active some 17
// seconds later. The caller must not hold the configuration lock.
void RequestConfigLoad();

}  // namespace zor
