/*
 * Gives the NV store its static cache, and feeds the FPGA loader from a named stream through a
 * small adapter. A failed load is tried again with the same adapter; when the tries run out the
 * caller gets false and decides how to go on.
 */
#include "app/board_start.h"

#include <array>

#include "board/fpga/loader.h"
#include "kernel/console.h"
#include "services/stream.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr int kNvFlusherPriority = 26;
constexpr int kFpgaLoadTries = 3;

std::array<uint8_t, NV_BLOCK_SIZE> nv_cache;

class StreamSource final : public BitStreamSource {
 public:
  // Zero from stream_open means success, hence the comparison.
  bool Open(const char* name) override { return stream_open(stream_, name) == 0; }
  int Read(uint32_t offset, std::span<uint8_t> buffer) override {
    return stream_read(stream_, offset, buffer);
  }
  void Close() override { stream_close(stream_); }

 private:
  stream_t stream_{};
};

}  // namespace

void StartNvStore() { nv_init(kNvFlusherPriority, nv_cache, 0); }

bool StartFpga() {
  StreamSource source;
  for (int attempt = 1; attempt <= kFpgaLoadTries; ++attempt) {
    if (loadFpga("fpga", source) == kFpgaLoaded) {
      puts("FPGA load sucess");
      return true;
    }
    printf("FPGA load failure no. %d\n", attempt);
  }
  puts("Fatal Error, continuing in Slave mode");
  return false;
}

}  // namespace zor
