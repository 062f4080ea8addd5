#include "syscon/core/protocol_thread.h"

#include <cstddef>

#include "base/assert.h"
#include "base/fixed_string.h"

namespace zor {
namespace {

constexpr unsigned kBytesPerKb = 1024;
constexpr int kIdlePollMs = 1;

}  // namespace

void CProtocolThread::Worker::Create(CProtocolThread& owner, Body body, char prefix,
                                     const char* name, int stack_kb) {
  owner_ = &owner;
  body_ = body;
  CPlatformServices::SemaphoreCreate(&wake_, 0);
  const auto thread_name = Format<kThreadNameLength>("%c:%s", prefix, name);
  CPlatformServices::ThreadStart<&Worker::Main>(&thread_, this, thread_name.c_str(),
                                                stack_kb * kBytesPerKb);
}

void CProtocolThread::Worker::Run() {
  idle_ = false;
  CPlatformServices::SemaphorePost(&wake_);
}

void CProtocolThread::Worker::Main() {
  for (;;) {
    CPlatformServices::SemaphoreWait(&wake_);
    (owner_->*body_)();
    idle_ = true;
  }
}

void CProtocolThread::InitResources(const char* prot_name, int protocol_stack_kb,
                                    int update_stack_kb) {
  ZOR_ASSERT(!_Init);
  ZOR_ASSERT(prot_name != NULL);
  update_worker_.Create(*this, &CProtocolThread::UpdateThreadMain, 'U', prot_name, update_stack_kb);
  protocol_worker_.Create(*this, &CProtocolThread::ProtocolThreadMain, 'P', prot_name,
                          protocol_stack_kb);
  _Init = true;
}

void CProtocolThread::Start() {
  ZOR_ASSERT(_Init);
  ZOR_ASSERT(!_Started);
  ZOR_ASSERT(_ShutdownComplete);
  _Shutdown = false;
  _Started = true;
  running_ = true;
  protocol_worker_.Run();
  update_worker_.Run();
}

void CProtocolThread::Shutdown() {
  ZOR_ASSERT(_Init);
  ZOR_ASSERT(!_Shutdown);
  _ShutdownComplete = false;
  _Shutdown = true;
  running_ = false;
  ProcessShutdown();
}

void CProtocolThread::ShutdownComplete() {
  ZOR_ASSERT(_Init);
  ZOR_ASSERT(_Shutdown);
  ZOR_ASSERT(!_ShutdownComplete);
  while (!IsParked()) CPlatformServices::Sleep(kIdlePollMs);
  _Started = false;
  _ShutdownComplete = true;
}

}  // namespace zor
