#pragma once
#include "world/state.hpp"
