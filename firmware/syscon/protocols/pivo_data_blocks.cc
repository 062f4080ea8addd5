#include "syscon/protocols/pivo_data_blocks.h"

#include <utility>

#include "base/assert.h"

namespace zor {

void CDataBlockManager::InitResources() {
  if (std::exchange(initialised_, true)) return;
  CPlatformServices::MutexCreate(&mutex_);
  CPlatformServices::SemaphoreCreate(&available_, TOTAL_DATA_BLOCKS);
  for (CDataBlock& block : blocks_) m_free.AddTail(&block);
  for (CDataBlock::User& user : users_) m_freeUsers.AddTail(&user);
}

void CDataBlockManager::Enable() {
  Reset();
  cancelled_ = false;
}

void CDataBlockManager::Cancel() {
  cancelled_ = true;
  CPlatformServices::SemaphorePost(&available_);
}

void CDataBlockManager::Reset() {
  const MutexLock lock(mutex_);
  CPlatformServices::SemaphoreCreate(&available_, static_cast<int>(m_free.GetCount()));
  for (CDataBlock& block : m_used) {
    while (block.users_.NotEmpty()) m_freeUsers.AddTail(block.users_.RemoveHead());
    block.held_ = false;
    FreeIfUnused(block);
  }
  ZOR_ASSERT(m_free.GetCount() == TOTAL_DATA_BLOCKS);
  ZOR_ASSERT(m_used.GetCount() == 0);
  ZOR_ASSERT(m_freeUsers.GetCount() == TOTAL_DATA_USERS);
}

CDataBlock* CDataBlockManager::AllocBlock(size_t length, int timeout_ms) {
  if (length > CDataBlock::kCapacity ||
      CPlatformServices::SemaphoreWaitEither(&available_, nullptr, timeout_ms) != 0) {
    return nullptr;
  }
  const MutexLock lock(mutex_);
  if (cancelled_) {
    CPlatformServices::SemaphorePost(&available_);  // Passes the news on to the next waiter.
    return nullptr;
  }
  CDataBlock* const block = m_free.RemoveHead();
  m_used.AddTail(block);
  block->held_ = true;
  block->length_ = length;
  return block;
}

bool CDataBlockManager::ReleaseIfUnclaimed(CDataBlock& block) {
  const MutexLock lock(mutex_);
  block.held_ = false;
  return FreeIfUnused(block);
}

bool CDataBlockManager::AddUser(CDataBlock& block, const CDataLayerClient* connection) {
  const MutexLock lock(mutex_);
  CDataBlock::User* const user = m_freeUsers.RemoveHead();
  if (user == nullptr) return false;
  user->connection = connection;
  return block.users_.AddTail(user);
}

bool CDataBlockManager::RemoveUser(CDataBlock& block, const CDataLayerClient* connection) {
  const MutexLock lock(mutex_);
  for (CDataBlock::User& user : block.users_) {
    if (user.connection != connection) continue;
    block.users_.Remove(&user);
    m_freeUsers.AddTail(&user);
    FreeIfUnused(block);
    return true;
  }
  return false;
}

bool CDataBlockManager::FreeIfUnused(CDataBlock& block) {
  if (block.held_ || block.users_.NotEmpty() || !m_used.Remove(&block)) return false;
  m_free.AddTail(&block);
  CPlatformServices::SemaphorePost(&available_);
  return true;
}

}  // namespace zor
