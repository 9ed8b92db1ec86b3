// The content checks that run once on a freshly loaded registry: every id that a definition names
// exists and has the sections the name is used for, and every goal uses only known words.

#include <algorithm>
#include <array>

#include "components.hpp"
#include "registry/registry.hpp"

namespace ormela::registry {

namespace {

using Failure = std::optional<std::string>;

// by_kind handles the last of these words in its closing else, so a kind added here without a
// branch of its own there would be checked as ensure_craft.
constexpr std::array<std::string_view, 5> kDirectiveKinds = {"ensure_zone", "ensure_crop", "ensure_designation",
                                                             "ensure_build", "ensure_craft"};
constexpr std::array<std::string_view, 2> kGateModes = {"all", "any"};
constexpr std::array<std::string_view, 2> kGates = {"always", "until_satisfied"};
// Checked for a directive of any kind that gives a placement, even where by_kind does not ask for
// one.
constexpr std::array<std::string_view, 5> kPlacements = {"map_wide", "near_camp", "farm_plot", "in_harvest_zone",
                                                         "in_forestry_zone"};
// A subset of kPlacements, which directive() tests first: for ensure_crop, "near_camp" passes that
// test and is then refused by this one. A word added only here would already fail there as an
// unknown placement.
constexpr std::array<std::string_view, 3> kCropPlacements = {"farm_plot", "in_harvest_zone", "in_forestry_zone"};
// Designations a directive may place; harvesting and hauling are not placed by directives.
constexpr std::array<std::string_view, 2> kDirectiveDesignations = {"Chop", "Mine"};
constexpr std::string_view kSensorBuiltCount = "built_count";
constexpr std::string_view kSensorStockpileCount = "stockpile_count";
// A stockpile sensor without an item counts anything edible.
constexpr std::string_view kEdibleTag = "Edible";

// The match is exact and case-sensitive: "chop" is not "Chop".
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string in_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

// Each check returns the text of the first failure it meets, or nullopt when there is none, so
// callers chain them with `if (auto f = ...) return f;` and the order of the checks decides which
// message is seen. The checker keeps only a reference to the registry and must not outlive it.
class Checker {
 public:
  explicit Checker(const Registry& registry) : registry_(registry) {}

  bool known(std::string_view id) const { return registry_.get(id) != nullptr; }

  // Stops at the first unknown id; the counts are not looked at, and an empty list passes. With
  // prefix "entity 'oak'", what "chop_yield" and an item 'wod' the text is "entity 'oak':
  // chop_yield 'wod' is not a known entity".
  Failure unknown_item(std::string_view prefix, const std::vector<ItemCount>& items, std::string_view what) const {
    for (const ItemCount& item : items) {
      if (!known(item.type)) return std::string(prefix) + ": " + std::string(what) + " " + in_quotes(item.type) + " is not a known entity";
    }
    return std::nullopt;
  }

  // Sections that the definition leaves out are skipped. The clash of buildable and plantable is
  // tested before the requirements of either, so that message wins over an unknown requirement.
  Failure entity(const std::string& id, const EntityDef& def) const {
    const std::string prefix = "entity " + in_quotes(id);
    if (def.item_stack && def.item_stack->max == 0) return prefix + ": item_stack.max must be >= 1";
    if (def.buildable && def.plantable) return prefix + ": cannot have both buildable and plantable";
    if (def.buildable) {
      if (auto f = unknown_item(prefix, def.buildable->requirements, "buildable requirement")) return f;
      // A client's layout for a larger interior could not be sent: decoding keeps no more of one.
      if (const auto& size = def.buildable->interior_size;
          size && (size->first > kMaxInteriorSide || size->second > kMaxInteriorSide)) {
        return prefix + ": buildable.interior_size must be at most " + std::to_string(kMaxInteriorSide) +
               " cells a side";
      }
    }
    if (def.plantable) {
      if (auto f = unknown_item(prefix, def.plantable->requirements, "plantable requirement")) return f;
    }
    if (def.growable) {
      const std::uint32_t stages = def.growable->stage_count();
      // Tested apart from the stage below, which is optional: a growable without
      // post_harvest_stage would otherwise pass with no stages at all.
      if (stages == 0) return prefix + ": growable.growth_sprites must not be empty";
      // Stages count from zero: with 4 stages, 0 to 3 pass and 4 fails.
      if (def.growable->post_harvest_stage && *def.growable->post_harvest_stage >= stages) {
        return prefix + ": growable.post_harvest_stage (" + std::to_string(*def.growable->post_harvest_stage) +
               ") must be < stage_count (" + std::to_string(stages) + ")";
      }
    }
    // Here the item ids are checked before the section, while chop and mine yields have the
    // section checked first. An unknown item in harvest_yields without [harvestable] is therefore
    // reported as the unknown item.
    if (auto f = unknown_item(prefix, def.harvest_yields, "harvest_yield")) return f;
    if (!def.harvest_yields.empty() && !def.harvestable) {
      return prefix + ": harvest_yields require [harvestable] with work_required";
    }
    // Only yields without their section fail; a section with no yields passes.
    if (!def.chop_yields.empty() && !def.choppable) return prefix + ": chop_yields require [choppable] with work_required";
    if (!def.mine_yields.empty() && !def.mineable) return prefix + ": mine_yields require [mineable] with work_required";
    if (auto f = unknown_item(prefix, def.chop_yields, "chop_yield")) return f;
    if (auto f = unknown_item(prefix, def.mine_yields, "mine_yield")) return f;
    return std::nullopt;
  }

  // Inputs come before outputs, so an unknown input hides an unknown output.
  Failure recipe(const RecipeDef& def) const {
    const std::string prefix = "recipe " + in_quotes(def.id);
    if (auto f = unknown_item(prefix, def.inputs, "input")) return f;
    return unknown_item(prefix, def.outputs, "output");
  }

  // The kind decides which field is read: a stockpile_count sensor that also names a building does
  // not have that building checked, and a built_count sensor's item is likewise passed over.
  Failure sensor(const std::string& prefix, const SensorDef& s) const {
    if (s.kind == kSensorStockpileCount) {
      // The view points into the sensor or at the constant, both of which outlive this call, so no
      // string is copied.
      const std::string_view item = s.item ? std::string_view(*s.item) : kEdibleTag;
      // The tag is exempt from the entity lookup, so a sensor that leaves the item out passes.
      if (item != kEdibleTag && !known(item)) {
        return prefix + ": sensor item " + in_quotes(item) + " is neither the 'Edible' tag nor a known entity";
      }
      return std::nullopt;
    }
    if (s.kind == kSensorBuiltCount) {
      if (!s.building) return prefix + ": built_count requires building";
      return building(prefix, *s.building, "built_count");
    }
    return prefix + ": unknown sensor kind " + in_quotes(s.kind);
  }

  // A building named by a sensor or directive must exist and be buildable.
  Failure building(const std::string& prefix, const std::string& id, std::string_view what) const {
    // One lookup serves both tests, which keeps a misspelt id and an existing entity without a
    // buildable section apart in the message.
    const EntityDef* def = registry_.get(id);
    if (def == nullptr) return prefix + ": " + std::string(what) + " building " + in_quotes(id) + " is not a known entity";
    if (!def->buildable) return prefix + ": " + std::string(what) + " building " + in_quotes(id) + " is not buildable";
    return std::nullopt;
  }

  // The kind is tested first because by_kind relies on it being a known one. The word in `gate` is
  // tested last, so a missing field of the kind is reported before an unknown gate.
  Failure directive(const std::string& prefix, const DirectiveDef& d) const {
    if (!one_of(kDirectiveKinds, d.kind)) return prefix + ": unknown directive kind " + in_quotes(d.kind);
    // The rule runs one way: sensors without a gate are accepted.
    if (d.gate && d.sensors.empty()) return prefix + ": directive " + in_quotes(d.kind) + " has gate but no sensors";
    if (d.gate_mode && !one_of(kGateModes, *d.gate_mode)) return prefix + ": unknown gate_mode " + in_quotes(*d.gate_mode);
    for (const SensorDef& s : d.sensors) {
      if (auto f = sensor(prefix, s)) return f;
    }
    if (d.placement && !one_of(kPlacements, *d.placement)) return prefix + ": unknown placement " + in_quotes(*d.placement);
    if (auto f = by_kind(prefix, d)) return f;
    if (d.gate && !one_of(kGates, *d.gate)) return prefix + ": unknown gate " + in_quotes(*d.gate);
    return std::nullopt;
  }

  // Expects a kind that directive() has already accepted. Within each branch an optional field is
  // tested for presence before it is dereferenced, so the order of the lines matters.
  Failure by_kind(const std::string& prefix, const DirectiveDef& d) const {
    if (d.kind == "ensure_zone") {
      if (!d.zone_type) return prefix + ": ensure_zone requires zone_type";
      // Only whether the word converts matters here; the converted zone type is dropped.
      if (!zone_type_from_str(*d.zone_type)) return prefix + ": unknown zone_type " + in_quotes(*d.zone_type);
    } else if (d.kind == "ensure_crop") {
      if (!d.plant) return prefix + ": ensure_crop requires plant";
      const EntityDef* plant = registry_.get(*d.plant);
      if (plant == nullptr) return prefix + ": ensure_crop plant " + in_quotes(*d.plant) + " is not a known entity";
      if (!plant->plantable) return prefix + ": ensure_crop plant " + in_quotes(*d.plant) + " is not plantable";
      if (!d.placement) return prefix + ": ensure_crop requires placement";
      // The placement is already a known word at this point, so what fails here is "map_wide" or
      // "near_camp".
      if (!one_of(kCropPlacements, *d.placement)) {
        return prefix + ": ensure_crop placement " + in_quotes(*d.placement) +
               " must be farm_plot, in_harvest_zone, or in_forestry_zone";
      }
    } else if (d.kind == "ensure_designation") {
      if (!d.designation) return prefix + ": ensure_designation requires designation";
      if (!one_of(kDirectiveDesignations, *d.designation)) return prefix + ": unknown designation " + in_quotes(*d.designation);
      if (!d.radius) return prefix + ": ensure_designation requires radius";
    } else if (d.kind == "ensure_build") {
      if (!d.building) return prefix + ": ensure_build requires building";
      return building(prefix, *d.building, "ensure_build");
    } else {  // ensure_craft
      if (!d.recipe) return prefix + ": ensure_craft requires recipe";
      // Looked up first so that an unknown id gets its own message; the scan below would report it
      // as a recipe that does not list the workshop.
      if (registry_.find_recipe(*d.recipe) == nullptr) return prefix + ": ensure_craft recipe " + in_quotes(*d.recipe) + " is not known";
      if (!d.workshop) return prefix + ": ensure_craft requires workshop";
      // Any one of several recipes sharing the id may list the workshop.
      const bool listed = std::any_of(registry_.recipes.begin(), registry_.recipes.end(), [&](const RecipeDef& r) {
        // If two recipes share the id 'plank', one listing 'sawmill' and the other 'bench', a
        // directive naming either workshop passes. Checking only the recipe that find_recipe
        // returned could refuse one of them.
        return r.id == *d.recipe && std::find(r.workshops.begin(), r.workshops.end(), *d.workshop) != r.workshops.end();
      });
      if (!listed) {
        return prefix + ": recipe " + in_quotes(*d.recipe) + " does not list workshop " + in_quotes(*d.workshop);
      }
    }
    return std::nullopt;
  }

 private:
  const Registry& registry_;
};

}  // namespace

// Returns the first failure in the order entities, recipes, goals, or nullopt when the registry
// passes. One call reports one problem, so content with several needs a new run after each
// correction.
std::optional<std::string> Registry::validate() const {
  const Checker check(*this);
  for (const auto& [id, def] : entities) {
    if (auto f = check.entity(id, def)) return f;
  }
  for (const RecipeDef& recipe : recipes) {
    if (auto f = check.recipe(recipe)) return f;
  }
  return validate_faction_goals();
}

// Depends on no earlier check, since the checker looks everything up in the registry itself. The
// message names the goal but not the directive's position in its list.
std::optional<std::string> Registry::validate_faction_goals() const {
  const Checker check(*this);
  for (const auto& [id, goal] : faction_goals) {
    const std::string prefix = "faction goal " + in_quotes(id);
    for (const DirectiveDef& directive : goal.directives) {
      if (auto f = check.directive(prefix, directive)) return f;
    }
  }
  return std::nullopt;
}

}  // namespace ormela::registry
