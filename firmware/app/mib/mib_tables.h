// The names and types of the product's variables. docs/ZOR-FC-MIB.txt tells managers the same, and
// a test holds the two against each other.
#pragma once

#include <cstddef>

#include "services/snmp/mib.h"

namespace zor {

inline constexpr MibOid kProductsOid(kEnterpriseOid, {50});
inline constexpr MibOid kControllerOid(kProductsOid, {58});

SnmpMib ProductMib();

size_t snmpMibGroupCount();
size_t snmpMibRowCount();

}  // namespace zor
