#pragma once
// Uses the sub-layers below it: allowed.
#include "items/stack.hpp"
#include "jobs/job.hpp"
