// The card products that the router knows by board type, for cards that cannot describe themselves.
#pragma once

#include <cstdint>

#include "router/cards/dorn_object.h"

namespace zor {

struct Product {
  uint16_t board_type;
  CardCapability capability;
  const char* name;
};

// Returns null for an unknown board type.
const Product* FindProduct(uint16_t board_type);

}  // namespace zor
