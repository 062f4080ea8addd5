// The pool of protocol objects. A protocol type is one array here and one row of the table:
//
//   std::array<CBrimalControlProtocol, 10> brimal_pool;
//   ProtocolClass{kBrimalProfile, PoolOf<brimal_pool>},
//
// The order of the rows is the order in which the threads are created.
#include <array>

#include "syscon/protocol_class.h"

namespace zor {
namespace {

constexpr std::array<ProtocolClass, 0> kProtocolTable = {};

}  // namespace

std::span<const ProtocolClass> ProtocolTable() { return kProtocolTable; }

}  // namespace zor
