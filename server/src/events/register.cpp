#include "events/register.hpp"

#include "events/blocking.hpp"
#include "events/damage.hpp"
#include "events/death.hpp"
#include "events/designation_offers.hpp"
#include "events/eyes.hpp"
#include "events/inventory.hpp"
#include "events/movement_cost.hpp"
#include "events/need_offers.hpp"
#include "events/needs.hpp"
#include "events/pawn.hpp"
#include "events/site_offers.hpp"
#include "events/skills.hpp"
#include "events/sleep_overlay.hpp"
#include "events/teleporter.hpp"
#include "events/threat.hpp"
#include "events/wander.hpp"

namespace ormela::events {

// Each module appends its handlers to the rows of their event kinds. Modules whose behaviours are
// not built yet keep their place in the order, marked "not built yet"; their registration goes
// exactly there, so the rows come out in the order dispatch relies on.
void register_behaviors(world::Events& events) {
  blocking::register_handlers(events);            // on_create, on_destroy: "Blocking"
  movement_cost::register_handlers(events);       // on_create, on_destroy: "MovementCost"
  teleporter::register_handlers(events);          // on_destroy: "Teleporter"
  pawn::register_handlers(events);                // on_create, consume_energy, recharge_energy: "Pawn"
  inventory::register_handlers(events);           // death: "Inventory"
  damage::register_handlers(events);              // damage: "CombatInterrupt", then "Vitality"
  death::register_handlers(events);               // death: "Job", then "Destroy"
  eyes::register_handlers(events);                // gather_sense_caps: "Eyes"
  threat::register_handlers(events);              // get_nearest_attackable_pawn: "Global"; get_job_offers:
                                                  //   "CombatDisposition", then "Hostile"
  needs::register_handlers(events);               // needs_tick: "Hunger", then "Tiredness", then "Mood"
  need_offers::register_handlers(events);         // get_job_offers: "Hunger", "Tiredness", then "Mood"
  designation_offers::register_handlers(events);  // get_job_offers: "Harvest", "Chop", "Mine", then "Haul"
  site_offers::register_handlers(events);         // get_job_offers: "Construction", "Planting", then "Craft"
  wander::register_handlers(events);              // get_job_offers: "Wander"
  sleep_overlay::register_handlers(events);       // active_task_started, active_task_ended: "Pawn"
  skills::register_handlers(events);              // get_skill_work_modifier, work_task_completed: "Skills"
}

}  // namespace ormela::events
