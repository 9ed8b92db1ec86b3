/*
 * Resolves `extends` links between parsed entities, starting from maps built in code rather than
 * from files. `resolve_all_entities` turns a whole map into complete definitions, while
 * `resolve_entity` handles one id and shares two containers with its caller: `resolved`, which
 * collects finished entities and answers repeat requests, and `chain`, which must be empty again
 * after success. Cycles and absent parents end in a `LoadError` whose text names the path or the
 * id.
 */
#include "registry/inheritance.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace ormela::registry {
namespace inheritance_test {

ParsedEntity plain(const std::string& id, std::uint32_t sprite_x) {
  EntityDef def;
  def.id = id;
  def.display_name = id;
  def.sprite = {sprite_x, 0};
  return def;
}

ParsedEntity child(const std::string& id, const std::string& parent, EntityDefPatch patch = {}) {
  return EntityExtendsFile{id, parent, std::move(patch)};
}

std::string resolve_error(const StringMap<ParsedEntity>& parsed) {
  return test::load_error_of([&] { resolve_all_entities(parsed); });
}

TEST(Inheritance, ChainsMergeThroughEveryLevel) {
  EntityDefPatch b_patch;
  b_patch.display_name = "B";
  b_patch.haulable = true;
  EntityDefPatch c_patch;
  c_patch.sprite = SpriteRef{9, 9};
  StringMap<ParsedEntity> parsed;
  // Children go in before their parents, so the result must not rely on a parent having been added
  // first.
  parsed.emplace("C", child("C", "B", c_patch));
  parsed.emplace("B", child("B", "A", b_patch));
  parsed.emplace("A", plain("A", 1));
  const StringMap<EntityDef> resolved = resolve_all_entities(parsed);
  ASSERT_EQ(resolved.size(), 3u);
  EXPECT_EQ(resolved.at("A").display_name, "A");
  EXPECT_EQ(resolved.at("B").display_name, "B");
  EXPECT_TRUE(resolved.at("B").haulable);
  EXPECT_EQ(resolved.at("B").sprite, (SpriteRef{1, 0}));
  EXPECT_EQ(resolved.at("C").id, "C");
  // C's patch sets nothing but a sprite, so this name comes from B's patch and not from A.
  EXPECT_EQ(resolved.at("C").display_name, "B");
  EXPECT_TRUE(resolved.at("C").haulable);
  EXPECT_EQ(resolved.at("C").sprite, (SpriteRef{9, 9}));
}

TEST(Inheritance, ResolveEntityRecordsParentsAndEmptiesTheChain) {
  StringMap<ParsedEntity> parsed;
  parsed.emplace("A", plain("A", 1));
  parsed.emplace("B", child("B", "A"));
  StringMap<EntityDef> resolved;
  std::vector<std::string> chain;
  const EntityDef b = resolve_entity("B", parsed, resolved, chain);
  EXPECT_EQ(b.id, "B");
  EXPECT_TRUE(chain.empty());
  // Asking for B also stores its parent A, hence two entries.
  EXPECT_EQ(resolved.size(), 2u);
  // A second call is answered from `resolved`.
  EXPECT_EQ(resolve_entity("B", parsed, resolved, chain), b);
}

TEST(Inheritance, CyclesAndMissingParents) {
  {
    StringMap<ParsedEntity> parsed;
    parsed.emplace("A", child("A", "B"));
    parsed.emplace("B", child("B", "A"));
    const std::string error = resolve_error(parsed);
    // The loop can be entered at either entity, so both wordings are accepted.
    EXPECT_TRUE(error == "entity extends cycle: A -> B -> A" || error == "entity extends cycle: B -> A -> B") << error;
  }
  {
    // Starting from D, the whole path is shown.
    StringMap<ParsedEntity> parsed;
    parsed.emplace("D", child("D", "A"));
    parsed.emplace("A", child("A", "B"));
    parsed.emplace("B", child("B", "A"));
    StringMap<EntityDef> resolved;
    std::vector<std::string> chain;
    // D is not part of the loop but stays in the path, and the repeated A at the end shows where
    // the loop closes.
    EXPECT_EQ(test::load_error_of([&] { resolve_entity("D", parsed, resolved, chain); }),
              "entity extends cycle: D -> A -> B -> A");
  }
  {
    StringMap<ParsedEntity> parsed;
    parsed.emplace("A", child("A", "X"));
    // The message names the absent parent X, not the child that asked for it.
    EXPECT_EQ(resolve_error(parsed), "unknown entity id 'X' (missing entity file or broken extends chain)");
  }
}

TEST(Inheritance, VeryLongChainsResolveWithoutDeepRecursion) {
  // Long enough that recursing once per level could exhaust the stack. With E0 as root the map
  // holds 20001 entities, and the sprite {7, 0} has to pass through 20000 empty patches to reach
  // the last one.
  constexpr int kDepth = 20000;
  StringMap<ParsedEntity> parsed;
  parsed.emplace("E0", plain("E0", 7));
  for (int i = 1; i <= kDepth; ++i) {
    parsed.emplace("E" + std::to_string(i), child("E" + std::to_string(i), "E" + std::to_string(i - 1)));
  }
  StringMap<EntityDef> resolved;
  std::vector<std::string> chain;
  const EntityDef last = resolve_entity("E" + std::to_string(kDepth), parsed, resolved, chain);
  EXPECT_EQ(last.sprite, (SpriteRef{7, 0}));
  EXPECT_EQ(resolved.size(), static_cast<std::size_t>(kDepth + 1));
}

}  // namespace inheritance_test
}  // namespace ormela::registry
