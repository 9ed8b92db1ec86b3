/*
 * Plans a crafting job: missing inputs are carried to the workshop one load at a time, and then
 * the pawn works there. The state is set before a task is returned and names the step that follows
 * it: pick up, carry, deliver, choose again, until the inputs suffice and the work starts. The
 * item being fetched is not stored in the job; later steps find it again with the same search.
 * What is still missing is likewise asked of the workshop each time. Failed starts and cut walks
 * read the state to tell where a walk was leading.
 */
#include "jobs/craft.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "jobs/site_work.hpp"
#include "jobs/tasks/craft_inputs.hpp"
#include "jobs/tasks/deliver.hpp"
#include "jobs/target_search.hpp"
#include "jobs/task_ops.hpp"
#include "jobs/pickup_coverage.hpp"
#include "jobs/walk_aim.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::craft {
namespace {

using world::GameWorld;

// An input still needed and the nearest item of it on the workshop's pickup tiles.
struct InputFound {
  std::string kind;
  world::NearestTarget item;
};

// The first input, in the recipe's order, that the workshop still needs and of which an item lies
// on its pickup tiles; the tiles are worked out once, and only when some input is still needed.
std::optional<InputFound> find_needed_input(GameWorld& world, Entity pawn, const world::Job& job,
                                            const world::job_data::CraftJob& craft,
                                            const std::vector<registry::ItemCount>& inputs) {
  std::optional<TileSet> tiles;
  for (const registry::ItemCount& input : inputs) {
    // An input with enough delivered is passed over, and so is one with no item on the tiles, so a
    // later input can be fetched while an earlier one is out of stock.
    if (!still_needs_kind(world, craft.workshop, craft.recipe_id, input.type)) continue;
    if (!tiles) tiles = jobs::craft_pickup_whitelist(world, craft.workshop);
    const std::string& kind = input.type;
    const auto of_kind = [&kind](const GameWorld& w, Entity, Entity candidate, std::string_view, const Position&) {
      const EntityType* type = w.ecs.get<EntityType>(candidate);
      return type != nullptr && *type == kind;
    };
    if (std::optional<world::NearestTarget> item =
            find_nearest_in_tileset(world, pawn, job.exclude, *tiles, CandidateSource::of_type(kind), of_kind)) {
      return InputFound{kind, std::move(*item)};
    }
  }
  return std::nullopt;
}

// The recipe's inputs, copied: the searches below raise events.
std::optional<std::vector<registry::ItemCount>> recipe_inputs(const GameWorld& world, std::string_view recipe_id) {
  const registry::RecipeDef* recipe = world.registry.find_recipe(recipe_id);
  // None stands for an unknown recipe only; a known recipe without inputs gives an empty list.
  if (recipe == nullptr) return std::nullopt;
  return recipe->inputs;
}

world::JobAction choose_input(GameWorld& world, Entity pawn, world::Job& job, const world::job_data::CraftJob& craft) {
  const std::optional<std::vector<registry::ItemCount>> inputs = recipe_inputs(world, craft.recipe_id);
  if (!inputs) return world::job_action::Finished{};
  // Holds at once for a recipe without inputs, which goes straight to the walk and the work.
  if (inputs_satisfied(world, craft.workshop, craft.recipe_id)) {
    if (!world.ecs.has<Position>(craft.workshop)) return world::job_action::Finished{};
    job.state = kWork;
    return site_work::walk_next_to(world, pawn, footprint_of(world, craft.workshop));
  }
  // An input carried already (its job ended after the pick-up) goes to the workshop first, rather
  // than staying in the pawn's hands for good.
  if (tasks::deliver::carried_item_for_site(world, pawn, craft.workshop) && world.ecs.has<Position>(craft.workshop)) {
    job.state = kDeliverAtWorkshop;
    return site_work::walk_next_to(world, pawn, footprint_of(world, craft.workshop));
  }
  const std::optional<InputFound> found = find_needed_input(world, pawn, job, craft, *inputs);
  if (!found) return world::job_action::Blocked{std::string(kMissingInputs), craft.workshop};
  // This state marks the walk as one to an input; on_start_failed and aim_cut_walk rely on it to
  // tell that walk from one to the workshop.
  job.state = kPickUpInput;
  return site_work::walk_to_item(world, pawn, found->item);
}

world::JobAction pick_up_input(GameWorld& world, Entity pawn, world::Job& job, const world::job_data::CraftJob& craft) {
  // An unknown recipe gives an empty list, in which the search finds nothing, so the job is
  // blocked for missing inputs.
  const std::vector<registry::ItemCount> inputs =
      recipe_inputs(world, craft.recipe_id).value_or(std::vector<registry::ItemCount>{});
  const std::optional<InputFound> found = find_needed_input(world, pawn, job, craft, inputs);
  if (!found) return world::job_action::Blocked{std::string(kMissingInputs), craft.workshop};
  // Found from where the walk ended: the item walked to, unless it has gone meanwhile and the
  // nearest one now lies elsewhere, which is walked to first.
  if (std::optional<world::JobAction> walk = site_work::walk_unless_beside(world, pawn, found->item)) {
    // The state is left at kPickUpInput, so this step runs again after the walk and looks for the
    // item once more.
    return std::move(*walk);
  }
  const std::uint32_t needed = tasks::needed_count(world, craft.recipe_id, found->kind);
  const std::uint32_t delivered = tasks::delivered_count(world, craft.workshop, found->kind);
  // The counts are unsigned, so the subtraction is guarded against wrapping. With 5 needed, 2
  // delivered and a stack of 10, 3 are taken; from a stack of 2 only 2 are, and the rest is left
  // to a later round.
  const std::uint32_t remaining = needed > delivered ? needed - delivered : 0;
  const std::uint32_t take = std::min(items::read_item_stack(world, found->item.entity).count, remaining);
  job.state = kCarryToWorkshop;
  const std::uint32_t ticks = skill_scaled_work_ticks(world, pawn, site_work::kPickUpWork, site_work::kCarrySkill);
  return world::job_action::Start{world::task::PickUp{found->item.entity, ticks, take}};
}

world::JobAction work(GameWorld& world, Entity pawn, world::Job& job, const world::job_data::CraftJob& craft) {
  // Stands only when the recipe is unknown; a known one replaces it with its own work in whole
  // ticks, before the pawn's skill is applied.
  double base = kDefaultCraftWork;
  if (const registry::RecipeDef* recipe = world.registry.find_recipe(craft.recipe_id)) {
    base = site_work::whole_ticks(recipe->work_required);
  }
  const std::uint32_t ticks = skill_scaled_work_ticks(world, pawn, base, kCraftSkill);
  // The fsm has no case for this state, so the step after the work takes the default and ends the
  // job.
  job.state = kDone;
  return world::job_action::Start{world::task::CraftWork{craft.workshop, ticks}};
}

}  // namespace

world::JobAction fsm(GameWorld& world, Entity pawn, world::Job& job) {
  const auto* data = std::get_if<world::job_data::CraftJob>(&job.data);
  if (data == nullptr) return world::job_action::Finished{};
  const world::job_data::CraftJob craft = *data;  // the job's data never changes here
  switch (job.state) {
    case kChooseInput:
      return choose_input(world, pawn, job, craft);
    case kPickUpInput:
      return pick_up_input(world, pawn, job, craft);
    case kCarryToWorkshop:
      // The workshop is checked again because it may have gone while the pawn was picking up.
      if (!world.ecs.has<Position>(craft.workshop)) return world::job_action::Finished{};
      job.state = kDeliverAtWorkshop;
      return site_work::walk_next_to(world, pawn, footprint_of(world, craft.workshop));
    case kDeliverAtWorkshop:
      job.state = kAfterDelivery;
      return world::job_action::Start{world::task::Deliver{
          craft.workshop, skill_scaled_work_ticks(world, pawn, site_work::kDeliverWork, site_work::kCarrySkill)}};
    case kAfterDelivery:
      // Set before choosing, because choose_input leaves the state alone when it answers Finished
      // or Blocked.
      job.state = kChooseInput;
      return choose_input(world, pawn, job, craft);
    case kWork:
      return work(world, pawn, job, craft);
    default:
      return world::job_action::Finished{};
  }
}

std::optional<world::JobAction> on_start_failed(GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task) {
  const auto* data = std::get_if<world::job_data::CraftJob>(&job.data);
  // None leaves the failure to the general rule, as for a job without craft data or one whose
  // workshop has left the world.
  if (data == nullptr || !world.ecs.contains(data->workshop)) return std::nullopt;
  const world::job_data::CraftJob craft = *data;
  if (std::optional<world::JobAction> away = site_work::work_begun_away(task, craft.workshop)) return away;
  if (std::optional<world::JobAction> walk =
          site_work::delivery_begun_away(world, pawn, job, task, craft.workshop, kDeliverAtWorkshop)) {
    return walk;
  }
  if (const std::optional<Entity> item = site_work::pick_up_refused(task)) {
    // The refused item is excluded before choosing again, since the search could otherwise return
    // the same item and have it refused once more. An answer from this call ends the handling
    // here, without a new choice.
    if (std::optional<world::JobAction> out = site_work::exclude_or_give_up(job, *item, craft.workshop)) return out;
    job.state = kChooseInput;
    return choose_input(world, pawn, job, craft);
  }
  if (!is_move(task)) return std::nullopt;
  // The walk to an input leaves the job at the pick-up step; every other walk leads to the workshop.
  // The item it led to (found again: nothing changed since) is left out and the input chosen again,
  // so the workshop is blocked only when no input item can be reached.
  if (job.state == kPickUpInput) {
    const std::optional<std::vector<registry::ItemCount>> inputs = recipe_inputs(world, craft.recipe_id);
    const std::optional<InputFound> found =
        inputs ? find_needed_input(world, pawn, job, craft, *inputs) : std::nullopt;
    if (!found) return world::job_action::Blocked{std::string(kMissingInputs), craft.workshop};
    if (std::optional<world::JobAction> out = site_work::exclude_or_give_up(job, found->item.entity, craft.workshop)) {
      return out;
    }
    job.state = kChooseInput;
    return choose_input(world, pawn, job, craft);
  }
  return world::job_action::Blocked{std::string(site_work::kSiteUnreachable), craft.workshop};
}

std::optional<world::task::MoveTo> aim_cut_walk(GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut) {
  const auto* craft = std::get_if<world::job_data::CraftJob>(&job.data);
  // Only a walk to an input needs a new search; the others go beside the job's target.
  if (job.state != kPickUpInput || craft == nullptr) return walk_beside_job_target(world, pawn, job, cut);
  const std::optional<std::vector<registry::ItemCount>> inputs = recipe_inputs(world, craft->recipe_id);
  // Searches from where the pawn stands now, so the new walk may lead to another item than the one
  // that was cut short.
  const std::optional<InputFound> found = inputs ? find_needed_input(world, pawn, job, *craft, *inputs) : std::nullopt;
  if (!found) return std::nullopt;
  return walk_beside(world, pawn, item_footprint(found->item));
}

bool still_needs_kind(const GameWorld& world, Entity workshop, std::string_view recipe_id, std::string_view kind) {
  const registry::RecipeDef* recipe = world.registry.find_recipe(recipe_id);
  if (recipe == nullptr) return false;
  // Reaching the needed count is enough: with 3 needed, 2 delivered still asks for more and 3 does
  // not.
  return tasks::delivered_count(world, workshop, kind) < tasks::needed_of(*recipe, kind);
}

bool inputs_satisfied(const GameWorld& world, Entity workshop, std::string_view recipe_id) {
  const registry::RecipeDef* recipe = world.registry.find_recipe(recipe_id);
  // An unknown recipe gives false here and in still_needs_kind alike, so a false from one must not
  // be read as a true from the other.
  if (recipe == nullptr) return false;
  for (const registry::ItemCount& input : recipe->inputs) {
    if (tasks::delivered_count(world, workshop, input.type) < tasks::needed_of(*recipe, input.type)) return false;
  }
  return true;
}

}  // namespace ormela::jobs::craft
