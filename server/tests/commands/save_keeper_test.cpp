// The saves over time: spacing, the write off the loop, shared outcomes, held requesters and the
// trimming of the folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "../support/failing_file_system.hpp"
#include "../support/gated_file_system.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/stderr_capture.hpp"
#include "dispatch_session.hpp"
#include "commands/save_keeper.hpp"
#include "utils/share_workers.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::server::commands {
namespace save_keeper_test {

using namespace testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kOther = 3;
// 10:00:00 UTC on 15 January 2024.
constexpr std::chrono::seconds kJanuary15{1705312800};

// Both clocks under the test's hand: the wall clock names the files, the steady one spaces them.
struct Clocks {
  std::chrono::seconds elapsed{0};
  std::chrono::system_clock::time_point wall() const { return std::chrono::system_clock::time_point(kJanuary15 + elapsed); }
  std::chrono::steady_clock::time_point steady() const { return std::chrono::steady_clock::time_point(elapsed); }
};


constexpr std::size_t kHelpers = 2;

struct KeeperSession : Session {
  Clocks clocks;
  // The text is built with helper threads, as the server builds it.
  utils::ShareWorkers helpers{kHelpers};
  SaveKeeper keeper{saves};

  KeeperSession() {
    saves.workers = &helpers;
    saves.clock = [this] { return clocks.wall(); };
    saves.interval_clock = [this] { return clocks.steady(); };
    queues[kOther] = std::make_shared<Queue>();
    manager.register_connection(kOther, queues[kOther]);
  }
  void save(std::uint64_t conn) { keeper.request(conn, world, manager); }
  // Answers the save under way once it is written.
  void finish() {
    stderr_of([&] { keeper.finish(manager); });
  }
};

const std::vector<ServerMessage> kComplete{server_msg::SaveComplete{}};

TEST(SaveKeeperTest, AtMostOneSaveIsWrittenPerIntervalAndSoonerOnesShareIt) {
  KeeperSession s;
  s.save(kAna);
  s.finish();
  EXPECT_EQ(s.replies(kAna), kComplete);
  // Each later request names another second: a file written for it would show.
  for (const std::chrono::seconds at : {1s, 5s, 9s}) {
    SCOPED_TRACE(at.count());
    s.clocks.elapsed = at;
    s.save(kOther);
    EXPECT_FALSE(s.keeper.holds(kOther));
    EXPECT_EQ(s.replies(kOther), kComplete);
  }
  EXPECT_EQ(s.save_folder.names(), std::vector<std::string>{"world-2024-01-15_10-00-00.json"});

  s.clocks.elapsed = 10s;
  s.save(kOther);
  s.finish();
  EXPECT_EQ(s.replies(kOther), kComplete);
  EXPECT_EQ(s.save_folder.names(),
            (std::vector<std::string>{"world-2024-01-15_10-00-00.json", "world-2024-01-15_10-00-10.json"}));
}

// While the file is written the loop goes on; every requester waits for the one write and is held
// until it is answered.
TEST(SaveKeeperTest, RequestersWaitForTheWriteUnderWay) {
  testing_support::GatedFileSystem gated;
  KeeperSession s;
  // Opened before the keeper goes, whatever the test's outcome, so its write can end.
  const testing_support::GateOpenedOnExit open_on_exit(gated);
  s.saves.file_system = &gated;
  s.save(kAna);
  s.clocks.elapsed = 30s;  // long after: still the same write
  s.save(kOther);
  EXPECT_TRUE(s.keeper.holds(kAna));
  EXPECT_TRUE(s.keeper.holds(kOther));
  EXPECT_FALSE(s.keeper.holds(kNoName));
  s.keeper.answer_finished(s.manager);  // not written yet: nothing to answer
  EXPECT_TRUE(s.replies(kAna).empty());
  EXPECT_TRUE(s.keeper.holds(kAna));

  gated.open();
  s.finish();
  EXPECT_FALSE(s.keeper.holds(kAna));
  EXPECT_FALSE(s.keeper.holds(kOther));
  EXPECT_EQ(s.replies(kAna), kComplete);
  EXPECT_EQ(s.replies(kOther), kComplete);
  EXPECT_EQ(s.save_folder.names(), std::vector<std::string>{"world-2024-01-15_10-00-00.json"});
}

// A failed save is never answered as complete: a sooner request gets the same failure.
TEST(SaveKeeperTest, ASoonerRequestSharesAFailure) {
  KeeperSession s;
  testing_support::FailingFileSystem full_disk(3, ENOSPC);  // the first write
  s.saves.file_system = &full_disk;
  const std::vector<ServerMessage> failed{server_msg::Error{"Save failed: No space left on device (os error 28)"}};
  s.save(kAna);
  s.finish();
  EXPECT_EQ(s.replies(kAna), failed);
  s.clocks.elapsed = 2s;
  s.save(kOther);
  EXPECT_EQ(s.replies(kOther), failed);
  EXPECT_TRUE(s.save_folder.names().empty());
}

// The folder keeps the newest saves by their modification times, the file just written always
// among them: names that sort after the new one (a clock that runs behind) decide nothing. Older
// saves go; files of other names, and folders, stay.
TEST(SaveKeeperTest, TheFolderKeepsTheSavesModifiedLast) {
  KeeperSession s;
  s.saves.kept = 3;
  const std::vector<std::string> others{".world-2020-01-01_00-00-00.json.77.tmp", "notes.txt",
                                        "world-2020-01-01_00-00-00.json.bak", "world-latest.json"};
  for (const std::string& name : others) testing_support::write_text(s.save_folder.path() / name, "x");
  fs::create_directory(s.save_folder.path() / "world-2019-01-01_00-00-00.json");  // a folder is no save
  const auto now = fs::file_time_type::clock::now();
  const std::vector<std::pair<std::string, std::chrono::hours>> older{
      {"world-2099-01-01_00-00-00.json", std::chrono::hours(4)},
      {"world-2020-01-01_00-00-00.json", std::chrono::hours(3)},
      {"world-2099-12-31_00-00-00.json", std::chrono::hours(2)},
      {"world-2099-06-01_00-00-00.json", std::chrono::hours(1)},
  };
  for (const auto& [name, age] : older) {
    testing_support::write_text(s.save_folder.path() / name, "old");
    fs::last_write_time(s.save_folder.path() / name, now - age);
  }
  s.save(kAna);
  s.finish();
  EXPECT_EQ(s.replies(kAna), kComplete);
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"world-2019-01-01_00-00-00.json", "world-2024-01-15_10-00-00.json",
                                   "world-2099-06-01_00-00-00.json", "world-2099-12-31_00-00-00.json"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(s.save_folder.names(), expected);
}

// The file just written stays even when every other save seems newer (a file system whose times
// run ahead of the server's clock) and when only one file is kept.
TEST(SaveFileNamesTest, TheFileJustWrittenIsNeverRemoved) {
  testing_support::ScratchDir folder("just-written");
  const std::string written = "world-2024-01-15_10-00-00.json";
  testing_support::write_text(folder.path() / written, "new");
  fs::last_write_time(folder.path() / written, fs::file_time_type::clock::now() - std::chrono::hours(48));
  for (const char* name : {"world-2099-01-01_00-00-00.json", "world-2000-01-01_00-00-00.json"}) {
    testing_support::write_text(folder.path() / name, "other");
  }
  remove_old_saves(system_file_system(), folder.path(), 1, written);
  EXPECT_EQ(folder.names(), std::vector<std::string>{written});
}

// Files dated after the one just written (by a clock that ran ahead) count as older than all the
// others: they go first, and the real saves stay, the newest longest.
TEST(SaveFileNamesTest, FilesDatedAfterTheOneJustWrittenGoFirst) {
  const std::string written = "world-2024-01-15_10-00-00.json";
  const auto now = fs::file_time_type::clock::now();
  const std::vector<std::pair<std::string, fs::file_time_type>> others{
      {"world-2024-01-15_09-00-00.json", now - std::chrono::hours(1)},
      {"world-2024-01-15_08-00-00.json", now - std::chrono::hours(2)},
      {"world-2099-01-01_00-00-00.json", now + std::chrono::hours(24 * 365)},
      {"world-2099-06-01_00-00-00.json", now + std::chrono::hours(2 * 24 * 365)},
  };
  struct Case {
    std::size_t kept;
    std::vector<std::string> left;  // besides the file just written
  };
  const Case cases[] = {
      {5, {others[0].first, others[1].first, others[2].first, others[3].first}},
      {4, {others[0].first, others[1].first, others[3].first}},
      {3, {others[0].first, others[1].first}},
      {2, {others[0].first}},
      {1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    testing_support::ScratchDir folder("clock-ahead");
    testing_support::write_text(folder.path() / written, "new");
    fs::last_write_time(folder.path() / written, now);
    for (const auto& [name, time] : others) {
      testing_support::write_text(folder.path() / name, "other");
      fs::last_write_time(folder.path() / name, time);
    }
    remove_old_saves(system_file_system(), folder.path(), c.kept, written);
    std::vector<std::string> expected = c.left;
    expected.push_back(written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
  }
}

// A save that fails at any step is answered as failed to everyone waiting for it, and its failure
// is the answer of every request until the interval has passed, even one that would now succeed;
// no earlier outcome stands in for it. After the interval a request tries again.
TEST(SaveKeeperTest, EveryFailureIsTheSavesOutcomeForTheInterval) {
  struct Case {
    const char* name;
    std::function<void(SaveSettings&)> break_save;
    bool two_wait;  // a second request joins the save before it is answered
    std::string error;
  };
  testing_support::FailingFileSystem full_disk(3, ENOSPC);  // the first write
  const std::vector<Case> cases = {
      {"the text finds no memory",
       [](SaveSettings& settings) {
         settings.build_text = [](const world::GameWorld&, world::persistence::SaveTextRoom&,
                                  utils::ShareWorkers*) -> world::persistence::SaveTextPieces {
           throw std::bad_alloc();
         };
       },
       false, "Save failed: out of memory"},
      {"the disk is full", [&](SaveSettings& settings) { settings.file_system = &full_disk; }, true,
       "Save failed: No space left on device (os error 28)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeeperSession s;
    // A save shortly before the interval of the failing one: its success is not replayed.
    s.save(kAna);
    s.finish();
    ASSERT_EQ(s.replies(kAna), kComplete);
    const SaveSettings sound = s.saves;
    c.break_save(s.saves);
    s.clocks.elapsed = 10s;
    s.save(kAna);
    if (c.two_wait) s.save(kOther);
    s.finish();
    const std::vector<ServerMessage> failed{server_msg::Error{c.error}};
    EXPECT_EQ(s.replies(kAna), failed);
    if (c.two_wait) {
      EXPECT_EQ(s.replies(kOther), failed);
    }
    EXPECT_FALSE(s.keeper.holds(kAna));

    s.saves = sound;  // it would succeed now, but the interval is the failed save's
    s.clocks.elapsed = 19s;
    s.save(kOther);
    EXPECT_EQ(s.replies(kOther), failed);
    EXPECT_EQ(s.save_folder.names(), std::vector<std::string>{"world-2024-01-15_10-00-00.json"});

    s.clocks.elapsed = 20s;
    s.save(kOther);
    s.finish();
    EXPECT_EQ(s.replies(kOther), kComplete);
    EXPECT_EQ(s.save_folder.names(),
              (std::vector<std::string>{"world-2024-01-15_10-00-00.json", "world-2024-01-15_10-00-20.json"}));
  }
}

// The writer thread is started once, by the first save unless the server started it before: a
// save whose writer cannot start fails, and its failure is the answer of its interval; the next
// save after the interval starts the writer and is written.
TEST(SaveKeeperTest, ASaveWhoseWriterCannotStartFailsAndTheNextOneStartsIt) {
  const std::string no_thread = std::make_error_code(std::errc::resource_unavailable_try_again).message();
  KeeperSession s;
  const SaveSettings sound = s.saves;
  s.saves.start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  s.save(kAna);
  const std::vector<ServerMessage> failed{
      server_msg::Error{"Save failed: the writer thread could not start: " + no_thread}};
  EXPECT_EQ(s.replies(kAna), failed);
  EXPECT_FALSE(s.keeper.holds(kAna));
  s.saves = sound;
  s.clocks.elapsed = 9s;
  s.save(kOther);
  EXPECT_EQ(s.replies(kOther), failed);
  s.clocks.elapsed = 10s;
  s.save(kAna);
  s.finish();
  EXPECT_EQ(s.replies(kAna), kComplete);
  EXPECT_EQ(s.save_folder.names(), std::vector<std::string>{"world-2024-01-15_10-00-10.json"});
}

// The orderly stop's save answers its failure whatever it is, memory and threads included; it
// never throws.
TEST(SaveKeeperTest, TheStopSaveAnswersEveryFailure) {
  KeeperSession s;
  s.saves.build_text = [](const world::GameWorld&, world::persistence::SaveTextRoom&,
                          utils::ShareWorkers*) -> world::persistence::SaveTextPieces { throw std::bad_alloc(); };
  EXPECT_EQ(s.keeper.save_now(s.world), std::string("out of memory"));
  s.saves.build_text = {};
  s.saves.start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_EQ(s.keeper.save_now(s.world),
            "the writer thread could not start: " +
                std::make_error_code(std::errc::resource_unavailable_try_again).message());
  EXPECT_TRUE(s.save_folder.names().empty());
}

// The orderly stop's save waits for nothing but its own write, whenever the last save was.
TEST(SaveKeeperTest, TheStopSaveIgnoresTheIntervalAndWaitsForItsFile) {
  KeeperSession s;
  s.save(kAna);
  s.finish();
  s.clocks.elapsed = 1s;
  s.world.tick = 77;
  std::string log;
  SaveFailure outcome;
  log = stderr_of([&] { outcome = s.keeper.save_now(s.world); });
  EXPECT_EQ(outcome, std::nullopt);
  const fs::path file = s.save_folder.path() / "world-2024-01-15_10-00-01.json";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(log, "[save] World saved to " + file.string() + " (" + std::to_string(fs::file_size(file)) + " bytes)\n");
}

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each save is built in the memory of the one before, by the helper threads: a world that grew
// and then shrank is still written exactly as one thread writes it alone, nothing of the longer
// text before left in the file.
TEST(SaveKeeperTest, SavesInTheMemoryOfTheLastWriteTheWholeWorld) {
  constexpr std::size_t kEntities = 3 * world::persistence::kSavedEntitiesPerPiece;
  constexpr std::size_t kKeptAfterShrinking = 7;
  KeeperSession s;
  std::vector<world::Entity> added;
  for (std::size_t i = 0; i < kEntities; ++i) {
    const world::Entity e = s.world.store_entity(Mood{static_cast<double>(i)});
    s.world.register_id(e, "mood-" + std::to_string(i));
    added.push_back(e);
  }
  const auto save_and_read = [&](std::chrono::seconds at, const std::string& file) {
    s.clocks.elapsed = at;
    s.save(kAna);
    s.finish();
    EXPECT_EQ(s.replies(kAna), kComplete);
    return file_text(s.save_folder.path() / file);
  };
  const std::string big = world::persistence::save_to_json(s.world).text;
  EXPECT_EQ(save_and_read(0s, "world-2024-01-15_10-00-00.json"), big);

  for (std::size_t i = kKeptAfterShrinking; i < added.size(); ++i) s.world.destroy_entity(added[i]);
  s.world.finalize_destroy_list(s.world.take_destroy_list());
  const std::string small = world::persistence::save_to_json(s.world).text;
  ASSERT_LT(small.size(), big.size());
  EXPECT_EQ(save_and_read(10s, "world-2024-01-15_10-00-10.json"), small);
  EXPECT_EQ(save_and_read(20s, "world-2024-01-15_10-00-20.json"), small);
}

TEST(SaveFileNamesTest, SaveAndTemporaryNames) {
  struct Case {
    const char* name;
    bool save;
    bool temporary;
  };
  const Case cases[] = {
      {"world-2024-01-15_10-00-00.json", true, false},
      {".world-2024-01-15_10-00-00.json.1234.tmp", false, true},
      {".world-2024-01-15_10-00-00.json..tmp", false, false},
      {".world-2024-01-15_10-00-00.json.12a.tmp", false, false},
      {"world-2024-01-15_10-00-00.json.1234.tmp", false, false},
      {".notes.json.1234.tmp", false, false},
      {"world-2024-1-15_10-00-00.json", false, false},
      {"world-2024-01-15_10-00-00.jsonx", false, false},
      {"world-2024-01-15 10-00-00.json", false, false},
      {"world-202a-01-15_10-00-00.json", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_save_file_name(c.name), c.save);
    EXPECT_EQ(is_save_temporary_name(c.name), c.temporary);
  }
}

TEST(SaveFileNamesTest, LeftoverTemporariesAreRemovedAndNothingElse) {
  testing_support::ScratchDir folder("leftovers");
  const std::vector<std::string> kept{"notes.tmp", "world-2024-01-15_10-00-00.json", ".world-x.json.1.tmp"};
  for (const std::string& name : kept) testing_support::write_text(folder.path() / name, "x");
  testing_support::write_text(folder.path() / ".world-2024-01-15_10-00-00.json.4242.tmp", "cut off");
  testing_support::write_text(folder.path() / ".world-2023-02-01_00-00-00.json.7.tmp", "cut off");
  remove_save_temporaries(system_file_system(), folder.path());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.names(), expected);
  // A folder that does not exist has nothing to remove.
  remove_save_temporaries(system_file_system(), folder.path() / "missing");
}

}  // namespace save_keeper_test
}  // namespace ormela::server::commands
