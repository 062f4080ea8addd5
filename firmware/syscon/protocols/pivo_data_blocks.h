// The payloads of reliable Pivo messages. One block can be queued to many connections; it is free
// again when its sender has released it and the last of them has let go. Any thread may call it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "base/linked_list.h"
#include "syscon/platform/platform_services.h"

namespace zor {

class CDataLayerClient;

inline constexpr size_t TOTAL_DATA_BLOCKS = 2048;
inline constexpr size_t TOTAL_DATA_USERS = 10240;

class CDataBlock : public ListNode<> {
 public:
  static constexpr size_t kCapacity = 520;

  // As many bytes as were asked for.
  MutableByteSpan data() { return std::span(bytes_).first(length_); }

 private:
  friend class CDataBlockManager;

  struct User : ListNode<> {
    const CDataLayerClient* connection = nullptr;
  };

  bool held_ = false;  // By the sender, who may not have queued it everywhere yet.
  CLinkedList<User> users_;
  size_t length_ = 0;
  std::array<uint8_t, kCapacity> bytes_{};
};

class CDataBlockManager {
 public:
  // Later calls do nothing. The manager starts cancelled.
  void InitResources();
  // Takes every block back, and allows allocation. Nobody may be using one.
  void Enable();
  // Fails every allocation from now on, also those that are waiting.
  void Cancel();

  // Waits for a block, which the caller must release. Null when `length` is beyond a block's
  // capacity, the time is up or the manager is cancelled.
  CDataBlock* AllocBlock(size_t length, int timeout_ms = kScWaitForever);
  bool HasFreeBlock() const { return !cancelled_ && m_free.NotEmpty(); }
  // Ends the sender's hold. True when that freed the block.
  bool ReleaseIfUnclaimed(CDataBlock& block);

  // False when no user record is left, or when the connection is no user of the block.
  bool AddUser(CDataBlock& block, const CDataLayerClient* connection);
  bool RemoveUser(CDataBlock& block, const CDataLayerClient* connection);

 private:
  void Reset();
  bool FreeIfUnused(CDataBlock& block);

  bool initialised_ = false;
  bool cancelled_ = true;
  PlatformMutexType mutex_;
  PlatformSemaphoreType available_;
  CLinkedList<CDataBlock> m_free;
  CLinkedList<CDataBlock> m_used;
  CLinkedList<CDataBlock::User> m_freeUsers;
  std::array<CDataBlock, TOTAL_DATA_BLOCKS> blocks_;
  std::array<CDataBlock::User, TOTAL_DATA_USERS> users_;
};

}  // namespace zor
