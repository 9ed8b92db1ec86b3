#pragma once
// Helpers for registry tests: a temporary data root and shortcuts for reading definitions from text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "registry/loader.hpp"

namespace ormela::registry::test {

// A fresh folder under the system's temporary directory, removed again at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device entropy;
    path_ = std::filesystem::temp_directory_path() /
            ("ormela-registry-test-" + std::to_string(::getpid()) + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `text` to `relative` (creating folders) and returns the full path.
  std::filesystem::path write(const std::string& relative, std::string_view text) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// The message of the `LoadError` that `fn` throws, or "" when it throws none.
template <class Fn>
std::string load_error_of(Fn&& fn) {
  try {
    fn();
  } catch (const LoadError& e) {
    return e.what();
  }
  return "";
}

inline EntityDef plain_entity(std::string_view text) {
  ParsedEntity parsed = parse_entity_toml(text, "e.toml");
  EXPECT_TRUE(std::holds_alternative<EntityDef>(parsed)) << text;
  return std::holds_alternative<EntityDef>(parsed) ? std::get<EntityDef>(parsed) : EntityDef{};
}

inline EntityExtendsFile extends_file(std::string_view text) {
  ParsedEntity parsed = parse_entity_toml(text, "e.toml");
  EXPECT_TRUE(std::holds_alternative<EntityExtendsFile>(parsed)) << text;
  return std::holds_alternative<EntityExtendsFile>(parsed) ? std::get<EntityExtendsFile>(parsed) : EntityExtendsFile{};
}

inline std::string entity_error(std::string_view text) {
  return load_error_of([&] { parse_entity_toml(text, "e.toml"); });
}

// The keys every plain entity file needs, for fixtures that test other keys.
inline constexpr std::string_view kEntityHead = "id = \"A\"\ndisplay_name = \"A thing\"\nsprite = [1, 2]\nrender = [1, 1, 0]\n";

}  // namespace ormela::registry::test
