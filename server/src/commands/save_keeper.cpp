#include "commands/save_keeper.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "utils/log.hpp"

namespace ormela::server::commands {
namespace {

constexpr std::string_view kSaveFailedPrefix = "Save failed: ";

// The writer's whole job: the folder, the durable write and the trimming of old saves. Never
// throws: whatever goes wrong is the save's failure.
SaveFailure write_save(SaveFileSystem& fs, const std::filesystem::path& dir, const std::string& file_name,
                       const std::string& text, std::size_t kept) {
  try {
    // An existing folder is fine; one that cannot be made shows up as the write's failure.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    if (SaveFailure failure = write_file_durably(fs, dir, file_name, text)) return failure;
    remove_old_saves(fs, dir, kept);
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("unknown error");
  }
}

void log_saved(const std::filesystem::path& path, std::size_t bytes) {
  utils::log_line("[save] World saved to " + path.string() + " (" + std::to_string(bytes) + " bytes)");
}

}  // namespace

ServerMessage save_reply(const SaveFailure& outcome) {
  if (outcome) return server_msg::Error{std::string(kSaveFailedPrefix) + *outcome};
  return server_msg::SaveComplete{};
}

SaveKeeper::~SaveKeeper() {
  if (writing_ && writing_->done.valid()) writing_->done.wait();
}

std::chrono::steady_clock::time_point SaveKeeper::now() const {
  return settings_.interval_clock ? settings_.interval_clock() : std::chrono::steady_clock::now();
}

std::optional<SaveKeeper::Prepared> SaveKeeper::prepare(const world::GameWorld& world, std::string& failure) {
  if (!workers_) workers_ = std::make_unique<utils::ShareWorkers>(utils::share_helpers_for_this_machine());
  world::persistence::WorldSaveText save = world::persistence::save_to_json(world, room_, workers_.get());
  // A text that is not written keeps its memory for the next save.
  const auto fail = [&](std::string reason) -> std::optional<Prepared> {
    room_.text = std::move(save.text);
    failure = std::move(reason);
    return std::nullopt;
  };
  if (save.refusal) return fail(std::move(*save.refusal));
  std::filesystem::path dir;
  if (settings_.directory) {
    dir = *settings_.directory;
  } else {
    PathOrFault found = save_dir();
    if (found.fault) return fail(std::move(*found.fault));
    dir = std::move(found.path);
  }
  const StemOrFault stem = snapshot_stem(settings_.clock ? settings_.clock() : std::chrono::system_clock::now());
  if (stem.fault) return fail(*stem.fault);
  return Prepared{std::move(save.text), std::move(dir), stem.stem + std::string(kSaveFileExtension)};
}

SaveKeeper::Write SaveKeeper::start_write(Prepared prepared) const {
  Write write;
  write.path = prepared.dir / prepared.file_name;
  write.bytes = prepared.text.size();
  SaveFileSystem& fs = settings_.file_system != nullptr ? *settings_.file_system : system_file_system();
  write.done = std::async(std::launch::async, [&fs, kept = settings_.kept, p = std::move(prepared)]() mutable {
    SaveFailure failure = write_save(fs, p.dir, p.file_name, p.text, kept);
    return Written{std::move(failure), std::move(p.text)};
  });
  return write;
}

void SaveKeeper::conclude(Write& write, network::ConnectionManager* connections) {
  Written written = write.done.get();
  last_outcome_ = std::move(written.failure);
  room_.text = std::move(written.buffer);
  if (!last_outcome_) log_saved(write.path, write.bytes);
  if (connections != nullptr) {
    for (const std::uint64_t conn : write.requesters) connections->send_to(conn, save_reply(last_outcome_));
  }
}

void SaveKeeper::request(std::uint64_t conn_id, const world::GameWorld& world,
                         network::ConnectionManager& connections) {
  if (writing_) {
    writing_->requesters.push_back(conn_id);
    return;
  }
  const auto start = now();
  if (last_start_ && start - *last_start_ < settings_.min_interval) {
    connections.send_to(conn_id, save_reply(last_outcome_));
    return;
  }
  last_start_ = start;
  std::string failure;
  std::optional<Prepared> prepared = prepare(world, failure);
  if (!prepared) {
    last_outcome_ = std::move(failure);
    connections.send_to(conn_id, save_reply(last_outcome_));
    return;
  }
  writing_ = start_write(std::move(*prepared));
  writing_->requesters.push_back(conn_id);
}

bool SaveKeeper::holds(std::uint64_t conn_id) const {
  return writing_ && std::find(writing_->requesters.begin(), writing_->requesters.end(), conn_id) !=
                         writing_->requesters.end();
}

void SaveKeeper::answer_finished(network::ConnectionManager& connections) {
  if (!writing_ || writing_->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  finish(connections);
}

void SaveKeeper::finish(network::ConnectionManager& connections) {
  if (!writing_) return;
  Write write = std::move(*writing_);
  writing_.reset();
  conclude(write, &connections);
}

SaveFailure SaveKeeper::save_now(const world::GameWorld& world) {
  if (writing_) {
    Write earlier = std::move(*writing_);
    writing_.reset();
    conclude(earlier, nullptr);
  }
  last_start_ = now();
  std::string failure;
  std::optional<Prepared> prepared = prepare(world, failure);
  if (!prepared) return last_outcome_ = std::move(failure);
  Write write = start_write(std::move(*prepared));
  conclude(write, nullptr);
  return last_outcome_;
}

}  // namespace ormela::server::commands
