#pragma once

// The generated blocks of the protocol reference (docs/protocol.md): the limits table, an index of
// the client and of the server messages, a section per message, and a section per record, enum and
// union, all rendered as Markdown from the catalogue of the wire.

#include <vector>

#include "catalogue.hpp"
#include "doc_blocks.hpp"
#include "limits.hpp"

namespace ormela::protocol_doc {

// In document order. Throws std::logic_error when two sections would get the same anchor.
std::vector<GeneratedBlock> reference_blocks(const Catalogue& catalogue, const std::vector<LimitRow>& limits);

}  // namespace ormela::protocol_doc
