#pragma once
#include "jobs/tasks/step.hpp"
