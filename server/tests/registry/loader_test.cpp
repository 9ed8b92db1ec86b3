/*
 * Exercises finding and reading definition files on disk, then the file label in parse errors. The
 * disk tests build a `TempDir` and pass its paths to `list_definition_files` and `read_text_file`.
 * Listing goes by name and yields an empty list for a folder that is not there; trouble with
 * reading or encoding shows up later, as a `LoadError` that begins with "cannot read" and the
 * path.
 */
#include "registry/loader.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace ormela::registry {
namespace loader_test {

using test::TempDir;

TEST(DefinitionFiles, TakesTomlFilesInByteOrderOfName) {
  TempDir dir;
  for (const char* name : {"b.toml", "a.toml", "C.toml", ".x.toml", ".toml", "notes.txt", "old.toml.bak", "a.TOML", "toml",
                           "more/inner.toml"}) {
    dir.write(name, "");
  }
  std::vector<std::string> names;
  for (const auto& path : list_definition_files(dir.path())) {
    EXPECT_EQ(path.parent_path(), dir.path());
    names.push_back(path.filename().string());
  }
  // Byte order puts '.' (0x2E) before 'C' (0x43) before 'a' (0x61). To `std::filesystem` the name
  // ".toml" has no extension, "a.TOML" differs in case, and "inner.toml" lies in a subfolder,
  // which is not entered.
  EXPECT_EQ(names, (std::vector<std::string>{".x.toml", "C.toml", "a.toml", "b.toml"}));
}

TEST(DefinitionFiles, MissingFolderOrPlainFileYieldsNothing) {
  TempDir dir;
  EXPECT_TRUE(list_definition_files(dir.path() / "absent").empty());
  dir.write("file", "x");
  EXPECT_TRUE(list_definition_files(dir.path() / "file").empty());
}

TEST(DefinitionFiles, FolderNamedLikeAFileIsTakenAndFailsToRead) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "more.toml");
  const auto files = list_definition_files(dir.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string error = test::load_error_of([&] { read_text_file(files[0]); });
  EXPECT_EQ(error.rfind("cannot read " + (dir.path() / "more.toml").string() + ": ", 0), 0u) << error;
  // The reason after the prefix must be present, but its words are left open.
  EXPECT_GT(error.size(), ("cannot read " + (dir.path() / "more.toml").string() + ": ").size());
}

TEST(DefinitionFiles, ReadsWholeFilesAndRefusesBadUtf8) {
  TempDir dir;
  const std::string big(200 * 1024, 'x');
  EXPECT_EQ(read_text_file(dir.write("big.toml", big)), big);
  EXPECT_EQ(read_text_file(dir.write("utf8.toml", "name = \"Zoë ✓ 🌲\"")), "name = \"Zoë ✓ 🌲\"");
  // Ill-formed in different ways: a byte UTF-8 never uses, an overlong form, a surrogate, a
  // cut-off sequence and a value above U+10FFFF.
  for (const char* bad : {"\xff", "a\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"}) {
    const auto path = dir.write("bad.toml", bad);
    EXPECT_EQ(test::load_error_of([&] { read_text_file(path); }),
              "cannot read " + path.string() + ": stream did not contain valid UTF-8");
  }
  const auto missing = dir.path() / "missing.toml";
  EXPECT_EQ(test::load_error_of([&] { read_text_file(missing); }).rfind("cannot read " + missing.string() + ": ", 0), 0u);
}

TEST(ParseEntityToml, SyntaxErrorsNameTheFile) {
  const std::string error = test::entity_error("id = \"A\"\nid = \"B\"\n");
  // The repeated key is itself the error, so the position is that of the second `id`.
  EXPECT_EQ(error.rfind("bad entity TOML e.toml: TOML parse error at line 2", 0), 0u) << error;
  EXPECT_EQ(test::load_error_of([] { parse_recipe_toml("id = [", "r.toml"); }).rfind("bad recipe TOML r.toml: ", 0), 0u);
  EXPECT_EQ(test::load_error_of([] { parse_goal_toml("= 1", "g.toml"); }).rfind("bad faction goal TOML g.toml: ", 0), 0u);
}

}  // namespace loader_test
}  // namespace ormela::registry
