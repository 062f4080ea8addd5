/*
 * Saves the writable static data of the firmware library once and copies it back on every call.
 * Building the Snapshot finds the library among the loaded objects and stores its pages; Restore
 * first clears the zero-filled part and then writes the stored pages over it. The first call
 * defines the state that all later ones bring back, so it must come before any firmware code has
 * changed its statics.
 */
#include "tests/support/linked_firmware.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "base/numbers.h"

namespace zor::test {
namespace {

constexpr std::string_view kLibrary = "/libzor-firmware.so";

// The sanitizer must not see these copies, which cross its guard zones between the statics.
[[gnu::no_sanitize_address]] void CopyWords(volatile uintptr_t* to, const uintptr_t* from,
                                            size_t count) {
  // The volatile target keeps the compiler from turning the loop into a memcpy call, which the
  // sanitizer would check.
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

[[gnu::no_sanitize_address]] bool IsZero(const uintptr_t* words, size_t count) {
  uintptr_t any = 0;
  for (size_t i = 0; i < count; ++i) any |= words[i];
  return any == 0;
}

// The library's writable pages. Most are untouched zeros, which are not stored.
class Snapshot {
 public:
  Snapshot() {
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* self) {
          // Returning 0 goes on to the next loaded object; 1 ends the search.
          if (!std::string_view(object->dlpi_name).ends_with(kLibrary)) return 0;
          static_cast<Snapshot*>(self)->Take(*object);
          return 1;
        },
        this);
  }

  void Restore() const {
    if (pages_.empty()) std::abort();
    // Dropped anonymous pages read as zeros again, which restores those that Take skipped. This
    // has to precede the copying, or it would wipe stored pages that lie in the same range.
    madvise(reinterpret_cast<void*>(zero_fill_), end_ - zero_fill_, MADV_DONTNEED);
    for (const Page& page : pages_) CopyWords(page.address, page.words.data(), page.words.size());
  }

 private:
  struct Page {
    uintptr_t* address;
    std::vector<uintptr_t> words;
  };

  void Take(const dl_phdr_info& object) {
    const auto page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = 0;
    for (const ElfW(Phdr) & segment : std::span(object.dlpi_phdr, object.dlpi_phnum)) {
      const uintptr_t address = object.dlpi_addr + segment.p_vaddr;
      // The loader makes this part read-only after relocation, so a write to it would fault. The
      // snapshot starts behind it.
      if (segment.p_type == PT_GNU_RELRO) start = std::max(start, address + segment.p_memsz);
      if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
      start = std::max(start, address);
      // With pages of 0x1000, file data up to 0x5234 and memory up to 0x8100 give 0x6000 and
      // 0x9000. The page at 0x5000 still holds file data, so it is copied and not dropped.
      zero_fill_ = RoundUp(address + segment.p_filesz, page_size);
      end_ = RoundUp(address + segment.p_memsz, page_size);
    }
    if (start == 0) return;  // nothing writable
    const size_t count = page_size / sizeof(uintptr_t);
    for (uintptr_t at = RoundDown(start, page_size); at < end_; at += page_size) {
      auto* const address = reinterpret_cast<uintptr_t*>(at);
      // Only pages in the zero-filled part may be skipped; below it a page of zeros is stored too,
      // since madvise does not cover it.
      if (at >= zero_fill_ && IsZero(address, count)) continue;
      Page& page = pages_.emplace_back(Page{address, std::vector<uintptr_t>(count)});
      CopyWords(page.words.data(), address, count);
    }
  }

  uintptr_t zero_fill_ = 0;
  uintptr_t end_ = 0;
  std::vector<Page> pages_;
};

}  // namespace

void ResetLinkedFirmware() {
  static const Snapshot snapshot;
  snapshot.Restore();
}

}  // namespace zor::test
