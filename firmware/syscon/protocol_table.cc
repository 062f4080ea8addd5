// The pool of protocol objects. A protocol type is one array here and one row of the table. The
// order of the rows is the order in which the threads are created.
#include <array>

#include "syscon/protocol_class.h"
#include "syscon/protocols/brimal_control_protocol.h"
#include "syscon/protocols/brimal_router_protocol.h"
#include "syscon/protocols/vorda_hosted.h"
#include "syscon/protocols/vorda_kpc.h"
#include "syscon/protocols/vorda_slave_sc.h"

namespace zor {
namespace {

std::array<CBrimalControlProtocol, 10> brimal_pool;
std::array<CVordaSlaveScProtocol, 4> vorda_slave_pool;
std::array<CVordaKpcRouterProtocol, 4> vorda_kpc_pool;
std::array<CBrimalRouterProtocol, 1> brimal_router_pool;

CPanelPool panel_pool;
std::array<CVordaHostedProtocol, 4> hosted_pool = {
    CVordaHostedProtocol(panel_pool), CVordaHostedProtocol(panel_pool),
    CVordaHostedProtocol(panel_pool), CVordaHostedProtocol(panel_pool)};

void InitPanelPool(CProtocolManager* protocols, const CDeviceFileTable* files) {
  panel_pool.Init(protocols, files);
}

constexpr std::array kProtocolTable = {
    ProtocolClass{kBrimalProfile, PoolOf<brimal_pool>},
    ProtocolClass{kVordaSlaveProfile, PoolOf<vorda_slave_pool>},
    ProtocolClass{kVordaHostedProfile, PoolOf<hosted_pool>, InitPanelPool},
    ProtocolClass{kVordaKpcProfile, PoolOf<vorda_kpc_pool>},
    ProtocolClass{kBrimalRouterProfile, PoolOf<brimal_router_pool>},
};

}  // namespace

std::span<const ProtocolClass> ProtocolTable() { return kProtocolTable; }

}  // namespace zor
