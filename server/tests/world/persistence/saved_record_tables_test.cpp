/*
 * Checks the text form of saved entities, jobs and tasks: what is written, which other spellings
 * are read, and which are refused with what message and at what place. Most tests are tables of
 * cases run by one loop. A setter fills in a SavedEntity, a piece of JSON is wrapped into a whole
 * document, and the entity read from it is compared with the one that was filled in. The writing
 * tests go both ways, from record to text and back. Several expectations are built from the field
 * and kind tables themselves, so they follow when those tables grow.
 */
#include "world/persistence/saved_record_tables.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "snapshot_text.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::world::persistence {
namespace saved_record_tables_test {

// The saved forms of the live job data and tasks.
template <class T>
using Saved = world::SavedForm<T>;
namespace live_task = world::task;
namespace live_data = world::job_data;

using test::at_column;
using test::document_with;
using test::document_with_entity;
using test::entity_text;
using test::expect_refused_at_their_place;
using test::RefusedValue;
using test::kEntitiesPrefix;
using test::read_error;
using test::read_only_entity;

using Setter = std::function<void(SavedEntity&)>;

// "one of `A`, `B`, ...": how a refusal lists the names it expected.
template <class Names>
std::string one_of(const Names& names) {
  std::string out = "one of ";
  bool first = true;
  for (const std::string_view name : names) {
    if (!first) out += ", ";
    out += "`" + std::string(name) + "`";
    first = false;
  }
  return out;
}

// The task kinds and the job kinds by the names their records give, in their order: a kind added
// to either is expected with the others.
template <class... Kinds>
std::vector<std::string_view> variant_names(const std::variant<Kinds...>*) {
  // The pointer argument only carries the variant's type and is never followed, which is why a
  // null pointer will do. The pack expands in the order of the variant's alternatives, and each of
  // them must have a kName.
  return {Kinds::kName...};
}
// Takes the names from the table of job kinds, in the table's order, which is also the order a
// refusal is expected to list them in.
std::vector<std::string_view> job_kind_names() {
  std::vector<std::string_view> names;
  for (const world::JobKind& kind : world::kJobKinds) names.push_back(kind.name);
  return names;
}
const std::string kTaskNames = one_of(variant_names(static_cast<const world::Task*>(nullptr)));
const std::string kJobTypeNames = one_of(job_kind_names());
// Spelled out by hand, unlike the two lists above. When the names a refusal lists for job data
// change, this text has to be changed with them.
const std::string kJobDataNames =
    "one of `None`, `MoveCommand`, `TargetEntity`, `Construction`, `Planting`, `CraftJob`";

// Makes an entity with its id and whatever the setter adds. The default setter does nothing, so
// with_id("a") is a record with nothing but its id. The setter runs after the id is set.
SavedEntity with_id(const std::string& id, const Setter& set = [](SavedEntity&) {}) {
  SavedEntity e;
  e.id = id;
  set(e);
  return e;
}

// ---- The saved entity record ----------------------------------------------------------------------

TEST(SavedEntityTest, OnlyTheFieldsThatAreSetAreWrittenInTableOrder) {
  // Fields that are not set leave no trace in the text, not even a null.
  EXPECT_EQ(entity_text(with_id("a")), R"({"id":"a"})");
  // Blocking is set before the position here, yet the position is expected first in the text.
  EXPECT_EQ(entity_text(with_id("a", [](SavedEntity& e) {
              e.blocking = true;
              e.position = Position{1, 2, "m"};
            })),
            R"({"id":"a","position":{"x":1,"y":2,"area":"m"},"blocking":true})");
  // The table's order is the record's order, whatever order the fields were set in.
  const std::string every = entity_text(test::entity_with_every_field());
  // Where the previous key was found; each key must stand no earlier than the one before it in the
  // table. In {"id":"a","position":{...}} the id is found at 1 and the position at 10, so the
  // order holds.
  std::size_t last = 0;
  for (const auto& f : RecordTable<SavedEntity>::fields) {
    const std::size_t at = every.find("\"" + std::string(f.key) + "\":");
    // A key that is not found gives npos, the largest value there is, which would pass the order
    // check below. The test therefore has to stop here.
    ASSERT_NE(at, std::string::npos) << f.key;
    EXPECT_GE(at, last) << f.key;
    last = at;
  }
}

// The reader takes more than the writer produces: keys in any order, nulls for absent fields,
// unknown keys, and arrays that give the fields by place.
TEST(SavedEntityTest, AcceptedForms) {
  // Both long texts are built from the field table, so a new field joins them by itself. They
  // start with the id, which is why the loop skips that field.
  std::string all_null = R"({"id":"a")";
  std::string array_to_sleeping = R"(["a")";
  for (const auto& f : RecordTable<SavedEntity>::fields) {
    if (f.key == "id") continue;
    // Sleeping is left out of the object because its key marks the entity even when its value is
    // null, as the third case shows. With it, the entity read would no longer be a bare one.
    if (f.key != "sleeping") all_null += ",\"" + std::string(f.key) + "\":null";
    // The array gives a null to each field after the id, Sleeping among them, so the entity
    // expected from it is marked as sleeping.
    array_to_sleeping += ",null";
  }
  all_null += "}";
  array_to_sleeping += "]";
  struct Case {
    std::string text;
    SavedEntity expected;
  };
  // An array may stop early, the fields after its end counting as absent, so ["a"] is a whole
  // record. The array ending in true counts its places by hand: blocking is the seventh field, and
  // a field put in before it would move that place. The cooldown cases are the two ends of the u32
  // range.
  const Case cases[] = {
      {R"({"id":""})", with_id("")},
      {all_null, with_id("a")},
      {R"({"sleeping":null,"id":"a"})", with_id("a", [](SavedEntity& e) { e.sleeping = Sleeping{}; })},
      {R"({"id":"a","blocking":false,"hostile":true})", with_id("a", [](SavedEntity& e) {
         e.blocking = false;
         e.hostile = true;
       })},
      {R"({"id":"a","eat_need_cooldown":0})", with_id("a", [](SavedEntity& e) { e.eat_need_cooldown = 0; })},
      {R"({"id":"a","eat_need_cooldown":4294967295})",
       with_id("a", [](SavedEntity& e) { e.eat_need_cooldown = 4294967295u; })},
      {R"({"id":"a","Position":{"x":1},"extra":[1,{"b":null}],"entity_type":"Log","faction_member":"nobody"})",
       with_id("a", [](SavedEntity& e) {
         // Keys are matched with their case, so "Position" is an unknown key here. It is skipped
         // like "extra", and its missing y and area are no fault. The faction "nobody" is read as
         // plain text, without a look at whether it exists.
         e.entity_type = EntityType("Log");
         e.faction_member = "nobody";
       })},
      {R"(["a"])", with_id("a")},
      {R"(["a",null,null,null,null,null,true])", with_id("a", [](SavedEntity& e) { e.blocking = true; })},
      // An array that reaches the Sleeping place marks the entity, as the key does.
      {array_to_sleeping, with_id("a", [](SavedEntity& e) { e.sleeping = Sleeping{}; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_only_entity(document_with_entity(c.text)), c.expected) << c.text;
  }
  // Repeated ids and ids that name nothing are the load's concern, not the reader's.
  const SnapshotRead twice = read_snapshot(std::string(kEntitiesPrefix) + R"({"id":"a"},{"id":"a"}]})");
  // Stops the test before the snapshot is used if the text was refused.
  ASSERT_TRUE(twice.snapshot.has_value()) << twice.error;
  EXPECT_EQ(twice.snapshot->entities.size(), 2u);
}

// Each case gives the entity's text, the message, and the place of the fault as an anchor in that
// text plus a number of characters to move on from the anchor's start.
TEST(SavedEntityTest, RefusedForms) {
  std::string fifty_seven = R"(["a")";
  // The id and 55 nulls make 56 elements, one for each field. This bound and the 56 in the message
  // below are plain numbers, so a field added to the record has to be counted in both.
  for (int i = 1; i < 56; ++i) fifty_seven += ",null";
  // Kept without its closing bracket, so that one case can add a null too many and another a comma
  // with nothing after it.
  const std::string fifty_six = fifty_seven;
  fifty_seven += ",null]";
  struct Case {
    std::string entity;
    std::string anchor;
    int delta;
    std::string message;
  };
  // The id is the one field that may be neither absent nor null. A repeated key is refused even
  // when both values are null. Sleeping takes null and nothing else, so true is refused both under
  // its key and, as 1, at its place in an array.
  const Case cases[] = {
      {R"({"id":null})", "null", 0, "invalid type: null, expected a string"},
      {R"({"position":null})", "}", 0, "missing field `id`"},
      {R"({"id":"a","id":"b"})", "d\":\"b", 1, "duplicate field `id`"},
      {R"({"id":"a","mood":null,"mood":null})", "d\":null}", 1, "duplicate field `mood`"},
      {R"({"id":"a","blocking":1})", "1", 0, "invalid type: integer `1`, expected a boolean"},
      {R"({"id":"a","sleeping":true})", "true", 0, "invalid type: boolean `true`, expected unit struct Sleeping"},
      {R"({"id":"a","entity_type":5})", "5", 0, "invalid type: integer `5`, expected a string"},
      {R"({"id":"a","faction_member":false})", "false", 0, "invalid type: boolean `false`, expected a string"},
      {R"({"id":"a","eat_need_cooldown":-1})", "1}", 0, "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","eat_need_cooldown":4294967296})", "6}", 0, "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","eat_need_cooldown":1.5})", "1.5", 0, "invalid type: floating point `1.5`, expected u32"},
      {"[]", "]", 0, "invalid length 0, expected struct SavedEntity with 56 elements"},
      {fifty_seven, "null]", 0, "trailing characters"},
      {fifty_six + ",]", ",]", 1, "trailing comma"},
      {R"(["a",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,1])", "1]", 0,
       "invalid type: integer `1`, expected unit struct Sleeping"},
      {R"("a")", "\"a\"", 0, "invalid type: string \"a\", expected struct SavedEntity"},
  };
  for (const Case& c : cases) {
    // The last occurrence is taken, so a short anchor finds the later of two equal pieces. In
    // {"id":"a","id":"b"} the anchor d":"b starts at 12, and moving on by 1 gives 13, the closing
    // quote of the second key.
    const std::size_t at = c.entity.rfind(c.anchor);
    // A mistyped anchor would give npos, and the sum below would wrap round to a meaningless
    // place.
    ASSERT_NE(at, std::string::npos) << c.entity;
    // The entity stands behind the prefix in the document, so the prefix's length is added to its
    // own offset.
    const std::size_t offset = kEntitiesPrefix.size() + at + static_cast<std::size_t>(c.delta);
    EXPECT_EQ(read_error(document_with_entity(c.entity)), at_column(c.message, offset)) << c.entity;
  }
}

// ---- Saved jobs and tasks -------------------------------------------------------------------------

TEST(SavedJobTest, JobsAndTasksAreWrittenVariantByVariant) {
  struct Case {
    Setter set;
    std::string text;
  };
  // A variant without fields is written as its bare name, as "None" is. The others become an
  // object whose single key is the name. An empty target id is still written, as "".
  const Case cases[] = {
      {[](SavedEntity& e) { e.job = SavedJob{}; },
       R"("job":{"kind":"Wander","state":0,"data":"None","exclude":[]})"},
      {[](SavedEntity& e) {
         // The record keeps the excluded ids just as they are, the repeated one included.
         e.job = SavedJob{world::JobType::MoveCommand, 1, Saved<live_data::MoveCommand>{-3, 4, "map_a"}, {"x", "x"}};
       },
       R"("job":{"kind":"MoveCommand","state":1,"data":{"MoveCommand":{"x":-3,"y":4,"area_id":"map_a"}},)"
       R"("exclude":["x","x"]})"},
      {[](SavedEntity& e) { e.job = SavedJob{world::JobType::Haul, 2, Saved<live_data::TargetEntity>{""}, {}}; },
       R"("job":{"kind":"Haul","state":2,"data":{"TargetEntity":{"entity":""}},"exclude":[]})"},
      {[](SavedEntity& e) {
         // A needed material is written as a pair in an array, ["Log",2], and not as an object
         // with keys.
         e.job = SavedJob{world::JobType::Construct, 0, Saved<live_data::Construction>{"b", {{EntityType("Log"), 2}}},
                          {}};
       },
       R"("job":{"kind":"Construct","state":0,"data":{"Construction":{"entity":"b","needs":[["Log",2]]}},)"
       R"("exclude":[]})"},
      {[](SavedEntity& e) { e.job = SavedJob{world::JobType::Plant, 0, Saved<live_data::Planting>{"p", {}}, {}}; },
       R"("job":{"kind":"Plant","state":0,"data":{"Planting":{"entity":"p","needs":[]}},"exclude":[]})"},
      {[](SavedEntity& e) {
         // The record does not tie the data to the kind of job: a Flee job with craft data is
         // written and read like any other. The state is the largest u32.
         e.job = SavedJob{world::JobType::Flee, 4294967295u, Saved<live_data::CraftJob>{"w", "plank"}, {}};
       },
       R"("job":{"kind":"Flee","state":4294967295,"data":{"CraftJob":{"workshop":"w","recipe_id":"plank"}},)"
       R"("exclude":[]})"},
      {[](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::Wait>{40}, 12}; },
       R"("active_task":{"task":{"Wait":{"ticks":40}},"ticks":12})"},
  };
  for (const Case& c : cases) {
    const SavedEntity e = with_id("e", c.set);
    // The cases hold only the field under test; the id and the braces around it are added here.
    const std::string expected = R"({"id":"e",)" + c.text + "}";
    EXPECT_EQ(entity_text(e), expected);
    EXPECT_EQ(read_only_entity(document_with_entity(expected)), e) << c.text;
  }

  struct TaskCase {
    SavedTask task;
    std::string text;
  };
  // An unset max_take is written as null, while an unset field of an entity is left out
  // altogether. MoveToward names its coordinates goal_x and goal_y, where MoveTo has x and y.
  const TaskCase tasks[] = {
      {Saved<live_task::MoveTo>{-1, 2, "m"}, R"({"MoveTo":{"x":-1,"y":2,"area":"m"}})"},
      {Saved<live_task::MoveToward>{3, -4, "m"}, R"({"MoveToward":{"goal_x":3,"goal_y":-4,"area":"m"}})"},
      {Saved<live_task::Wait>{40}, R"({"Wait":{"ticks":40}})"},
      {Saved<live_task::PickUp>{"i", 20, std::nullopt}, R"({"PickUp":{"target":"i","work_ticks":20,"max_take":null}})"},
      {Saved<live_task::PickUp>{"i", 20, 3}, R"({"PickUp":{"target":"i","work_ticks":20,"max_take":3}})"},
      {Saved<live_task::Consume>{"f", 2}, R"({"Consume":{"target":"f","units":2}})"},
      {Saved<live_task::SleepAt>{"b", 1}, R"({"SleepAt":{"target":"b","ticks":1}})"},
      {Saved<live_task::Relax>{"b", 2}, R"({"Relax":{"target":"b","ticks":2}})"},
      {Saved<live_task::Harvest>{"b", 3}, R"({"Harvest":{"target":"b","ticks":3}})"},
      {Saved<live_task::Chop>{"b", 4}, R"({"Chop":{"target":"b","ticks":4}})"},
      {Saved<live_task::Mine>{"b", 5}, R"({"Mine":{"target":"b","ticks":5}})"},
      {Saved<live_task::Drop>{6}, R"({"Drop":{"work_ticks":6}})"},
      {Saved<live_task::Deliver>{"b", 7}, R"({"Deliver":{"target":"b","work_ticks":7}})"},
      {Saved<live_task::Build>{"b", 8}, R"({"Build":{"target":"b","ticks":8}})"},
      {Saved<live_task::Plant>{"b", 9}, R"({"Plant":{"target":"b","ticks":9}})"},
      {Saved<live_task::CraftWork>{"b", 10}, R"({"CraftWork":{"target":"b","ticks":10}})"},
      {Saved<live_task::Melee>{"b", 11}, R"({"Melee":{"target":"b","ticks":11}})"},
  };
  for (const TaskCase& c : tasks) {
    const SavedEntity e = with_id("e", [&](SavedEntity& s) { s.active_task = SavedActiveTask{c.task, 0}; });
    // Two counts of ticks can meet in one text, the task's own and that of the active task around
    // it. The Wait row becomes {"id":"e","active_task":{"task":{"Wait":{"ticks":40}},"ticks":0}}.
    const std::string expected = R"({"id":"e","active_task":{"task":)" + c.text + R"(,"ticks":0}})";
    EXPECT_EQ(entity_text(e), expected);
    EXPECT_EQ(read_only_entity(document_with_entity(expected)), e) << c.text;
  }
}

// Spellings the writer does not use, each with the record it has to be read as.
TEST(SavedJobTest, AcceptedForms) {
  struct Case {
    std::string key;
    std::string value;
    Setter expect;
  };
  // Some fields may be missing: max_take is then unset, units is 1, and exclude is empty. For
  // max_take, a null and an array that ends before it mean the same as a missing key. A name
  // without fields may also come as an object holding null, so {"Haul":null} is read as "Haul". A
  // null job or task counts as absent.
  const Case cases[] = {
      {"active_task", R"({"task":{"Wait":[40]},"ticks":1})",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::Wait>{40}, 1}; }},
      {"active_task", R"([{"PickUp":{"target":"i","work_ticks":2}},0])",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::PickUp>{"i", 2, std::nullopt}, 0}; }},
      {"active_task", R"([{"PickUp":["i",2]},0])",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::PickUp>{"i", 2, std::nullopt}, 0}; }},
      {"active_task", R"([{"PickUp":["i",2,null]},0])",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::PickUp>{"i", 2, std::nullopt}, 0}; }},
      {"active_task", R"([{"PickUp":{"max_take":3,"work_ticks":2,"target":"i"}},0])",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::PickUp>{"i", 2, 3}, 0}; }},
      {"active_task", R"([{"Consume":{"target":"f"}},0])",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::Consume>{"f", 1}, 0}; }},
      {"active_task", R"([{"Consume":["f"]},0])",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::Consume>{"f", 1}, 0}; }},
      {"active_task", R"({"ticks":3,"task":{"Melee":{"x":[],"target":"","ticks":1}},"other":1})",
       [](SavedEntity& e) { e.active_task = SavedActiveTask{Saved<live_task::Melee>{"", 1}, 3}; }},
      {"active_task", "null", [](SavedEntity&) {}},
      {"job", R"({"kind":{"Haul":null},"state":0,"data":{"None":null}})",
       [](SavedEntity& e) { e.job = SavedJob{world::JobType::Haul, 0, Saved<live_data::None>{}, {}}; }},
      {"job", R"(["Eat",3,"None"])", [](SavedEntity& e) { e.job = SavedJob{world::JobType::Eat, 3, {}, {}}; }},
      {"job", R"(["Eat",3,{"TargetEntity":["f"]},["a","a"]])",
       [](SavedEntity& e) {
         // Repeated excluded ids survive the reading too; dropping them is left to the conversion
         // into a live job.
         e.job = SavedJob{world::JobType::Eat, 3, Saved<live_data::TargetEntity>{"f"}, {"a", "a"}};
       }},
      {"job", R"({"data":{"MoveCommand":{"area_id":"m","y":-2,"x":1,"z":0}},"state":4294967295,"kind":"Wander"})",
       [](SavedEntity& e) {
         // The keys stand in reverse order, with the kind after the data, and the unknown "z" is
         // skipped.
         e.job = SavedJob{world::JobType::Wander, 4294967295u, Saved<live_data::MoveCommand>{1, -2, "m"}, {}};
       }},
      {"job", "null", [](SavedEntity&) {}},
  };
  for (const Case& c : cases) {
    // The cases name only the key and its value, so the expected entity carries the id "e" that
    // the wrapping document gives it.
    SavedEntity expected = with_id("e", c.expect);
    EXPECT_EQ(read_only_entity(document_with(c.key, c.value)), expected) << c.key << ": " << c.value;
  }
}

// A variant must be an object with exactly one key, or a bare name if it has no fields. A second
// key is refused at the comma before it, and a bare "Wait" is refused because that task has
// fields.
TEST(SavedJobTest, RefusedFormsAtTheirPlace) {
  // The lengths in the messages count all fields, those that may be missing included: ["Haul",0]
  // is refused as shorter than 4 elements, though three are enough. The exclude list may be
  // missing but not null. Names are matched with their case, so "haul" is unknown. Anchors are as
  // long as it takes to single out one place: d":"Haul","s fits only the second "kind", since the
  // first is followed by another "kind" and not by "state".
  const RefusedValue cases[] = {
      {"active_task", R"([{"Consume":[]},0])", "]", 0,
       "invalid length 0, expected struct variant SavedTask::Consume with 2 elements"},
      {"active_task", R"([{"Wait":[]},0])", "]", 0,
       "invalid length 0, expected struct variant SavedTask::Wait with 1 element"},
      {"active_task", R"([{"Wait":[40,1]},0])", "1]", 0, "trailing characters"},
      {"active_task", R"([{"MoveTo":{"x":1,"y":2}},0])", "}}", 0, "missing field `area`"},
      {"active_task", R"([{"Wait":{"ticks":1,"ticks":1}},0])", "s\":1}", 1, "duplicate field `ticks`"},
      {"active_task", R"([{"Consume":{"target":"a","units":1,"units":1}},0])", "s\":1}", 1,
       "duplicate field `units`"},
      {"active_task", R"(["Wait",0])", "\"W", 0, "invalid type: unit variant, expected struct variant"},
      {"active_task", R"(["Sleeping",0])", "g\"", 1, "unknown variant `Sleeping`, expected " + kTaskNames},
      {"active_task", R"([{"Sleeping":{}},0])", "g\"", 1, "unknown variant `Sleeping`, expected " + kTaskNames},
      {"active_task", R"([{"Wait":null},0])", "null", 0, "invalid type: null, expected struct variant SavedTask::Wait"},
      {"active_task", R"([{"Wait":[1]},-1])", "-1", 1, "invalid value: integer `-1`, expected u32"},
      {"active_task", R"([{"Wait":{"ticks":-1}},0])", "1}", 0, "invalid value: integer `-1`, expected u32"},
      {"active_task", R"([{1:{}},0])", "1", 0, "invalid type: integer `1`, expected variant identifier"},
      {"active_task", R"([5,0])", "5", 0, "expected value"},
      {"active_task", R"([null,0])", "null", 0, "expected value"},
      {"active_task", R"([{"Wait":[1],"Drop":[1]},0])", ",\"D", 0, "expected value"},
      {"active_task", R"({"task":{"Wait":[1]}})", "}}", 1, "missing field `ticks`"},
      {"active_task", R"([{"Wait":[1]}])", "}]", 1, "invalid length 1, expected struct SavedActiveTask with 2 elements"},
      {"active_task", R"("x")", "\"", 0, "invalid type: string \"x\", expected struct SavedActiveTask"},
      {"job", R"({"kind":"Wander","state":0,"data":{"None":0}})", "0}", 0, "invalid type: integer `0`, expected unit"},
      {"job", R"(["Wander",0,"TargetEntity"])", "\"T", 0, "invalid type: unit variant, expected struct variant"},
      {"job", R"(["Wander",0,"Nothing"])", "g\"", 1, "unknown variant `Nothing`, expected " + kJobDataNames},
      {"job", R"(["Wander",0,{"TargetEntity":{"entity":"a"},"x":1}])", ",\"x", 0, "expected value"},
      {"job", R"(["Wander",0,{"TargetEntity":{}}])", "}}", 0, "missing field `entity`"},
      {"job", R"(["Wander",0,{"CraftJob":["w"]}])", "]}", 0,
       "invalid length 1, expected struct variant SavedJobData::CraftJob with 2 elements"},
      {"job", R"(["haul",0,"None"])", "l\"", 1, "unknown variant `haul`, expected " + kJobTypeNames},
      {"job", R"([null,0,"None"])", "null", 0, "expected value"},
      {"job", R"({"kind":"Haul","state":0,"data":"None","exclude":null})", "null", 0,
       "invalid type: null, expected a sequence"},
      {"job", R"({"kind":"Haul","state":0,"data":"None","exclude":[1]})", "1", 0,
       "invalid type: integer `1`, expected a string"},
      {"job", R"({"state":0})", "}", 0, "missing field `kind`"},
      {"job", R"(["Haul",0])", "]", 0, "invalid length 2, expected struct SavedJob with 4 elements"},
      {"job", R"(["Haul",-1,"None"])", "1,", 0, "invalid value: integer `-1`, expected u32"},
      {"job", R"({"kind":"Haul","kind":"Haul","state":0,"data":"None"})", "d\":\"Haul\",\"s", 1,
       "duplicate field `kind`"},
      {"job", "5", "5", 0, "invalid type: integer `5`, expected struct SavedJob"},
  };
  expect_refused_at_their_place(cases);
}

}  // namespace saved_record_tables_test
}  // namespace ormela::world::persistence
