/*
 * Checks how the game data directory is chosen and validated, using real directories on disk. Each
 * test gets its own scratch tree, built before it and removed after it. The environment variable
 * and the executable's path reach the resolver as callables, so a test can set either without
 * touching the real process. Failures are compared by their whole message, since the wording is
 * part of what is checked.
 */
#include "startup/data_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "utils/fatal_error.hpp"

namespace ormela::server::data_dir {
namespace data_dir_test {

namespace fs = std::filesystem;

constexpr const char* kNotFoundMessage =
    "could not find game data directory (expected `data/entities` next to the executable).\n"
    "Release: place a `data` directory next to the server binary (same as `save/`).\n"
    "Or set ORMELA_DATA_DIR or pass --data-dir <path>.";

// A scratch tree:
//   good/entities/          a usable root
//   file_entities/entities  a regular file
//   linked/entities ->      a link to good/entities
//   empty/                  no entities
//   bin/ormela-server       an "executable" with bin/data/entities beside it
//   bare/ormela-server      an "executable" whose data/ lacks entities
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the trees of one run apart: with seed 0, the first test uses
    // `ormela_data_dir_0_PrecedenceOfSources`.
    root_ = fs::temp_directory_path() /
            ("ormela_data_dir_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run left behind; creating the symlink below would throw if it
    // already existed.
    fs::remove_all(root_);
    fs::create_directories(root_ / "good" / "entities");
    fs::create_directories(root_ / "file_entities");
    std::ofstream(root_ / "file_entities" / "entities") << "x";
    fs::create_directories(root_ / "linked");
    fs::create_directory_symlink(root_ / "good" / "entities", root_ / "linked" / "entities");
    fs::create_directories(root_ / "empty");
    // No `ormela-server` file is created here or in bare/: the tests pass only its path, and the
    // lookup needs just the parent directory.
    fs::create_directories(root_ / "bin" / "data" / "entities");
    fs::create_directories(root_ / "bare" / "data");
  }
  // remove_all deletes the symlink itself and does not follow it.
  void TearDown() override { fs::remove_all(root_); }

  // The lambdas hold copies, so the result may outlive the arguments. A nullopt `env` stands for
  // an unset variable.
  DataDirSources sources(std::optional<std::string> env, fs::path exe) const {
    return DataDirSources{[env] { return env; }, [exe] { return exe; }};
  }

  // A case that resolves without error yields "(no error)", which matches no expected message.
  // Exceptions of other types pass through and fail the test.
  std::string fatal_message(const std::optional<std::string>& option, const DataDirSources& s) const {
    try {
      resolve_data_dir(option, s);
    } catch (const utils::FatalError& error) {
      return error.what();
    }
    return "(no error)";
  }

  fs::path root_;
};

TEST_F(DataDirTest, PrecedenceOfSources) {
  const fs::path good = root_ / "good";
  // In the first check the variable names empty/, which would fail if it were consulted, so
  // success also shows that the option alone decides.
  const fs::path exe = root_ / "bin" / "ormela-server";
  // The option wins over the variable, the variable over the directory beside the executable.
  EXPECT_EQ(resolve_data_dir(good.string(), sources((root_ / "empty").string(), exe)), good);
  EXPECT_EQ(resolve_data_dir(std::nullopt, sources(good.string(), exe)), good);
  EXPECT_EQ(resolve_data_dir(std::nullopt, sources(std::nullopt, exe)), root_ / "bin" / "data");
  // An empty or non-UTF-8 variable counts as unset.
  EXPECT_EQ(resolve_data_dir(std::nullopt, sources("", exe)), root_ / "bin" / "data");
  EXPECT_EQ(resolve_data_dir(std::nullopt, sources("bad\xff", exe)), root_ / "bin" / "data");
}

TEST_F(DataDirTest, GivenPathIsReturnedUnchanged) {
  const fs::path cwd = fs::current_path();
  // The relative paths below resolve only from inside the tree. Path comparison is lexical, so
  // "./linked/" must come back with its dot and trailing slash.
  fs::current_path(root_);
  EXPECT_EQ(resolve_data_dir(std::string("good"), sources(std::nullopt, "/nowhere/x")), fs::path("good"));
  EXPECT_EQ(resolve_data_dir(std::string("./linked/"), sources(std::nullopt, "/nowhere/x")),
            fs::path("./linked/"));
  // The working directory belongs to the whole process, so it is restored before TearDown deletes
  // the tree.
  fs::current_path(cwd);
}

TEST_F(DataDirTest, FailuresNameTheirReason) {
  const fs::path exe = root_ / "bin" / "ormela-server";
  const std::string bad_entities = (root_ / "file_entities").string();
  struct Case {
    std::optional<std::string> option;
    DataDirSources sources;
    std::string message;
  };
  // The explicit return type is needed because a body that only throws would deduce void. The
  // expected message carries the error code's text but not "readlink".
  const DataDirSources throwing_exe{[] { return std::optional<std::string>(); }, []() -> fs::path {
                                      throw fs::filesystem_error("readlink", std::make_error_code(std::errc::no_such_file_or_directory));
                                    }};
  // A bare "ormela-server" has an empty parent path, while bare/ormela-server has a parent without
  // usable data, hence their different messages.
  const Case cases[] = {
      // A given option or variable never falls back, even with good data beside the executable.
      {bad_entities, sources(std::nullopt, exe),
       "data directory '" + bad_entities + "' does not contain an 'entities' subdirectory (or it is not a directory)"},
      {std::nullopt, sources((root_ / "empty").string(), exe),
       "data directory '" + (root_ / "empty").string() +
           "' does not contain an 'entities' subdirectory (or it is not a directory)"},
      {std::nullopt, sources(std::nullopt, root_ / "bare" / "ormela-server"), kNotFoundMessage},
      {std::nullopt, sources(std::nullopt, "ormela-server"), "executable has no parent directory: ormela-server"},
      {std::nullopt, throwing_exe,
       "could not resolve path to executable (needed for data/ resolution): No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(fatal_message(c.option, c.sources), c.message);
}

TEST_F(DataDirTest, EntitiesMayBeALinkToADirectory) {
  EXPECT_EQ(validate_data_root(root_ / "linked"), root_ / "linked");
  EXPECT_EQ(data_beside_exe(root_ / "bin"), root_ / "bin" / "data");
  // Data without entities and a missing directory both give nullopt rather than an error; the
  // resolver turns that into kNotFoundMessage.
  EXPECT_EQ(data_beside_exe(root_ / "bare"), std::nullopt);
  EXPECT_EQ(data_beside_exe(root_ / "missing"), std::nullopt);
}

}  // namespace data_dir_test
}  // namespace ormela::server::data_dir
