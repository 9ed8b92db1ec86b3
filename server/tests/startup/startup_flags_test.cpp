/*
 * Checks how a list of command line arguments becomes a load path and a data folder, and which
 * lists end in a fatal error instead. Two tables of cases drive one test body each: the first
 * compares both parsed values, the second the exact text of the thrown error. A new case needs
 * only a new row.
 */
#include "startup/startup_flags.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "utils/fatal_error.hpp"

namespace ormela::server {
namespace startup_flags_test {

// An expected nullopt means the option was not given, which differs from an empty string:
// `--data-dir ""` must yield "".
struct FlagsCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> load_path;
  std::optional<std::string> data_dir;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // object's raw bytes.
  friend void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(StartupFlagsTest, ReadsOptions) {
  const FlagsCase& c = GetParam();
  const StartupFlags flags = parse_startup_flags(c.args);
  EXPECT_EQ(flags.load_path, c.load_path);
  EXPECT_EQ(flags.data_dir, c.data_dir);
}

// Element 0 is skipped as the program name: with {"--load", "--data-dir", "d"} the data folder is
// "d"; read as an option, "--load" would have taken "--data-dir" as its value. Names become part
// of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFlagsTest,
    ::testing::Values(
        FlagsCase{"none", {"srv"}, std::nullopt, std::nullopt},
        FlagsCase{"both", {"srv", "--load", "a.json", "--data-dir", "d"}, "a.json", "d"},
        FlagsCase{"later_load_wins", {"srv", "--load", "a", "--load", "b"}, "b", std::nullopt},
        FlagsCase{"load_takes_next_option_as_value", {"srv", "--load", "--data-dir", "d"}, "--data-dir",
                  std::nullopt},
        FlagsCase{"equals_form_ignored", {"srv", "--load=a.json"}, std::nullopt, std::nullopt},
        FlagsCase{"single_dash_and_capitals_ignored", {"srv", "-load", "x", "--LOAD", "y", "--Data-Dir", "z"},
                  std::nullopt, std::nullopt},
        FlagsCase{"unknown_arguments_skipped", {"srv", "--verbose", "--data-dir", "d", "extra"}, std::nullopt,
                  "d"},
        FlagsCase{"program_name_not_an_option", {"--load", "--data-dir", "d"}, std::nullopt, "d"},
        FlagsCase{"empty_value_kept", {"srv", "--data-dir", ""}, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<FlagsCase>& test) { return std::string(test.param.name); });

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFlagsFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFlagsFailureTest, FailsWithMessage) {
  const FailureCase& c = GetParam();
  try {
    parse_startup_flags(c.args);
    // Reached only when nothing was thrown; an exception of another type passes the handler and
    // GoogleTest reports it as a failure.
    FAIL() << "expected a fatal error";
  } catch (const utils::FatalError& error) {
    EXPECT_STREQ(error.what(), c.message);
  }
}

// The number in a UTF-8 message is the index in the list, counting the program name as 0, so
// "bad\xff" after "--load" is argument 2. The surrogate and overlong rows show that arguments
// which are no option's value are checked too.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFlagsFailureTest,
    ::testing::Values(
        FailureCase{"load_last", {"srv", "--load"}, "--load requires a file path argument"},
        FailureCase{"data_dir_last", {"srv", "--load", "a", "--data-dir"}, "--data-dir requires a path argument"},
        FailureCase{"not_utf8", {"srv", "--load", "bad\xff"}, "command line argument 2 is not valid UTF-8"},
        FailureCase{"surrogate_not_utf8", {"srv", "\xed\xa0\x80"}, "command line argument 1 is not valid UTF-8"},
        FailureCase{"overlong_not_utf8", {"srv", "\xc0\xaf"}, "command line argument 1 is not valid UTF-8"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

}  // namespace startup_flags_test
}  // namespace ormela::server
