/*
 * Turns a loaded content registry into the Markdown tables of the gameplay guide. content_blocks
 * calls one table function per block; each picks registry entries, formats their fields into cell
 * texts and joins these with header and row. The tables by kind get their rows from defs_of, which
 * relies on kind_of to put each definition in a single kind, so they may read the optional part
 * that kind implies without a check. The helpers keep no state and pass around pointers into the
 * registry, which must stay unchanged during the call.
 */
#include "content_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>

#include "building/forestry.hpp"
#include "faction/crops.hpp"
#include "faction/directives.hpp"
#include "faction/sensors.hpp"
#include "items/item_stack.hpp"
#include "jobs/target_search.hpp"
#include "jobs/tasks/harvest.hpp"
#include "jobs/tasks/relax.hpp"
#include "systems/growth.hpp"
#include "world/game_time.hpp"

namespace ormela::gameplay_doc {
namespace {

using protocol_doc::GeneratedBlock;

constexpr double kPercent = 100.0;

// What a definition is, for the table that lists it. Each definition lands in exactly one table.
enum class Kind { Food, Plant, Resource, Building, Item, Other };

// The first match wins, so the order of the tests decides the table. An edible thing that can also
// be planted is Food, and a plantable tree that can be chopped is a Plant, not a Resource. The
// tables depend on this order: food_table reads edible, and the building tables read buildable,
// without testing them.
Kind kind_of(const registry::EntityDef& def) {
  if (def.edible) return Kind::Food;
  if (def.plantable || def.growable) return Kind::Plant;
  if (def.choppable || def.mineable) return Kind::Resource;
  if (def.buildable) return Kind::Building;
  if (def.haulable) return Kind::Item;
  return Kind::Other;
}

// A number as short as it reads: 25, 0.05, 1.5.
std::string number_text(double value) {
  // A default stream drops trailing zeros, which std::to_string would not: 1.5 stays 1.5 instead
  // of 1.500000. It keeps six significant digits, so a value of a million or more may switch to
  // exponent form.
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string code(std::string_view id) { return "`" + std::string(id) + "`"; }

std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + "×" + std::to_string(h); }

// "4 `Berry`, 1 `BerrySeed` (50%)"; "-" for an empty list.
std::string items_text(const std::vector<registry::ItemCount>& items) {
  if (items.empty()) return "-";
  std::string out;
  // Entries keep the order of the definition, and a type listed twice shows twice. The chance part
  // appears just for entries that have one.
  for (const registry::ItemCount& item : items) {
    if (!out.empty()) out += ", ";
    out += std::to_string(item.count) + " " + code(item.type);
    // Rounds instead of cutting off, because a fraction such as 0.29 is held slightly too low:
    // times 100 it comes to just under 29, which a plain cast would print as 28%.
    if (item.chance) out += " (" + std::to_string(std::lround(double{*item.chance} * kPercent)) + "%)";
  }
  return out;
}

std::string work_text(double work) { return number_text(work) + " ticks"; }

// The definitions the table lists, by id.
std::vector<const registry::EntityDef*> defs_of(const registry::Registry& registry, Kind kind) {
  // The pointers refer to the registry's own definitions, so they hold as long as the registry
  // lives and its entities are not changed.
  std::vector<const registry::EntityDef*> out;
  for (const auto& [id, def] : registry.entities) {
    if (kind_of(def) == kind) out.push_back(&def);
  }
  // Sorting by id makes the row order independent of how the entities container orders its
  // entries, so the same content gives the same text. Helpers that take the first match from this
  // list rely on it too.
  std::sort(out.begin(), out.end(),
            [](const registry::EntityDef* a, const registry::EntityDef* b) { return a->id < b->id; });
  return out;
}

// "a; b", or "-" for no notes.
std::string notes_text(const std::vector<std::string>& notes) {
  std::string out;
  // The separator goes in front of each note but the first, so none trails at the end.
  for (const std::string& note : notes) out += (out.empty() ? "" : "; ") + note;
  return out.empty() ? "-" : out;
}

std::string name_cell(const registry::EntityDef& def) { return code(def.id) + " " + def.display_name; }

// Cells are written as given and not counted, so a caller must pass as many as its header has
// titles.
std::string row(const std::vector<std::string>& cells) {
  std::string out = "|";
  for (const std::string& cell : cells) out += " " + cell + " |";
  return out + "\n";
}

std::string header(const std::vector<std::string>& titles) {
  // row already ends its line, so the added bar opens the separator line that Markdown needs under
  // the titles. Two titles A and B give "| A | B |", then "|---|---|".
  std::string out = row(titles) + "|";
  for (std::size_t i = 0; i < titles.size(); ++i) out += "---|";
  return out + "\n";
}

std::string food_table(const registry::Registry& registry) {
  std::string out = header({"Food", "Nutrition", "Spoils after", "Stack", "In store, joins a stack"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Food)) {
    // Food without perishable hours never spoils, and the same flag picks the merge rule below, so
    // the two cells cannot disagree.
    const bool perishable = def->edible->perishable_hours.has_value();
    const std::string spoils = perishable ? std::to_string(*def->edible->perishable_hours) + " h" : "never";
    // A definition without a stack entry is shown as a stack of one; items_table does the same.
    const std::string stack = def->item_stack ? std::to_string(def->item_stack->max) : "1";
    // Perishable stacks merge only when their spoil ticks lie close together.
    const std::string joins =
        perishable ? "of its kind spoiling within " + ticks_text(items::kPerishableMergeWindowTicks) + " of it"
                   : "of its kind";
    out += row({name_cell(*def), number_text(def->edible->nutrition), spoils, stack, joins});
  }
  return out;
}

// "ripe again after 400 ticks (2 h), back to stage 2 of 3" or "grows again from nothing".
std::string after_harvest_text(const registry::GrowableDef& growable) {
  const std::uint32_t stages = growable.stage_count();
  // The harvest task's own function works out the growth and stage left after a harvest, so the
  // guide follows the game rule instead of repeating it here.
  const jobs::tasks::harvest::GrowthAfterHarvest after =
      jobs::tasks::harvest::growth_after_harvest(growable.max, stages, growable.post_harvest_stage);
  // Regrowth starts from the growth that is left, not from zero, so a plant set back to a middle
  // stage shows a shorter time than its first ripening. Both texts below use it.
  const std::string again = ticks_text(ticks_to_grow(after.current, growable.max));
  if (!growable.post_harvest_stage) return "from nothing: ripe again after " + again;
  // Stages count from zero in the code and from one in the guide: stage 1 of 3 stages reads "stage
  // 2 of 3".
  return "back to stage " + std::to_string(after.stage + 1) + " of " + std::to_string(stages) +
         ": ripe again after " + again;
}

std::string plants_table(const registry::Registry& registry) {
  std::string out = header({"Plant", "Planted from", "Planting work", "Ripe after", "After a harvest", "Harvest gives",
                            "Harvest work", "Chop gives", "Chop work", "Notes"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Plant)) {
    // A Plant is plantable, growable or both, so neither part may be read without a test. The
    // other parts are optional as well, and a missing one gives a dash or "not plantable".
    const std::string planted = def->plantable ? items_text(def->plantable->requirements) : "not plantable";
    const std::string planting = def->plantable ? work_text(def->plantable->work_required) : "-";
    const std::string ripe = def->growable ? ticks_text(ticks_to_grow(0.0, def->growable->max)) : "-";
    // Needs both parts: without growth there is nothing to ripen again, and without a harvest
    // nothing sets the plant back.
    const std::string after = def->growable && def->harvestable ? after_harvest_text(*def->growable) : "-";
    const std::string harvest_work = def->harvestable ? work_text(def->harvestable->work_required) : "-";
    const std::string chop_work = def->choppable ? work_text(def->choppable->work_required) : "-";
    std::vector<std::string> notes;
    if (def->blocking) notes.emplace_back("blocks movement");
    if (def->leisure_item) notes.push_back("leisure, quality " + number_text(def->leisure_item->quality));
    if (def->plantable && def->plantable->drag_to_build) notes.emplace_back("drag to plant");
    const std::string harvest_gives = def->harvestable ? items_text(def->harvest_yields) : "-";
    const std::string chop_gives = def->choppable ? items_text(def->chop_yields) : "-";
    out += row({name_cell(*def), planted, planting, ripe, after, harvest_gives, harvest_work, chop_gives, chop_work,
                notes_text(notes)});
  }
  return out;
}

std::string resources_table(const registry::Registry& registry) {
  std::string out = header({"Resource", "Work", "Gives", "Notes"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Resource)) {
    const std::string notes = def->blocking ? "blocks movement" : "-";
    // These are two separate tests, not an else, so a definition that can be both chopped and
    // mined gets two rows, each with its own work and yields.
    if (def->choppable) {
      out += row({name_cell(*def), "chop, " + work_text(def->choppable->work_required), items_text(def->chop_yields),
                  notes});
    }
    if (def->mineable) {
      out += row({name_cell(*def), "mine, " + work_text(def->mineable->work_required), items_text(def->mine_yields),
                  notes});
    }
  }
  return out;
}

// Reads buildable without a test, so it may be called just for definitions that have one.
// buildings_table ensures this by passing definitions of kind Building.
std::string building_notes(const registry::EntityDef& def) {
  std::vector<std::string> notes;
  if (def.workshop) notes.push_back("workshop " + code(*def.workshop));
  if (def.sleepable) notes.push_back("bed");
  if (def.buildable->creates_interior) {
    // An interior without a stated size is shown as 0×0.
    const U32Pair inside = def.buildable->interior_size.value_or(U32Pair{0, 0});
    notes.push_back("has an interior of " + size_text(inside.first, inside.second));
  }
  if (def.buildable->portal_offset) notes.push_back("portal");
  if (def.movement_cost) notes.push_back("walking costs " + std::to_string(def.movement_cost->cost));
  if (def.blocking) notes.push_back("blocks movement");
  if (def.buildable->drag_to_build) notes.push_back("drag to build");
  return notes_text(notes);
}

// Unlike sure_count, this also matches entries that carry a chance, since any mention counts as a
// use of the item.
bool lists(const std::vector<registry::ItemCount>& items, std::string_view type) {
  return std::any_of(items.begin(), items.end(), [&](const registry::ItemCount& item) { return item.type == type; });
}

// The count of `type` that the items list gives for sure (chances left out).
std::uint32_t sure_count(const std::vector<registry::ItemCount>& items, std::string_view type) {
  // Repeated entries add up: 2 and 1 of a type, plus 3 more at 50%, give 3. A result of 0 means
  // the type is missing or comes just by chance.
  std::uint32_t count = 0;
  for (const registry::ItemCount& item : items) {
    if (item.type == type && !item.chance) count += item.count;
  }
  return count;
}

// The first recipe, in file order, that makes `type`.
const registry::RecipeDef* recipe_making(const registry::Registry& registry, std::string_view type) {
  for (const registry::RecipeDef& recipe : registry.recipes) {
    // Asking for a sure output skips recipes that make the type by chance alone. It also means the
    // recipe returned yields at least one per run, which crafted_buildings_table needs because it
    // divides by that count.
    if (sure_count(recipe.outputs, type) > 0) return &recipe;
  }
  return nullptr;
}

// The building, by id, that is a workshop of the type.
const registry::EntityDef* workshop_building(const registry::Registry& registry, std::string_view workshop) {
  // Searching the sorted list makes the lowest id win when several buildings serve the same
  // workshop type. A building without a workshop never matches, and the result has a buildable
  // part because of its kind.
  for (const registry::EntityDef* def : defs_of(registry, Kind::Building)) {
    if (def->workshop == workshop) return def;
  }
  return nullptr;
}

// Division rounded up, since part of a run cannot be done: 10 needed at 4 per run is 13 / 4 = 3
// runs, and 8 at 4 is 11 / 4 = 2. per_run must not be zero.
std::uint32_t whole_runs(std::uint32_t needed, std::uint32_t per_run) { return (needed + per_run - 1) / per_run; }

// Items by kind, in the order they were first added.
struct Tally {
  std::vector<std::pair<std::string, std::uint32_t>> items;
  void add(const std::string& type, std::uint32_t count) {
    // A linear search over a vector keeps the order of first adding, which is the order the table
    // shows. Adding 4 `Wood`, 2 `Stone` and 3 `Wood` leaves 7 `Wood`, then 2 `Stone`.
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == type; });
    if (it != items.end()) {
      it->second += count;
    } else {
      items.emplace_back(type, count);
    }
  }
};

// "16 `Stone` (8 × `Rocks`)": a gathered item with the natural resources that give it, as many of
// them as it takes.
std::string gathered_text(const registry::Registry& registry, const std::string& type, std::uint32_t count) {
  std::string out = std::to_string(count) + " " + code(type);
  std::uint32_t per_source = 0;
  std::vector<std::string> sources;
  for (const registry::EntityDef* def : defs_of(registry, Kind::Resource)) {
    // A resource that can be chopped counts with its chop yields alone, even if it can also be
    // mined.
    const std::uint32_t gives = sure_count(def->choppable ? def->chop_yields : def->mine_yields, type);
    // The first source by id sets the amount, and sources giving another amount are left out,
    // because one number must hold for each name joined by "or". With 16 needed and sources A, B
    // and C giving 2, 2 and 3, the text says 8 × A or B.
    if (gives == 0 || (per_source != 0 && gives != per_source)) continue;
    per_source = gives;
    sources.push_back(code(def->id));
  }
  // Without a known source per_source is still zero, so returning here also keeps whole_runs from
  // dividing by it.
  if (sources.empty()) return out;
  out += " (" + std::to_string(whole_runs(count, per_source)) + " × ";
  for (std::size_t i = 0; i < sources.size(); ++i) out += (i == 0 ? "" : " or ") + sources[i];
  return out + ")";
}

// Every building built from crafted items, with the crafting it takes, the workshops to build
// first and all that must be gathered for it.
std::string crafted_buildings_table(const registry::Registry& registry) {
  std::string out = header({"Building", "Materials", "Crafted first", "Workshop to build first", "Gathered in all"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Building)) {
    std::vector<std::string> crafting;
    std::vector<std::string> workshops;
    Tally gathered;
    for (const registry::ItemCount& need : def->buildable->requirements) {
      const registry::RecipeDef* recipe = recipe_making(registry, need.type);
      // A material that no recipe surely makes is taken as gathered from the world and goes into
      // the tally as it is.
      if (recipe == nullptr) {
        gathered.add(need.type, need.count);
        continue;
      }
      // Whole runs may make more than is needed, and the inputs are counted for the runs, not for
      // the need. For 10 planks from a recipe that turns 2 wood into 4 planks, this is 3 runs and
      // 6 wood.
      const std::uint32_t runs = whole_runs(need.count, sure_count(recipe->outputs, need.type));
      std::vector<registry::ItemCount> inputs;
      for (const registry::ItemCount& input : recipe->inputs) {
        inputs.push_back(registry::ItemCount{input.type, input.count * runs, std::nullopt});
        // Inputs go straight into the tally; no recipe is looked up for them, so the table follows
        // crafting one level deep.
        gathered.add(input.type, input.count * runs);
      }
      // The first listed workshop stands for the recipe, and "?" fills in when it lists none.
      const std::string shop = recipe->workshops.empty() ? std::string("?") : recipe->workshops.front();
      crafting.push_back(std::to_string(runs) + " × " + code(recipe->id) + " at a " + code(shop) + " (" +
                         items_text(inputs) + ")");
      const registry::EntityDef* building = workshop_building(registry, shop);
      // With no building for this workshop the crafting step stays in the row, but there is
      // nothing to build first and no material to add for it.
      if (building == nullptr) continue;
      workshops.push_back(code(building->id) + ": " + items_text(building->buildable->requirements));
      for (const registry::ItemCount& part : building->buildable->requirements) gathered.add(part.type, part.count);
    }
    // A building whose materials are all gathered needs no crafting and gets no row here;
    // buildings_table still lists it.
    if (crafting.empty()) continue;
    std::vector<std::string> all;
    for (const auto& [type, count] : gathered.items) all.push_back(gathered_text(registry, type, count));
    out += row({name_cell(*def), items_text(def->buildable->requirements), notes_text(crafting), notes_text(workshops),
                notes_text(all)});
  }
  return out;
}

std::string buildings_table(const registry::Registry& registry) {
  std::string out = header({"Building", "Size", "Materials", "Work", "Notes"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Building)) {
    // A definition without a size of its own takes the width and height it is drawn with.
    const U32Pair size = def->size.value_or(U32Pair{def->render.width, def->render.height});
    out += row({name_cell(*def), size_text(size.first, size.second), items_text(def->buildable->requirements),
                work_text(def->buildable->work_required), building_notes(*def)});
  }
  return out;
}


// What the item goes into: "plants `BerryBush`; builds `Bed`, `Cabin`; recipe `planks`", or "-".
std::string uses_text(const registry::Registry& registry, std::string_view type) {
  std::vector<std::string> plants;
  std::vector<std::string> buildings;
  // Goes over all entities whatever their kind, so a plant or building that another table lists
  // under a different kind still counts as a use.
  for (const auto& [id, def] : registry.entities) {
    if (def.plantable && lists(def.plantable->requirements, type)) plants.push_back(id);
    if (def.buildable && lists(def.buildable->requirements, type)) buildings.push_back(id);
  }
  std::vector<std::string> recipes;
  for (const registry::RecipeDef& recipe : registry.recipes) {
    if (lists(recipe.inputs, type)) recipes.push_back(recipe.id);
  }
  std::vector<std::string> uses;
  // Adds one group to the uses, or nothing when no id was found, so an item without uses ends up
  // as a dash. It takes the ids by value because it sorts them, and the callers are done with
  // their lists.
  const auto add = [&](std::string_view what, std::vector<std::string> ids) {
    if (ids.empty()) return;
    std::sort(ids.begin(), ids.end());
    std::string text(what);
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i == 0 ? " " : ", ") + code(ids[i]);
    uses.push_back(std::move(text));
  };
  add("plants", std::move(plants));
  add("builds", std::move(buildings));
  add("recipe", std::move(recipes));
  return notes_text(uses);
}

std::string items_table(const registry::Registry& registry) {
  std::string out = header({"Item", "Stack", "Used for"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Item)) {
    // Just things left over by the earlier tests of kind_of appear here: food that can be hauled,
    // for example, is in the food table.
    out += row({name_cell(*def), def->item_stack ? std::to_string(def->item_stack->max) : "1",
                uses_text(registry, def->id)});
  }
  return out;
}

std::string others_table(const registry::Registry& registry) {
  std::string out = header({"Entity", "What it is"});
  for (const registry::EntityDef* def : defs_of(registry, Kind::Other)) {
    std::string what;
    // The order sets what is told about an entity with several traits: a pawn is described as a
    // pawn even if it also blocks movement. Hostility and disposition are mentioned for pawns
    // alone.
    if (def->is_pawn) {
      what = def->hostile ? "hostile creature" : "pawn";
      if (def->disposition) what += ", " + *def->disposition;
    } else if (def->leisure_item) {
      what = "leisure, quality " + number_text(def->leisure_item->quality);
    } else if (def->blocking) {
      what = "blocks movement";
    } else {
      what = "-";
    }
    out += row({name_cell(*def), what});
  }
  return out;
}

// A number rounded to two decimals, as short as it reads: 0.52, -0.1, 0.6.
std::string score_text(double value) {
  constexpr double kHundredths = 100.0;
  const double rounded = std::round(value * kHundredths) / kHundredths;
  // Rounding a tiny negative value gives negative zero, which would print as "-0". It compares
  // equal to 0.0, so it is replaced here: -0.004 becomes "0", while -0.104 stays "-0.1".
  return number_text(rounded == 0.0 ? 0.0 : rounded);
}

// Every leisure spot, best quality first, with what a relaxation there gives and how a colonist
// scores it from a few distances (cells straight along a row or a column).
std::string leisure_table(const registry::Registry& registry) {
  constexpr std::int64_t kDistances[] = {0, 2, 4, 6, 8};
  std::vector<std::string> titles = {"Leisure spot", "Quality", "Relaxing gives"};
  // The titles and the score cells below loop over the same distances, which keeps the two in step
  // when a distance is added or removed.
  for (const std::int64_t d : kDistances) titles.push_back("Score " + std::to_string(d) + " cells away");
  std::string out = header(titles);
  std::vector<const registry::EntityDef*> spots;
  for (const auto& [id, def] : registry.entities) {
    // Spots are picked by their leisure part and not by kind, so a leisure plant or building is
    // listed here as well as in the table of its kind.
    if (def.leisure_item) spots.push_back(&def);
  }
  std::sort(spots.begin(), spots.end(), [](const registry::EntityDef* a, const registry::EntityDef* b) {
    // Equal qualities fall back to the id, so ties have a fixed order.
    if (a->leisure_item->quality != b->leisure_item->quality) return a->leisure_item->quality > b->leisure_item->quality;
    return a->id < b->id;
  });
  for (const registry::EntityDef* def : spots) {
    const double quality = def->leisure_item->quality;
    // A negative quality is raised to zero for the mood gain, while the quality cell and the
    // scores use it as it is.
    std::vector<std::string> cells = {name_cell(*def), number_text(quality),
                                      "+" + number_text(std::max(quality, 0.0) * jobs::tasks::relax::kMoodPerQuality) +
                                          " mood"};
    for (const std::int64_t d : kDistances) {
      // The score function takes the squared distance, so the column for 4 cells passes 16.
      cells.push_back(score_text(jobs::leisure_score(quality, static_cast<double>(d * d), 0)));
    }
    out += row(cells);
  }
  return out;
}

std::string recipes_table(const registry::Registry& registry) {
  std::string out = header({"Recipe", "Workshops", "Uses", "Makes", "Work"});
  // Recipes are not sorted: they stay in registry order, the same order in which recipe_making
  // looks for its first match.
  for (const registry::RecipeDef& recipe : registry.recipes) {
    std::string workshops;
    for (const std::string& w : recipe.workshops) workshops += (workshops.empty() ? "" : ", ") + code(w);
    out += row({code(recipe.id) + " " + recipe.name, workshops, items_text(recipe.inputs), items_text(recipe.outputs),
                work_text(recipe.work_required)});
  }
  return out;
}

std::string placement_text(const registry::DirectiveDef& d) {
  if (d.placement == faction::kPlacementMapWide) return "over the whole island";
  if (d.placement == faction::kPlacementInHarvestZone) return "in its Harvest zone";
  if (d.placement == faction::kPlacementInForestryZone) return "in its Forestry zone";
  // Also the answer for a placement that matches none of the names above.
  return "near the camp";
}

// Puts one directive into words by its kind. Values the directive leaves out come from the faction
// code's own defaults, so the guide shows what applies when a field is absent; a name without a
// default shows as "?".
std::string directive_text(const registry::DirectiveDef& d) {
  if (d.kind == faction::kEnsureZone) {
    const U32Pair size = d.size.value_or(U32Pair{faction::kDefaultZoneWidth, faction::kDefaultZoneHeight});
    // A map-wide zone covers the island, so a size would mean nothing and is left out.
    const std::string dims = d.placement == faction::kPlacementMapWide ? "" : " " + size_text(size.first, size.second);
    return "a " + d.zone_type.value_or("?") + " zone" + dims + " " + placement_text(d);
  }
  if (d.kind == faction::kEnsureCrop) {
    const U32Pair plot = d.plot_size.value_or(U32Pair{faction::kDefaultPlotWidth, faction::kDefaultPlotHeight});
    // Without a limit of its own, the crop directive shows the capacity worked out from the plot
    // size, even in a forestry zone, where the text does not mention the plot.
    const std::uint32_t most = d.max_plants.value_or(building::corridor_capacity(plot.first, plot.second));
    const std::string where = d.placement == faction::kPlacementInForestryZone
                                  ? placement_text(d)
                                  : "on a " + size_text(plot.first, plot.second) + " farm plot " + placement_text(d);
    return "up to " + std::to_string(most) + " " + code(d.plant.value_or("?")) + " " + where;
  }
  if (d.kind == faction::kEnsureDesignation) {
    const std::uint32_t cap = d.max_targets.value_or(faction::kDefaultMaxTargets);
    const std::string kind = d.designation.value_or("?");
    const std::string marks = cap == 1 ? "one " + kind + " target" : "up to " + std::to_string(cap) + " " + kind + " targets";
    return "designates " + marks + " a pass within " + std::to_string(d.radius.value_or(faction::kDefaultDesignationRadius)) +
           " cells of the camp";
  }
  if (d.kind == faction::kEnsureBuild) return "a " + code(d.building.value_or("?")) + " blueprint near the camp";
  if (d.kind == faction::kEnsureCraft) {
    return "queues " + code(d.recipe.value_or("?")) + " at its " +
           code(d.workshop.value_or(std::string(faction::kDefaultWorkshop)));
  }
  // An unknown kind is printed by its raw name, so a new directive kind still shows up in the
  // guide until it gets a text here.
  return d.kind;
}

std::string sensor_text(const registry::SensorDef& s) {
  if (s.kind == faction::kSensorStockpileCount) {
    // A stockpile sensor without an item counts as one for food, and naming the food filter
    // outright gives the same text.
    const std::string item = s.item.value_or(std::string(faction::kEdibleFilter));
    return std::to_string(s.target) + " " + (item == faction::kEdibleFilter ? "units of food" : code(item)) +
           " in its stockpiles";
  }
  if (s.kind == faction::kSensorBuiltCount) {
    return std::to_string(s.target) + " " + code(s.building.value_or("?")) + " built or blueprinted";
  }
  return s.kind;
}

std::string goals_table(const registry::Registry& registry) {
  std::string out = header({"Goal", "What the faction does", "Met when"});
  std::vector<const registry::GoalDef*> goals;
  for (const auto& [id, goal] : registry.faction_goals) goals.push_back(&goal);
  std::sort(goals.begin(), goals.end(),
            [](const registry::GoalDef* a, const registry::GoalDef* b) { return a->id < b->id; });
  for (const registry::GoalDef* goal : goals) {
    std::string does;
    std::string met;
    // Directives keep the order of the goal, and their sensors are gathered alongside, so one pass
    // fills both cells.
    for (const registry::DirectiveDef& d : goal->directives) {
      std::string step = directive_text(d);
      // The "until met" mark needs a sensor that can be met and a gate that is either absent or
      // set to that mode. Zone and build directives never get it, whatever their gate says.
      const bool gated = !d.sensors.empty() && (!d.gate || *d.gate == faction::kGateUntilSatisfied) &&
                         d.kind != faction::kEnsureZone && d.kind != faction::kEnsureBuild;
      if (gated) step += " (until met)";
      does += (does.empty() ? "" : "; ") + step;
      const std::string joiner = d.gate_mode == faction::kGateModeAny ? " or " : " and ";
      // Sensors of directives without the mark are listed too, so "Met when" covers the whole
      // goal.
      for (const registry::SensorDef& s : d.sensors) met += (met.empty() ? "" : joiner) + sensor_text(s);
    }
    out += row({code(goal->id), does, met.empty() ? "-" : met});
  }
  return out;
}

}  // namespace

std::uint64_t ticks_to_grow(double from, double max) {
  // Written as a negation so that a NaN also returns 0. Past this point the difference is
  // positive, which the cast to an unsigned number needs.
  if (!(from < max)) return 0;
  // Growth comes in whole runs, so a part of one costs a full period. If a run added 0.1, growing
  // from 0 to 0.25 would take 2.5 runs, rounded up to 3.
  const double runs = std::ceil((max - from) / systems::kGrowthPerRun);
  return static_cast<std::uint64_t>(runs) * systems::kGrowthPeriod;
}

std::string ticks_text(std::uint64_t ticks) {
  return std::to_string(ticks) + " ticks (" +
         number_text(static_cast<double>(ticks) / static_cast<double>(world::kTicksPerHour)) + " h)";
}

std::vector<GeneratedBlock> content_blocks(const registry::Registry& registry) {
  // Every block ends with an empty line, so a table in it ends before the end marker.
  const auto block = [](std::string name, std::string text) { return GeneratedBlock{std::move(name), text + "\n"}; };
  // The order of this list is the order of the returned blocks. Each one owns its text, so the
  // result does not depend on the registry afterwards.
  return {
      block("content-leisure", leisure_table(registry)),
      block("content-crafted-buildings", crafted_buildings_table(registry)),
      block("content-food", food_table(registry)),
      block("content-plants", plants_table(registry)),
      block("content-resources", resources_table(registry)),
      block("content-buildings", buildings_table(registry)),
      block("content-items", items_table(registry)),
      block("content-others", others_table(registry)),
      block("content-recipes", recipes_table(registry)),
      block("content-goals", goals_table(registry)),
  };
}

}  // namespace ormela::gameplay_doc
