/*
 * Counts the top controller's pools on a thread of its own firmware and turns the counts into one
 * line of text.
 */
#include "tests/faults/levels.h"

#include "kernel/memory.h"
#include "kernel/thread.h"
#include "net/mbuf.h"
#include "net/socket/socket_record.h"
#include "router/ports/message_pool.h"

namespace zor::test {

std::optional<Levels> ReadLevels(KernelRig& rig) {
  Levels levels;
  const bool read = rig.TryRun([&] {
    // All the counts come from one run of the thread. The map sorts them by name, so Describe
    // lists "free bytes" first.
    levels = {{"free packet buffers", m_free_count()},
              {"free sockets", so_free_count()},
              {"message buffers in use", zor_m_in_use()},
              {"free bytes", pmem_available()},
              {"threads", kthread_all().GetCount()}};
  });
  // A thread that did not run gives no levels, not an empty map.
  return read ? std::optional(levels) : std::nullopt;
}

std::string Describe(const Levels& levels) {
  std::string text;
  for (const auto& [what, count] : levels) {
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
  }
  return text;
}

}  // namespace zor::test
