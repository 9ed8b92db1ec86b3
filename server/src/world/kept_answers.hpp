#pragma once

// Answers that a rule above the world works out from the world's state and keeps with the world,
// so that the many questions of a tick share one working-out. The world holds each kind in a slot
// of its own and drops it on a load; each kind tells for itself, from the counts the world and its
// Cartographer keep, whether what it holds is still current.

namespace ormela::world {

class KeptAnswers {
 public:
  virtual ~KeptAnswers() = default;
};

}  // namespace ormela::world
