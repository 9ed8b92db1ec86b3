#include "commands/save_keeper.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "utils/exception_text.hpp"
#include "utils/log.hpp"
#include "utils/number_text.hpp"

namespace ormela::server::commands {
namespace {

constexpr std::string_view kSaveFailedPrefix = "Save failed: ";

// The writer's whole job: the folder, the durable write and the trimming of old saves. Never
// throws: whatever goes wrong is the save's failure.
SaveFailure write_save(SaveFileSystem& fs, const std::filesystem::path& dir, const std::string& file_name,
                       std::span<const std::string_view> pieces, std::size_t kept) noexcept {
  try {
    // An existing folder is fine; a new one reaches the disk before the file goes into it.
    if (SaveFailure failure = make_save_folder(fs, dir)) return failure;
    if (SaveFailure failure = write_file_durably(fs, dir, file_name, pieces)) return failure;
    remove_old_saves(fs, dir, kept, file_name);
    return std::nullopt;
  } catch (...) {
    return utils::exception_text_in_flight();
  }
}

void log_saved(const std::filesystem::path& path, std::size_t bytes) noexcept {
  const utils::NumberText count(bytes);
  utils::log_line({"[save] World saved to ", path.native(), " (", count.view(), " bytes)"});
}

// Sends `outcome` to `conn`; a reply that cannot be made (no memory) is lost, the save's outcome
// stands for every later request.
void answer(network::ConnectionManager& connections, std::uint64_t conn, const SaveFailure& outcome) noexcept {
  try {
    connections.send_to(conn, save_reply(outcome));
  } catch (...) {
  }
}

}  // namespace

ServerMessage save_reply(const SaveFailure& outcome) {
  if (outcome) return server_msg::Error{std::string(kSaveFailedPrefix) + *outcome};
  return server_msg::SaveComplete{};
}

SaveKeeper::~SaveKeeper() { conclude_writing(nullptr); }

std::chrono::steady_clock::time_point SaveKeeper::now() const {
  return settings_.interval_clock ? settings_.interval_clock() : std::chrono::steady_clock::now();
}

void SaveKeeper::begin_or_throw(const world::GameWorld& world, std::optional<std::uint64_t> requester) {
  world::persistence::SaveTextPieces save =
      settings_.build_text ? settings_.build_text(world, room_, settings_.workers)
                           : world::persistence::save_to_pieces(world, room_, settings_.workers);
  // A text that is not written keeps its memory for the next save.
  const auto keep_region = [&] { room_.region = world::persistence::kept_region(std::move(save)); };
  if (save.refusal) {
    const std::string refusal = std::move(*save.refusal);  // the text goes with the region
    keep_region();
    throw std::runtime_error(refusal);
  }
  std::filesystem::path dir;
  if (settings_.directory) {
    dir = *settings_.directory;
  } else {
    PathOrFault found = save_dir();
    if (found.fault) {
      keep_region();
      throw std::runtime_error(*found.fault);
    }
    dir = std::move(found.path);
  }
  const StemOrFault stem = snapshot_stem(settings_.clock ? settings_.clock() : std::chrono::system_clock::now());
  if (stem.fault) {
    keep_region();
    throw std::runtime_error(*stem.fault);
  }

  Write write;
  std::string file_name = stem.stem + std::string(kSaveFileExtension);
  write.path = dir / file_name;
  write.bytes = save.size();
  if (requester) {
    write.requesters.push_back(*requester);
    write.held.insert(*requester);
  }
  SaveFileSystem& fs = settings_.file_system != nullptr ? *settings_.file_system : system_file_system();
  // The text moves to the writer, which gives its region back with the outcome.
  auto task = std::make_shared<std::packaged_task<Written()>>(
      [&fs, kept = settings_.kept, dir = std::move(dir), file_name = std::move(file_name),
       text = std::move(save)]() mutable {
        SaveFailure failure = write_save(fs, dir, file_name, text.pieces, kept);
        return Written{std::move(failure), world::persistence::kept_region(std::move(text))};
      });
  write.done = task->get_future();
  if (!writer_) {
    try {
      start_writer();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      throw std::runtime_error(std::string(kWriterThreadFailedPrefix) + utils::exception_text_in_flight());
    }
  }
  writing_.emplace(std::move(write));
  try {
    writer_->post([task] { (*task)(); });
  } catch (...) {
    writing_.reset();
    throw;
  }
}

SaveFailure SaveKeeper::begin(const world::GameWorld& world, std::optional<std::uint64_t> requester) noexcept {
  try {
    begin_or_throw(world, requester);
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    // Whatever the text held is gone; the room lets go of the rest, so the memory is the system's
    // again.
    room_ = {};
    return std::string(kSaveOutOfMemory);
  } catch (...) {
    return utils::exception_text_in_flight();
  }
}

void SaveKeeper::start_writer() {
  if (!writer_) writer_ = std::make_unique<utils::TaskThread>(settings_.start_thread);
}

void SaveKeeper::conclude(Write& write, network::ConnectionManager* connections) noexcept {
  write.done.wait();
  Written written;
  try {
    written = write.done.get();
  } catch (...) {
    written.failure = utils::exception_text_in_flight();
  }
  last_outcome_ = std::move(written.failure);
  room_.region = std::move(written.region);
  if (!last_outcome_) log_saved(write.path, write.bytes);
  if (connections != nullptr) {
    for (const std::uint64_t conn : write.requesters) answer(*connections, conn, last_outcome_);
  }
}

std::vector<std::uint64_t> SaveKeeper::conclude_writing(network::ConnectionManager* connections) noexcept {
  if (!writing_) return {};
  Write write = std::move(*writing_);
  writing_.reset();
  conclude(write, connections);
  return std::move(write.requesters);
}

void SaveKeeper::request(std::uint64_t conn_id, const world::GameWorld& world,
                         network::ConnectionManager& connections) {
  if (writing_) {
    try {
      writing_->requesters.push_back(conn_id);
      try {
        writing_->held.insert(conn_id);
      } catch (...) {
        writing_->requesters.pop_back();
        throw;
      }
    } catch (...) {
      answer(connections, conn_id, std::string(kSaveOutOfMemory));
    }
    return;
  }
  const auto start = now();
  if (last_start_ && start - *last_start_ < settings_.min_interval) {
    answer(connections, conn_id, last_outcome_);
    return;
  }
  // The interval begins with this save whatever becomes of it, and its outcome (from here on the
  // one the interval's requests share) is known at once when no write could begin.
  last_start_ = start;
  last_outcome_ = begin(world, conn_id);
  if (last_outcome_) answer(connections, conn_id, last_outcome_);
}

bool SaveKeeper::holds(std::uint64_t conn_id) const { return writing_ && writing_->held.contains(conn_id); }

std::vector<std::uint64_t> SaveKeeper::answer_finished(network::ConnectionManager& connections) {
  if (!writing_ || writing_->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
  return finish(connections);
}

std::vector<std::uint64_t> SaveKeeper::finish(network::ConnectionManager& connections) {
  return conclude_writing(&connections);
}

SaveFailure SaveKeeper::save_now(const world::GameWorld& world) noexcept {
  conclude_writing(nullptr);
  try {
    last_start_ = now();
  } catch (...) {
    last_start_.reset();
  }
  last_outcome_ = begin(world, std::nullopt);
  if (!last_outcome_) conclude_writing(nullptr);
  try {
    return last_outcome_;
  } catch (...) {
    return std::string(kSaveOutOfMemory);
  }
}

}  // namespace ormela::server::commands
