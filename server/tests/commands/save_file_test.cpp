/*
 * Tests the steps of a save one by one: making the folder, naming the file after the UTC time, and
 * writing the text to a temporary file that is then renamed. FailingFileSystem records the name of
 * each call and fails the call with the given number, counted from 1, with the given errno; 0
 * fails none. A clean run thus yields the list of calls, and further runs fail them in turn and
 * check what is left in the folder. Success is std::nullopt, and a failure is the system's text
 * with its number. Links and wrong folders are tried on the real file system.
 */
#include "commands/save_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/failing_file_system.hpp"
#include "../support/scratch_dir.hpp"

namespace ormela::server::commands {
namespace save_file_test {

namespace fs = std::filesystem;
using testing_support::FailingFileSystem;
using testing_support::file_text;
using testing_support::ScratchDir;
using testing_support::write_text;

constexpr char kName[] = "world-2024-01-15_10-00-00.json";
// Differs from kNew so that a test can tell which of the two texts the file holds.
constexpr char kOld[] = R"({"version":1,"old":true})";
constexpr char kNew[] = R"({"version":1,"current_tick":250,"maps":[],"portals":[],"entities":[]})";

TEST(SaveFileTest, WritesTheWholeTextUnderItsNameAndNothingElse) {
  ScratchDir dir("save-file");
  FailingFileSystem fs(0, 0);
  EXPECT_EQ(write_file_durably(fs, dir.path(), kName, kNew), std::nullopt);
  EXPECT_EQ(dir.names(), std::vector<std::string>{kName});
  EXPECT_EQ(file_text(dir.path() / kName), kNew);
  // The text reached the disk before the rename, and the new name after it.
  EXPECT_EQ(fs.calls.front(), "open folder");
  // The first sync and close belong to the text's file, the last two to the folder opened at the
  // start. Without the folder's sync a crash could lose the rename.
  EXPECT_EQ(std::vector<std::string>(fs.calls.end() - 5, fs.calls.end()),
            (std::vector<std::string>{"sync", "close", "rename", "sync", "close"}));
}

// A save cut off at any call leaves the earlier file whole and no temporary file behind; only a
// failure after the rename leaves the new text, and then whole.
TEST(SaveFileTest, AFailureAtEveryStepLeavesTheEarlierFileWhole) {
  // Starts from a folder that already holds the earlier file, as the failing runs do, so the call
  // numbers match.
  FailingFileSystem dry_run(0, 0);
  {
    ScratchDir dir("save-file");
    write_text(dir.path() / kName, kOld);
    ASSERT_EQ(write_file_durably(dry_run, dir.path(), kName, kNew), std::nullopt);
  }
  const auto total = static_cast<int>(dry_run.calls.size());
  // The 1 added makes this a call number like fail_at. The calls end in rename, sync, close, so
  // with n calls the rename is number n - 2.
  const int rename_at = static_cast<int>(std::find(dry_run.calls.begin(), dry_run.calls.end(), "rename") -
                                         dry_run.calls.begin()) + 1;
  for (int fail_at = 1; fail_at <= total; ++fail_at) {
    ScratchDir dir("save-file");
    write_text(dir.path() / kName, kOld);
    FailingFileSystem fs(fail_at, EIO);
    const std::optional<std::string> error = write_file_durably(fs, dir.path(), kName, kNew);
    const std::string failed = dry_run.calls[static_cast<std::size_t>(fail_at - 1)];
    SCOPED_TRACE("failing call " + std::to_string(fail_at) + ": " + failed);
    // Holds for every failing call: whatever was written under a temporary name is gone again.
    EXPECT_EQ(dir.names(), std::vector<std::string>{kName});
    if (fail_at == total) {
      // Closing the folder after a finished save cannot undo it.
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(file_text(dir.path() / kName), kNew);
    } else if (fail_at > rename_at) {
      // Reached only for the folder's sync, call n - 1. The new text is already in place, but the
      // save is still reported as failed because the rename may not have reached the disk.
      EXPECT_EQ(error, "Input/output error (os error 5)");
      EXPECT_EQ(file_text(dir.path() / kName), kNew);
    } else {
      // Covers the rename itself too: when it fails, the name still leads to the old text.
      EXPECT_EQ(error, "Input/output error (os error 5)");
      EXPECT_EQ(file_text(dir.path() / kName), kOld);
    }
  }
}

TEST(SaveFileTest, AFullDiskIsReportedWithTheSystemsText) {
  ScratchDir dir("save-file");
  write_text(dir.path() / kName, kOld);
  FailingFileSystem fs(3, ENOSPC);  // the first write
  EXPECT_EQ(write_file_durably(fs, dir.path(), kName, kNew), "No space left on device (os error 28)");
  // Confirms that call 3 is the write. If the order of calls changes, this line shows that the 3
  // above needs changing.
  EXPECT_EQ(fs.calls[2], "write");
  EXPECT_EQ(file_text(dir.path() / kName), kOld);
  EXPECT_EQ(dir.names(), std::vector<std::string>{kName});
}

TEST(SaveFileTest, ALinkAtTheFinalNameIsReplacedNotFollowed) {
  ScratchDir dir("save-file");
  ScratchDir elsewhere("save-file-victim");
  const fs::path victim = elsewhere.path() / "victim.txt";
  write_text(victim, "precious");
  // Renaming onto a link replaces the link and leaves its target alone, whereas opening the final
  // name for writing would have overwritten the target.
  fs::create_symlink(victim, dir.path() / kName);
  EXPECT_EQ(write_file_durably(system_file_system(), dir.path(), kName, kNew), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(dir.path() / kName));
  EXPECT_EQ(file_text(dir.path() / kName), kNew);
  EXPECT_EQ(file_text(victim), "precious");
}

TEST(SaveFileTest, FailuresOfTheFolderItself) {
  ScratchDir dir("save-file");
  write_text(dir.path() / "save", "a file where the folder should be");
  EXPECT_EQ(write_file_durably(system_file_system(), dir.path() / "save", kName, kNew),
            "Not a directory (os error 20)");
  // Writing does not make a missing folder; that is left to make_save_folder.
  EXPECT_EQ(write_file_durably(system_file_system(), dir.path() / "missing", kName, kNew),
            "No such file or directory (os error 2)");
  // A folder of the file's name is not replaced.
  fs::create_directory(dir.path() / kName);
  EXPECT_EQ(write_file_durably(system_file_system(), dir.path(), kName, kNew), "Is a directory (os error 21)");
  // None of the three failures left a temporary file.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"save", kName}));
}

// A new save folder survives a crash: each folder made is followed by a flush of the folder that
// holds it; a folder that is there already costs no call. A failure of any call but the last
// close is the save's.
TEST(SaveFileTest, MakingTheSaveFolderFlushesEachNewFoldersParent) {
  ScratchDir dir("save-folder");
  FailingFileSystem fs(0, 0);
  const fs::path save = dir.path() / "game" / "save";
  EXPECT_EQ(make_save_folder(fs, save), std::nullopt);
  EXPECT_TRUE(fs::is_directory(save));
  // The calls for one missing folder. Both "game" and "save" are missing above, so the list is
  // expected twice, eight calls in all.
  const std::vector<std::string> one_folder{"make folder", "open folder", "sync", "close"};
  std::vector<std::string> two_folders = one_folder;
  two_folders.insert(two_folders.end(), one_folder.begin(), one_folder.end());
  EXPECT_EQ(fs.calls, two_folders);
  fs.calls.clear();
  EXPECT_EQ(make_save_folder(fs, save), std::nullopt);
  EXPECT_TRUE(fs.calls.empty());

  // Only one folder is missing here, so there are four calls to fail, and only a failed close, the
  // fourth, is let pass.
  for (int fail_at = 1; fail_at <= static_cast<int>(one_folder.size()); ++fail_at) {
    SCOPED_TRACE(one_folder[static_cast<std::size_t>(fail_at - 1)]);
    ScratchDir fresh("save-folder");
    FailingFileSystem failing(fail_at, EIO);
    const std::optional<std::string> error = make_save_folder(failing, fresh.path() / "save");
    if (fail_at == static_cast<int>(one_folder.size())) {
      EXPECT_EQ(error, std::nullopt);
    } else {
      EXPECT_EQ(error, "Input/output error (os error 5)");
    }
  }
}

TEST(SaveFileTest, StemsFromTheUtcTime) {
  struct Case {
    std::int64_t seconds;
    const char* stem;
  };
  // The dates test the leap year rule: 2000 and 2024 have a 29 February, while in 2100 the second
  // after 28 February 23:59:59 is already 1 March. The 2026-01-05_07-03-09 case needs a leading
  // zero in every part but the year.
  const Case cases[] = {
      {0, "world-1970-01-01_00-00-00"},
      {951782400, "world-2000-02-29_00-00-00"},
      {1705312800, "world-2024-01-15_10-00-00"},
      {1709251199, "world-2024-02-29_23-59-59"},
      {1709251200, "world-2024-03-01_00-00-00"},
      {1735689600, "world-2025-01-01_00-00-00"},
      {1767596589, "world-2026-01-05_07-03-09"},
      {1798761599, "world-2026-12-31_23-59-59"},
      {4107542399, "world-2100-02-28_23-59-59"},
      {4107542400, "world-2100-03-01_00-00-00"},
  };
  for (const Case& c : cases) {
    // The fraction of a second is dropped.
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(c.seconds) + std::chrono::milliseconds(999));
    const StemOrFault stem = snapshot_stem(at);
    EXPECT_EQ(stem.fault, std::nullopt);
    EXPECT_EQ(stem.stem, c.stem) << c.seconds;
  }
  // A time before 1970 gives no stem but a fault that says how far back the clock is, here 2 s for
  // -2.
  const StemOrFault before = snapshot_stem(std::chrono::system_clock::time_point(std::chrono::seconds(-2)));
  EXPECT_EQ(before.stem, "");
  EXPECT_EQ(before.fault, "system clock before Unix epoch: the clock reads 2 s before it");
}

TEST(SaveFileTest, TheSaveFolderSitsBesideTheExecutable) {
  const PathOrFault dir = save_dir();
  ASSERT_EQ(dir.fault, std::nullopt);
  // The folder is found from the executable's own path, so the directory the server is started
  // from does not matter.
  EXPECT_EQ(dir.path, fs::read_symlink("/proc/self/exe").parent_path() / "save");
}

}  // namespace save_file_test
}  // namespace ormela::server::commands
