#pragma once
// Umbrella header of the wire library: the data model, names and sprites and the server messages.
#include "components.hpp"
#include "debug_text.hpp"
#include "entity_type.hpp"
#include "messages.hpp"
#include "msgpack_writer.hpp"
#include "name_gen.hpp"
#include "ordered_map.hpp"
#include "serialized_entity.hpp"
#include "sprites.hpp"
