# The layers of the server, lowest first. Each layer is one library that may use only the layers
# below it (and the wire library under them all). Every folder under src/ must be listed; "." is the
# top of src/ itself. A folder's sources are its own files, not those of its subfolders, so a
# subfolder may sit in another layer than its parent.
#
# A layer with sub-layers lists them lowest first in ORMELA_SUBLAYERS_<layer>; each sub-layer lists
# its folders in ORMELA_SUBLAYER_<layer>_<sub-layer>, and the layer's folders are those of its
# sub-layers. A folder may use the folders of its own sub-layer and of those below it, never one
# above; a layer without sub-layers is one sub-layer of its own.
set(ORMELA_LAYERS support registry world rules frame)

# Helpers every layer uses: errors, logging, the random generator, ids, durations.
set(ORMELA_LAYER_support utils)
# The content registry: definition records and their readers.
set(ORMELA_LAYER_registry registry)
# The world core: the entity store and the records it holds, ids, maps, queries, spawning, events,
# path finding and the snapshot document.
set(ORMELA_LAYER_world world world/persistence)

# The game rules, lowest first:
# - items and portals: item stacks and what finished work leaves behind, portal links;
# - tasks: the steps of a pawn's work, claims on its targets and the work a plant offers;
# - jobs: the jobs, their planning and the target searches;
# - behaviours: the event handlers, among them the job offers;
# - orders: the player's and the factions' orders on the world;
# - sites: construction, planting, forestry and founding a colony;
# - factions: the computer factions' planner and its directives;
# - views and systems: what clients see of an entity, and the tick's pipeline and broadcast.
set(ORMELA_SUBLAYERS_rules core tasks jobs behaviours orders sites factions systems)
set(ORMELA_SUBLAYER_rules_core items portals)
set(ORMELA_SUBLAYER_rules_tasks jobs/tasks)
set(ORMELA_SUBLAYER_rules_jobs jobs)
set(ORMELA_SUBLAYER_rules_behaviours events)
set(ORMELA_SUBLAYER_rules_orders orders)
set(ORMELA_SUBLAYER_rules_sites building colony)
set(ORMELA_SUBLAYER_rules_factions faction)
set(ORMELA_SUBLAYER_rules_systems views systems)

# The frame, lowest first: metrics and the network; the client commands; the game loop at the top
# of src/; start-up and the entry point.
set(ORMELA_SUBLAYERS_frame io commands loop startup)
set(ORMELA_SUBLAYER_frame_io metrics network)
set(ORMELA_SUBLAYER_frame_commands commands)
set(ORMELA_SUBLAYER_frame_loop .)
set(ORMELA_SUBLAYER_frame_startup startup)

foreach(layer IN LISTS ORMELA_LAYERS)
  foreach(sublayer IN LISTS ORMELA_SUBLAYERS_${layer})
    list(APPEND ORMELA_LAYER_${layer} ${ORMELA_SUBLAYER_${layer}_${sublayer}})
  endforeach()
endforeach()

# Layers whose code never sees the socket library, not even through a header of another layer:
# the world and its rules run the same whether or not a network is attached, and command
# handlers reach the connections only through the connection manager.
set(ORMELA_LIGHT_FOLDERS utils registry world events jobs jobs/tasks faction items orders building portals colony views
                         world/persistence systems commands)
set(ORMELA_HEAVY_INCLUDE_PATTERN "^boost/")
