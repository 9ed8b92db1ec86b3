/*
 * Flattens `extends` chains by walking up from an id to a plain or already resolved definition,
 * then merging patches back down. `resolved` is shared between calls, so a parent common to many
 * children is merged once.
 */
#include "registry/inheritance.hpp"

#include <unordered_set>

namespace ormela::registry {

namespace {

// With `a` extending `b` and `b` extending `a`, the message ends in "a -> b -> a".
[[noreturn]] void fail_cycle(const std::vector<std::string>& chain, const std::string& repeated) {
  std::string path;
  for (const std::string& id : chain) {
    path += id;
    path += " -> ";
  }
  path += repeated;
  throw LoadError("entity extends cycle: " + path);
}

}  // namespace

EntityDef resolve_entity(const std::string& id, const StringMap<ParsedEntity>& parsed, StringMap<EntityDef>& resolved,
                         std::vector<std::string>& chain) {
  // Ids the caller already had in `chain` count for cycle detection but are not merged here.
  const std::size_t chain_start = chain.size();
  // Membership of `chain`, so a long chain is not searched once per level.
  std::unordered_set<std::string> in_chain(chain.begin(), chain.end());
  // Walk up the parents until one is already resolved or is a plain definition.
  EntityDef result;
  std::string current = id;
  for (;;) {
    if (auto hit = resolved.find(current); hit != resolved.end()) {
      result = hit->second;
      break;
    }
    if (in_chain.contains(current)) fail_cycle(chain, current);
    chain.push_back(current);
    in_chain.insert(current);
    const auto entry = parsed.find(current);
    if (entry == parsed.end()) {
      throw LoadError("unknown entity id '" + current + "' (missing entity file or broken extends chain)");
    }
    if (const auto* plain = std::get_if<EntityDef>(&entry->second)) {
      result = *plain;
      // Popped because it has no patch; the ids left above `chain_start` are extends files, so the
      // `std::get` in the merge loop cannot throw.
      chain.pop_back();
      resolved.insert_or_assign(current, result);
      break;
    }
    current = std::get<EntityExtendsFile>(entry->second).extends;
  }
  // Merge back down to `id`, innermost child last.
  while (chain.size() > chain_start) {
    // For `a` extending `b` extending plain `c`, `b` is merged over `c` first, then `a` over that.
    const std::string child = std::move(chain.back());
    chain.pop_back();
    const auto& file = std::get<EntityExtendsFile>(parsed.find(child)->second);
    result = merge_entity(std::move(result), child, file.patch);
    resolved.insert_or_assign(child, result);
  }
  return result;
}

StringMap<EntityDef> resolve_all_entities(const StringMap<ParsedEntity>& parsed) {
  StringMap<EntityDef> resolved;
  resolved.reserve(parsed.size());
  std::vector<std::string> chain;
  for (const auto& [id, entity] : parsed) {
    chain.clear();
    resolve_entity(id, parsed, resolved, chain);
  }
  return resolved;
}

}  // namespace ormela::registry
