#pragma once
#include "items/stack.hpp"
