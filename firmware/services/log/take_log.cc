#include "services/log/take_log.h"

#include "kernel/critical_section.h"

namespace zor {

void TakeLog::Clear() {
  CriticalSection masked;
  write_index_ = read_index_ = waiting_ = dropped_ = 0;
  recent_entry_ = false;
  buffers_[write_index_].clear();
}

size_t TakeLog::Append(std::string_view entry) {
  CriticalSection masked;
  if (entry.size() > kCapacity - buffers_[write_index_].size()) {
    if (waiting_ == kBuffers - 1 || entry.size() > kCapacity) {
      ++dropped_;
      return 0;
    }
    CloseCurrent();
  }
  buffers_[write_index_].Append(entry);
  recent_entry_ = true;
  return entry.size();
}

void TakeLog::CloseIfIdle() {
  CriticalSection masked;
  if (waiting_ > 0) return;
  if (!recent_entry_ && !buffers_[write_index_].empty()) CloseCurrent();
  recent_entry_ = false;
}

std::string_view TakeLog::Front() const {
  return waiting_ > 0 ? buffers_[read_index_].view() : std::string_view();
}

void TakeLog::Pop() {
  CriticalSection masked;
  read_index_ = (read_index_ + 1) % kBuffers;
  --waiting_;
}

void TakeLog::CloseCurrent() {
  write_index_ = (write_index_ + 1) % kBuffers;
  buffers_[write_index_].clear();
  ++waiting_;
}

}  // namespace zor
