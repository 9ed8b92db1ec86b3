/*
 * Finds definition files, reads them as UTF-8 text and parses that text into entity, recipe or
 * goal records. Listing, reading and parsing are separate steps, so the parsers work on any text
 * and use `path` only in messages. Syntax and decode errors are rethrown as `LoadError` carrying
 * the path and a prefix for the kind of file.
 */
#include "registry/loader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "registry/readers.hpp"

namespace ormela::registry {

namespace {

constexpr std::string_view kDefinitionExtension = "toml";
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

[[noreturn]] void fail_cannot_read(const std::string& path, const std::string& reason) {
  throw LoadError("cannot read " + path + ": " + reason);
}

std::string os_error_text(int error) { return std::generic_category().message(error); }

// True when the name's extension (the text after its last dot, if that dot is not the first
// character) is exactly "toml".
bool has_definition_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "a.toml" passes; ".toml", "a.TOML" and "a.toml.bak" do not.
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == kDefinitionExtension;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    // Only the second byte's range depends on the lead byte; later bytes are always 0x80 to 0xBF.
    // So ED A0 80, which would encode the surrogate U+D800, fails because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must come before `p[1]` is read, as a sequence cut off at the end of the text would
    // otherwise be read past its end.
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

// Parses a document; a syntax error becomes `prefix` + path + ": " + the wrapped description.
toml::table parse_document(std::string_view text, const std::string& path, std::string_view prefix) {
  try {
    return toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    throw LoadError(std::string(prefix) + path + ": " + format_toml_error(e.description(), e.source().begin, ""));
  }
}

// Translates `DecodeError` alone; other exceptions pass through unchanged.
template <class Read>
auto decode_or_fail(Read&& read, const std::string& path, std::string_view prefix) {
  try {
    return read();
  } catch (const DecodeError& e) {
    throw LoadError(std::string(prefix) + path + ": " + format_decode_error(e));
  }
}

}  // namespace

std::vector<std::filesystem::path> list_definition_files(const std::filesystem::path& folder) {
  std::error_code ec;
  // A missing folder, or a path that is not a folder, gives an empty list and no error.
  if (!std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) fail_cannot_read(folder.string(), ec.message());
  std::vector<std::string> names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (has_definition_extension(name)) names.push_back(std::move(name));
  }
  // Directory order is unspecified, so sorting keeps the file order the same from run to run.
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
  std::vector<std::filesystem::path> files;
  files.reserve(names.size());
  for (const std::string& name : names) files.push_back(folder / name);
  return files;
}

std::string read_text_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_cannot_read(path.string(), os_error_text(errno));
  std::string text;
  for (;;) {
    const std::size_t old_size = text.size();
    // Grows by a full chunk and is trimmed to what arrived. A 100000-byte file may come as 65536
    // and 34464 bytes, then a zero read that ends the loop.
    text.resize(old_size + kReadChunk);
    const ssize_t got = ::read(fd, text.data() + old_size, kReadChunk);
    if (got < 0) {
      // A signal interrupted the read before any data came, so the unused chunk is dropped and the
      // read retried.
      if (errno == EINTR) {
        text.resize(old_size);
        continue;
      }
      // Saved first because `close` may overwrite `errno`.
      const int error = errno;
      ::close(fd);
      fail_cannot_read(path.string(), os_error_text(error));
    }
    text.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  ::close(fd);
  if (!is_valid_utf8(text)) fail_cannot_read(path.string(), std::string(kNotUtf8));
  return text;
}

// The presence of an `extends` key alone decides which alternative of `ParsedEntity` is returned.
ParsedEntity parse_entity_toml(std::string_view text, const std::string& path) {
  const toml::table root = parse_document(text, path, "bad entity TOML ");
  // The document of a TOML file is always a table, so the "expected table at root" failure
  // cannot arise here.
  if (const toml::node* extends = root.get("extends")) {
    // Checked ahead of decoding so that a wrong type or empty parent gets its own message.
    const auto* name = extends->as_string();
    if (name == nullptr) throw LoadError("entity TOML " + path + ": extends must be a string");
    if (name->get().empty()) throw LoadError("entity TOML " + path + ": extends must not be empty");
    EntityExtendsFile file = decode_or_fail([&] { return read_extends_file(root); }, path, "bad entity TOML (extends) ");
    // Catches just the direct self-reference; longer cycles show up when the chains are resolved.
    if (file.extends == file.id) {
      throw LoadError("entity TOML " + path + ": extends cannot equal id ('" + file.id + "')");
    }
    return file;
  }
  return decode_or_fail([&] { return read_entity_def(root); }, path, "bad entity TOML ");
}

// Both steps use the same prefix, so syntax and decode errors read alike.
RecipeDef parse_recipe_toml(std::string_view text, const std::string& path) {
  const toml::table root = parse_document(text, path, "bad recipe TOML ");
  return decode_or_fail([&] { return read_recipe_def(root); }, path, "bad recipe TOML ");
}

GoalDef parse_goal_toml(std::string_view text, const std::string& path) {
  const toml::table root = parse_document(text, path, "bad faction goal TOML ");
  return decode_or_fail([&] { return read_goal_def(root); }, path, "bad faction goal TOML ");
}

}  // namespace ormela::registry
