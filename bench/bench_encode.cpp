// Encoding speed of the per-tick broadcast: one StateUpdate of 1,000 full colonist-like entities.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "messages.hpp"

namespace ormela {
namespace {

constexpr int kEntities = 1000;
constexpr int kPathSteps = 24;
constexpr int kCarriedItems = 3;

// Everything is computed from i, so each run encodes the same bytes while the entities still
// differ from one another.
SerializedEntity colonist(int i) {
  SerializedEntity e;
  char id[40];
  // Gives the 36 characters of a UUID, which fit the buffer with their end mark; entity 1 ends in
  // 000000001eef, as 7919 is 0x1eef.
  std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i * 7919);
  e.id = id;
  // Rows of 18 on every second column, one entity to a cell: number 19 stands at x 14, y 16.
  e.position = Position{12 + 2 * (i % 18), 15 + i / 18, "map_player_one"};
  e.render = Render{10 + static_cast<std::uint32_t>(i % 5), 1 + static_cast<std::uint32_t>(i % 7),
                    1, 1, 3};
  e.name = Name{"Rowan Beaucart", "Rowan", "Beaucart"};
  e.pawn = Pawn{0.75, "Haul"};
  e.owner_id = "player_one";
  e.hunger = Hunger{23.5 + i % 10, 100.0};
  e.tiredness = Tiredness{41.25, 100.0};
  e.mood = Mood{62.0};
  e.inventory = Inventory{{}, 5};
  for (int k = 0; k < kCarriedItems; ++k) {
    // The first 24 characters run up to and including the last dash, so the item ids differ
    // between colonists too.
    const std::string item = std::string(id).substr(0, 24) + "item" + std::to_string(k);
    e.inventory->items.push_back(item);
    // The slots mirror the inventory's ids in the same order. Only the first has the optional
    // value, so both the present and the absent case are encoded.
    e.inventory_slots.push_back(InventorySlotSnapshot{item, EntityType("Log"), 7, 50,
                                                      k == 0 ? std::optional<std::uint64_t>(86400)
                                                             : std::nullopt});
  }
  e.entity_type = EntityType("Colonist");
  e.work_preferences = WorkPreferences{};
  e.skills = Skills{};
  for (const char* skill : {"Mining", "Construction", "Growing", "Crafting", "Melee"}) {
    e.skills->xp.insert_or_assign(WorkKindName(skill), 120 + static_cast<std::uint32_t>(i));
  }
  std::vector<I32Pair> steps;
  // Integer halving lowers y on every second step: (10, 20), (11, 20), (12, 19), up to (33, 9).
  for (int s = 0; s < kPathSteps; ++s) steps.emplace_back(10 + s, 20 - s / 2);
  e.move_path = MovePath::from_single_area("map_player_one", std::move(steps));
  e.vitality = Vitality{95.0, 100.0};
  e.combat_disposition = CombatDisposition::Brave;
  return e;
}

ServerMessage state_update() {
  server_msg::StateUpdate update;
  update.area_id = "map_player_one";
  for (int i = 0; i < kEntities; ++i) {
    SerializedEntity e = colonist(i);
    // Copied before the entity is moved into the delta, which needs the id a second time.
    std::string id = e.id;
    update.events.push_back(EntityDelta{std::move(id), DeltaFull{std::move(e)}});
  }
  return update;
}

void BM_EncodeStateUpdate(benchmark::State& state) {
  const ServerMessage msg = state_update();
  std::size_t bytes = 0;
  for (auto _ : state) {
    EncodeResult result = encode_server_message(msg);
    // std::get throws if encoding failed, so an error is never timed as a result. The message does
    // not change, so the last size holds for every iteration.
    bytes = std::get<EncodedMessage>(result).size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeStateUpdate)->Unit(benchmark::kMicrosecond);

void BM_CopyStateUpdate(benchmark::State& state) {
  const ServerMessage msg = state_update();
  for (auto _ : state) {
    // The copy dies at the end of each iteration, so freeing its strings and lists is part of the
    // time.
    ServerMessage copy = msg;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyStateUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela

BENCHMARK_MAIN();
