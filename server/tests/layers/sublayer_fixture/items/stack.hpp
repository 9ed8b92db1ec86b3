#pragma once
// Reaches up from the rules core to the orders above it.
#include "orders/order.hpp"
