/*
 * Replaces the generated blocks of a Markdown document and leaves its prose as it was. segments_of
 * cuts the text into prose and blocks; splice_blocks then goes over the segments twice, first to
 * check names and order against the generated list, then to put the document together. The second
 * pass relies on the first: it runs only when no problem was found, so each block in the document
 * is known, unique and in order by then.
 */
#include "doc_blocks.hpp"

#include <map>
#include <optional>
#include <set>

namespace ormela::protocol_doc {
namespace {

// Used both to write markers and to recognise them. After a change here, the markers in existing
// documents would be read as prose and all blocks inserted anew.
constexpr std::string_view kBeginPrefix = "<!-- BEGIN GENERATED ";
constexpr std::string_view kEndPrefix = "<!-- END GENERATED ";
constexpr std::string_view kMarkerSuffix = " -->";

// A run of prose, or one block with its content.
struct Segment {
  bool is_block = false;
  std::string name;
  std::string text;
};

// The name a marker line carries, when the line is a marker with that prefix.
std::optional<std::string> marker_name(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix) || !line.ends_with(kMarkerSuffix)) return std::nullopt;
  line.remove_prefix(prefix.size());
  line.remove_suffix(kMarkerSuffix.size());
  // A name is one word. A line with a space in that place is no marker and stays ordinary text.
  if (line.empty() || line.find(' ') != std::string_view::npos) return std::nullopt;
  return std::string(line);
}

// Without problems the result alternates prose, block, prose and so on, starting and ending with
// prose, which may be empty.
std::vector<Segment> segments_of(std::string_view document, std::vector<std::string>& problems) {
  std::vector<Segment> out;
  std::optional<Segment> block;
  std::string prose;
  std::size_t pos = 0;
  while (pos < document.size()) {
    std::size_t end = document.find('\n', pos);
    // Lines keep their newline, so joining the segments gives back the same bytes; a last line
    // without one runs to the end of the document.
    end = end == std::string_view::npos ? document.size() : end + 1;
    const std::string_view line = document.substr(pos, end - pos);
    std::string_view bare = line;
    if (bare.ends_with('\n')) bare.remove_suffix(1);
    pos = end;

    if (std::optional<std::string> begins = marker_name(bare, kBeginPrefix)) {
      if (block) {
        // The outer block stays open, so the inner block's end marker is reported as well: one
        // nested block gives two problems.
        problems.push_back("block " + *begins + " begins inside block " + block->name);
        continue;
      }
      out.push_back(Segment{false, {}, std::move(prose)});
      // A moved-from string has an unspecified value, and prose is filled again after the block.
      prose.clear();
      block = Segment{true, std::move(*begins), {}};
    } else if (std::optional<std::string> ends = marker_name(bare, kEndPrefix)) {
      if (!block || block->name != *ends) {
        problems.push_back("end marker of block " + *ends + " without its begin marker");
        continue;
      }
      out.push_back(std::move(*block));
      block.reset();
    } else if (block) {
      block->text += line;
    } else {
      prose += line;
    }
  }
  if (block) problems.push_back("block " + block->name + " has no end marker");
  out.push_back(Segment{false, {}, std::move(prose)});
  return out;
}

// The text has to end in a newline, or the end marker would not stand on a line of its own and
// would not be recognised on the next run.
std::string block_text(const GeneratedBlock& block) {
  return begin_marker(block.name) + "\n" + block.text + end_marker(block.name) + "\n";
}

}  // namespace

std::string begin_marker(std::string_view name) {
  return std::string(kBeginPrefix) + std::string(name) + std::string(kMarkerSuffix);
}

std::string end_marker(std::string_view name) {
  return std::string(kEndPrefix) + std::string(name) + std::string(kMarkerSuffix);
}

Splice splice_blocks(std::string_view document, const std::vector<GeneratedBlock>& blocks) {
  Splice out;
  const std::vector<Segment> segments = segments_of(document, out.problems);

  std::map<std::string, std::size_t, std::less<>> order;
  for (std::size_t i = 0; i < blocks.size(); ++i) order.emplace(blocks[i].name, i);

  std::set<std::string, std::less<>> present;
  std::optional<std::size_t> last_known;
  std::optional<std::size_t> last_block_segment;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const Segment& segment = segments[s];
    if (!segment.is_block) continue;
    last_block_segment = s;
    if (!present.insert(segment.name).second) {
      out.problems.push_back("block " + segment.name + " appears twice");
      continue;
    }
    const auto known = order.find(segment.name);
    if (known == order.end()) {
      out.problems.push_back("block " + segment.name + " is not generated any more: remove it and its prose");
      continue;
    }
    // Compared with the known block just before it, not with the highest so far: for a, b, c
    // generated and c, a, b in the document, only a is reported.
    if (last_known && known->second < *last_known) {
      out.problems.push_back("block " + segment.name + " is out of order");
    }
    last_known = known->second;
  }
  if (!out.problems.empty()) {
    out.document = std::string(document);
    return out;
  }

  std::size_t next = 0;  // the next generated block to be written
  // Writes the absent blocks from next up to limit. The blank line goes after each block when
  // another block follows, and before each when they are added behind the last one, so neighbours
  // stay apart either way.
  const auto write_missing_before = [&](std::size_t limit, bool blank_line_first) {
    for (; next < limit; ++next) {
      if (present.contains(blocks[next].name)) continue;
      if (blank_line_first) out.document += "\n";
      out.document += block_text(blocks[next]);
      if (!blank_line_first) out.document += "\n";
      out.inserted.push_back(blocks[next].name);
    }
  };
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const Segment& segment = segments[s];
    if (!segment.is_block) {
      out.document += segment.text;
      continue;
    }
    // The name is surely found, since an unknown one has ended the function above.
    const std::size_t index = order.find(segment.name)->second;
    write_missing_before(index, false);
    const GeneratedBlock& block = blocks[index];
    if (segment.text != block.text) out.stale.push_back(block.name);
    out.document += block_text(block);
    next = index + 1;
    // Blocks that belong after the last one present go right below it, ahead of the prose that
    // closes the document.
    if (s == last_block_segment) write_missing_before(blocks.size(), true);
  }
  if (!last_block_segment) {
    // A document without any block yet gets them all at its end.
    if (!out.document.empty() && !out.document.ends_with('\n')) out.document += "\n";
    write_missing_before(blocks.size(), !out.document.empty());
  }
  return out;
}

}  // namespace ormela::protocol_doc
