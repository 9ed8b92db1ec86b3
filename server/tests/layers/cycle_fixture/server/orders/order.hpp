#pragma once
// Only goes down: no cycle of its own.
#include "jobs/job.hpp"
#include "items/stack.hpp"
