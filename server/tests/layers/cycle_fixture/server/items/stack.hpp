#pragma once
// The include that closes the cycle.
#include "jobs/job.hpp"
#include <vector>
