#pragma once
// Umbrella header of the wire library: the data model, names and sprites and the server messages.
#include "components.hpp"
#include "debug_text.hpp"
#include "entity_type.hpp"
#include "msgpack_writer.hpp"
#include "ordered_map.hpp"
