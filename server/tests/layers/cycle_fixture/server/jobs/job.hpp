#pragma once
// Steps into the behaviours, which lead back here through the items.
#include "events/offer.hpp"
#include "wire.hpp"
