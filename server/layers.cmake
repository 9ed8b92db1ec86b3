# The layers of the server, lowest first. Each layer is one library that may use only the layers
# below it (and the wire library under them all); folders of one layer may use each other. Every
# folder under src/ must be listed; "." is the top of src/ itself. A folder's sources are its own
# files, not those of its subfolders, so a subfolder may sit in another layer than its parent.
set(ORMELA_LAYERS support registry world rules frame)

# Helpers every layer uses: errors, logging, the random generator, ids, durations.
set(ORMELA_LAYER_support utils)
# The content registry: definition records and their readers.
set(ORMELA_LAYER_registry registry)
# The world core: the entity store and the records it holds, ids, maps, queries, spawning, events,
# path finding and the snapshot document.
set(ORMELA_LAYER_world world world/persistence)
# The game rules: behaviours, jobs, factions, items, orders, building, portals, colony set-up,
# client views and the tick's systems.
set(ORMELA_LAYER_rules events jobs jobs/tasks faction items orders building portals colony views systems)
# The frame: client commands, the network, start-up, metrics and the game loop.
set(ORMELA_LAYER_frame commands network startup metrics .)

# Layers whose code never sees the socket library, not even through a header of another layer:
# the world and its rules run the same whether or not a network is attached, and command
# handlers reach the connections only through the connection manager.
set(ORMELA_LIGHT_FOLDERS utils registry world events jobs jobs/tasks faction items orders building portals colony views
                         world/persistence systems commands)
set(ORMELA_HEAVY_INCLUDE_PATTERN "^boost/")
