/*
 * Keeps one record per device id in an array indexed by the id itself, so slot 0 stays unused.
 * Init has to come first, since it creates the mutex that Reset already takes. Reset drops
 * presence along with status and owner, so SetPresent must follow it before GetOwnerProtocol or
 * RequestReconfigure answers for an id again.
 */
#include "syscon/core/device_manager.h"

#include <utility>

#include "base/assert.h"

namespace zor {

void CDeviceManager::Init() {
  ZOR_ASSERT(!Initd);
  CPlatformServices::MutexCreate(&mutex_);
  Initd = true;
  Reset();
}

void CDeviceManager::Reset() {
  ZOR_ASSERT(Initd);
  const MutexLock lock(mutex_);
  devices_.fill({});
}

void CDeviceManager::SetPresent(int id) {
  if (IsValidId(id)) devices_[id].present = true;
}

bool CDeviceManager::IsPresent(int id) const { return IsValidId(id) && devices_[id].present; }

void CDeviceManager::SetDeviceStatus(int id, EDeviceStatus status, CProtocol* protocol) {
  ZOR_ASSERT(Initd);
  if (!IsValidId(id)) return;
  const MutexLock lock(mutex_);
  Device& device = devices_[id];
  // With A as owner, an offline report from B is ignored, but an online one makes B the owner, and
  // from then on A's offline report is ignored.
  if (device.owner == nullptr || device.owner == protocol || status == EDeviceStatus::kOnline) {
    device.status = status;
    device.owner = protocol;
  }
}

EDeviceStatus CDeviceManager::GetDeviceStatus(int id) const {
  return IsValidId(id) ? devices_[id].status : EDeviceStatus::kOffline;
}

CProtocol* CDeviceManager::GetOwnerProtocol(int id) {
  ZOR_ASSERT(Initd);
  const MutexLock lock(mutex_);
  return IsPresent(id) ? devices_[id].owner : nullptr;
}

bool CDeviceManager::RequestReconfigure(int id) {
  if (!Initd) return false;
  const MutexLock lock(mutex_);
  if (!IsPresent(id)) return false;
  devices_[id].reconfigure_required = true;
  return true;
}

bool CDeviceManager::GetDeviceReconfigureRequired(int id) {
  ZOR_ASSERT(Initd);
  const MutexLock lock(mutex_);
  return IsPresent(id) && std::exchange(devices_[id].reconfigure_required, false);
}

}  // namespace zor
