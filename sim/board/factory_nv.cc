// The NV records of a new controller. A setting that is not listed starts at its default.

#include "sim/board/factory_flash.h"

namespace zor::sim {

std::vector<NvRecord> FactoryNvRecords([[maybe_unused]] Position position) {
  return {
      // {id, {bytes}},
  };
}

}  // namespace zor::sim
