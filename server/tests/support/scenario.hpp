#pragma once

// Scenarios for simulation tests: a small world built in a few lines (areas drawn as text, portal
// edges, entities of a test registry), the full tick pipeline run tick by tick as the game loop runs
// it, and for every tick the log lines it wrote and the `StateUpdate` each subscribed area got.
//
//   Scenario s;                                   // scenario_registry(), behaviours registered, seed 1
//   s.area("map_a", {"......",
//                    "..~~..",                    // '.' grass, '~' water, '#' a blocked cell
//                    "......"});
//   s.subscribe("map_a");                         // record the area's updates
//   const Entity pawn = s.spawn("Colonist", "map_a", 1, 1, "ana");   // owned by ana's faction
//   s.command([&](world::GameWorld& w) { ... });  // runs at the start of the next tick (the drain)
//   s.run(10);                                    // ten ticks of the whole pipeline
//   s.last().log, s.update(tick, "map_a"), s.lines_with("[jobs]") ...
//
// The scenario captures standard error while it lives: do not nest another capture inside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "../support/planner_world.hpp"
#include "../systems/recording_rooms.hpp"
#include "events/register.hpp"
#include "world/faction_ownership.hpp"
#include "systems/pipeline.hpp"
#include "utils/chacha_rng.hpp"
#include "world/game_world.hpp"
#include "world/spawn.hpp"

namespace ormela::testing {

using world::Entity;

// A definition with its display name, a sprite and a 1 by 1 render; tests add the sections they need.
inline registry::EntityDef scenario_def(std::string id) {
  registry::EntityDef def;
  def.display_name = id;
  def.id = std::move(id);
  def.sprite = {0, 0};
  def.render = {1, 1, 1};
  return def;
}

inline void add_def(registry::Registry& registry, registry::EntityDef def) {
  std::string id = def.id;
  registry.entities.insert_or_assign(std::move(id), std::move(def));
}

// An item that lies in stacks of up to `max` and that pawns haul.
inline registry::EntityDef haulable_item_def(std::string id, std::uint32_t max) {
  registry::EntityDef def = scenario_def(std::move(id));
  def.item_stack = registry::ItemStackDef{max};
  def.haulable = true;
  return def;
}

// `count` of the item `id`, as a requirement, an input or an output.
inline registry::ItemCount items(std::string id, std::uint32_t count) {
  return registry::ItemCount{std::move(id), count, std::nullopt};
}

// A site built of `needs` with `work` to do, blocking its cell once placed unless `blocking` is false.
inline registry::EntityDef buildable_def(std::string id, std::vector<registry::ItemCount> needs, double work,
                                         bool blocking = true) {
  registry::EntityDef def = scenario_def(std::move(id));
  def.blocking = blocking;
  def.buildable = registry::BuildableDef{std::move(needs), work, false, std::nullopt, std::nullopt, std::nullopt, false};
  return def;
}

// A site planted from `needs` with `work` to do; it does not block its cell.
inline registry::EntityDef plantable_def(std::string id, std::vector<registry::ItemCount> needs, double work) {
  registry::EntityDef def = scenario_def(std::move(id));
  def.plantable = registry::PlantableDef{std::move(needs), work, false};
  return def;
}

// A "Tree" that blocks its cell and is chopped with `work`.
inline registry::EntityDef tree_def(std::uint32_t work) {
  registry::EntityDef def = scenario_def("Tree");
  def.blocking = true;
  def.choppable = registry::ChoppableDef{work};
  return def;
}

// A workshop of its own type `id`, of `size` cells (none: one cell), blocking them or not.
inline registry::EntityDef workshop_def(std::string id, std::optional<U32Pair> size, bool blocking) {
  registry::EntityDef def = scenario_def(id);
  def.blocking = blocking;
  def.size = size;
  def.workshop = std::move(id);
  return def;
}

// A recipe offered by the workshop type `workshop`.
inline registry::RecipeDef recipe_def(std::string id, std::string name, std::vector<registry::ItemCount> inputs,
                                      std::vector<registry::ItemCount> outputs, double work, std::string workshop) {
  return registry::RecipeDef{std::move(id),      std::move(name), std::move(inputs), std::move(outputs),
                             work,               {std::move(workshop)}};
}

// The base content: "Colonist" (a pawn), "Rock" (blocks its cell) and "Log" (an item of stacks of 10).
inline registry::Registry scenario_registry() {
  registry::Registry registry;
  registry::EntityDef colonist = scenario_def("Colonist");
  colonist.is_pawn = true;
  add_def(registry, std::move(colonist));
  registry::EntityDef rock = scenario_def("Rock");
  rock.blocking = true;
  add_def(registry, std::move(rock));
  add_def(registry, haulable_item_def("Log", 10));
  return registry;
}

// The game's own content, as the server loads it from the data folder of the source tree.
inline registry::Registry bundled_registry() {
  registry::RegistryLoadResult loaded = registry::Registry::load(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  if (const auto* error = std::get_if<std::string>(&loaded)) ADD_FAILURE() << "bundled content: " << *error;
  return std::holds_alternative<registry::Registry>(loaded) ? std::get<registry::Registry>(std::move(loaded))
                                                            : registry::Registry{};
}

// What one tick left behind.
struct TickRecord {
  std::uint64_t tick = 0;
  std::vector<std::string> log;                                  // lines written, in order
  std::map<std::string, server_msg::StateUpdate> updates;        // by area, subscribed areas only
};

// The kinds of the deltas naming `id` in an update, in order: "Full", "Destroy" or "Position".
inline std::vector<std::string> delta_kinds(const server_msg::StateUpdate* update, std::string_view id) {
  std::vector<std::string> kinds;
  if (update == nullptr) return kinds;
  for (const EntityDelta& delta : update->events) {
    if (delta.id != id) continue;
    if (std::holds_alternative<DeltaFull>(delta.delta)) kinds.emplace_back("Full");
    if (std::holds_alternative<DeltaDestroy>(delta.delta)) kinds.emplace_back("Destroy");
    if (std::holds_alternative<DeltaPosition>(delta.delta)) kinds.emplace_back("Position");
  }
  return kinds;
}

// The full record of `id` in an update, if it holds one.
inline const SerializedEntity* full_record(const server_msg::StateUpdate* update, std::string_view id) {
  if (update == nullptr) return nullptr;
  for (const EntityDelta& delta : update->events) {
    if (delta.id != id) continue;
    if (const auto* full = std::get_if<DeltaFull>(&delta.delta)) return &full->entity;
  }
  return nullptr;
}

class Scenario {
 public:
  using Command = std::function<void(world::GameWorld&)>;
  using Registration = void (*)(world::Events&);

  // A world with `registry`, every behaviour registered (then `extra`, for handlers of the test's
  // own), and its generator seeded with `seed`.
  explicit Scenario(registry::Registry registry = scenario_registry(), std::uint64_t seed = 1,
                    Registration extra = nullptr)
      : world_(std::move(registry), behaviours(extra)) {
    std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> bytes{};
    for (std::size_t i = 0; i < sizeof seed; ++i) bytes[i] = static_cast<std::uint8_t>(seed >> (8 * i));
    world_.rng.generator = utils::ChaChaRng(bytes);
    next_tick_ = world_.tick;
    start_capture();
  }
  ~Scenario() { stop_capture(); }
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  world::GameWorld& world() { return world_; }

  // ---- Building ---------------------------------------------------------------------------------

  // A map drawn row by row (row 0 first): '.' grass, '~' water, '#' a blocked cell.
  Scenario& area(std::string_view id, const std::vector<std::string>& rows) {
    const auto height = static_cast<std::uint32_t>(rows.size());
    const auto width = static_cast<std::uint32_t>(rows.empty() ? 0 : rows.front().size());
    world_.cartographer.create_map(id, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width && x < rows[y].size(); ++x) {
        const char c = rows[y][x];
        const auto cx = static_cast<std::int32_t>(x);
        const auto cy = static_cast<std::int32_t>(y);
        if (c == '~') world_.cartographer.set_tile(id, cx, cy, TileKind::Water);
        if (c == '#') world_.cartographer.set_blocking(id, cx, cy, true);
      }
    }
    return *this;
  }
  // An all-grass map.
  Scenario& area(std::string_view id, std::uint32_t width, std::uint32_t height) {
    world_.cartographer.create_map(id, width, height);
    return *this;
  }
  // An undirected portal edge between two cells.
  Scenario& portal(std::string_view area_a, I32Pair a, std::string_view area_b, I32Pair b) {
    world_.cartographer.add_portal(std::string(area_a), a, std::string(area_b), b);
    return *this;
  }
  // The area's updates are recorded from now on (one subscriber).
  Scenario& subscribe(std::string_view area) {
    rooms_.sizes[std::string(area)] = 1;
    return *this;
  }

  // Spawns the definition at the cell, owned by `owner`'s faction when one is given.
  Entity spawn(std::string_view def, std::string_view area, std::int32_t x, std::int32_t y,
               std::optional<std::string_view> owner = std::nullopt) {
    world::SpawnContext ctx = world::SpawnContext::at(area, x, y);
    if (owner) ctx.faction = world::find_or_create_faction(world_, *owner, *owner);
    const std::optional<Entity> e = world_.spawn(def, std::move(ctx));
    EXPECT_TRUE(e.has_value()) << "no definition " << def;
    return e.value_or(Entity{});
  }
  std::string id(Entity e) const { return world_.get_string_id(e).value_or(""); }

  // ---- Running ----------------------------------------------------------------------------------

  // Runs at the start of the next tick, after the world's tick is set, as a client command would.
  Scenario& command(Command fn) {
    commands_.push_back(std::move(fn));
    return *this;
  }

  // Runs the pipeline `ticks` times, one tick after another, as the game loop does.
  void run(std::uint64_t ticks = 1) {
    for (std::uint64_t i = 0; i < ticks; ++i) run_one();
  }
  // Runs until `done()` holds after a tick, at most `max_ticks` ticks; answers whether it held.
  bool run_until(const std::function<bool()>& done, std::uint64_t max_ticks) {
    for (std::uint64_t i = 0; i < max_ticks; ++i) {
      run_one();
      if (done()) return true;
    }
    return false;
  }

  // The tick the next run() starts with.
  std::uint64_t next_tick() const { return next_tick_; }
  // Moves the clock: the next run() is tick `tick` (before anything has run, or to skip ahead).
  Scenario& start_at(std::uint64_t tick) {
    world_.tick = tick;
    next_tick_ = tick;
    return *this;
  }

  // ---- Reading ----------------------------------------------------------------------------------

  const std::vector<TickRecord>& history() const { return history_; }
  const TickRecord& last() const { return history_.back(); }
  const TickRecord* at(std::uint64_t tick) const {
    for (const TickRecord& r : history_) {
      if (r.tick == tick) return &r;
    }
    return nullptr;
  }
  // The update the area got in that tick, or null.
  const server_msg::StateUpdate* update(std::uint64_t tick, std::string_view area) const {
    const TickRecord* r = at(tick);
    if (r == nullptr) return nullptr;
    auto it = r->updates.find(std::string(area));
    return it == r->updates.end() ? nullptr : &it->second;
  }
  // Every log line of every tick run so far that contains `fragment`, in order.
  std::vector<std::string> lines_with(std::string_view fragment) const {
    std::vector<std::string> out;
    for (const TickRecord& r : history_) {
      for (const std::string& line : r.log) {
        if (line.find(fragment) != std::string::npos) out.push_back(line);
      }
    }
    return out;
  }

 private:
  static world::Events behaviours(Registration extra) {
    world::Events table = registered_behaviours();
    if (extra != nullptr) extra(table);
    return table;
  }

  void run_one() {
    const std::uint64_t tick = next_tick_++;
    world_.tick = tick;
    std::vector<Command> commands = std::exchange(commands_, {});
    for (Command& fn : commands) fn(world_);
    pipeline_.run(world_, rooms_, tick);

    TickRecord record;
    record.tick = tick;
    record.log = take_lines();
    for (auto& [area, message] : rooms_.to_rooms) {
      if (auto* update = std::get_if<server_msg::StateUpdate>(&message)) record.updates[area] = std::move(*update);
    }
    rooms_.to_rooms.clear();
    rooms_.to_all.clear();
    history_.push_back(std::move(record));
  }

  void start_capture() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("ormela_scenario_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".log");
    std::fflush(stderr);
    saved_fd_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  void stop_capture() {
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // The lines written since the last call.
  std::vector<std::string> take_lines() {
    std::fflush(stderr);
    std::ifstream in(path_);
    in.seekg(static_cast<std::streamoff>(read_), std::ios::beg);
    std::ostringstream fresh;
    fresh << in.rdbuf();
    const std::string text = fresh.str();
    read_ += text.size();
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);) lines.push_back(std::move(line));
    return lines;
  }

  world::GameWorld world_;
  systems::RecordingRooms rooms_;
  systems::Pipeline pipeline_;
  std::vector<Command> commands_;
  std::vector<TickRecord> history_;
  std::uint64_t next_tick_ = 0;
  std::filesystem::path path_;
  int saved_fd_ = -1;
  std::size_t read_ = 0;
};

// The names a scenario test uses most, for `using namespace testing::scenario_names;`.
namespace scenario_names {
using testing::add_def;
using testing::haulable_item_def;
using testing::Scenario;
using testing::scenario_def;
using testing::scenario_registry;
using world::Entity;
using world::GameWorld;
}  // namespace scenario_names

}  // namespace ormela::testing
