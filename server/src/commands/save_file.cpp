#include "commands/save_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "utils/utc_time.hpp"

namespace ormela::server::commands {
namespace {

// Permission bits of a new save file, reduced by the process's file-creation mask.
constexpr mode_t kSaveFileMode = 0666;
// Permission bits of a new save folder (and of any folder made above it), reduced the same way.
constexpr mode_t kSaveFolderMode = 0777;

// A save file's name with '#' for each digit.
constexpr std::string_view kSaveNameShape = "world-####-##-##_##-##-##.json";
constexpr std::string_view kTemporaryPrefix = ".";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool matches_shape(std::string_view name, std::string_view shape) {
  if (name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '#' ? !is_digit(name[i]) : name[i] != shape[i]) return false;
  }
  return true;
}

// Calls fn(entry, name) for each file of the folder (not its subfolders); nothing when the folder
// cannot be read.
template <class Fn>
void each_file_in(const std::filesystem::path& dir, Fn&& fn) {
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code kind_error;
    if (it->is_directory(kind_error)) continue;  // only files are saves
    fn(*it, it->path().filename().string());
  }
}

// Removes each named entry of `dir`, ignoring those that cannot be removed.
void remove_each(SaveFileSystem& fs, const std::filesystem::path& dir, const std::vector<std::string>& names) {
  if (names.empty()) return;
  int dir_fd = -1;
  if (fs.open_directory(dir, dir_fd) != 0) return;
  for (const std::string& name : names) fs.remove_within(dir_fd, name);
  fs.close(dir_fd);
}

int errno_or_io_error() { return errno != 0 ? errno : EIO; }

// Closes the descriptor when it is still open and removes the temporary file; used on failure.
void abandon(SaveFileSystem& fs, int dir_fd, int& fd, const std::string& temp_name) {
  if (fd >= 0) fs.close(fd);
  fd = -1;
  fs.remove_within(dir_fd, temp_name);
}

// The write itself, with the folder open. Nothing on success, else the error number.
int write_in_folder(SaveFileSystem& fs, int dir_fd, const std::string& name, std::span<const std::string_view> pieces) {
  const std::string temp_name = std::string(kTemporaryPrefix) + name + "." + std::to_string(::getpid()) +
                                std::string(kTemporarySuffix);
  int fd = -1;
  int error = fs.create_new(dir_fd, temp_name, fd);
  if (error == EEXIST) {
    // Left behind by a save that was cut off: it is ours to replace.
    fs.remove_within(dir_fd, temp_name);
    error = fs.create_new(dir_fd, temp_name, fd);
  }
  if (error != 0) return error;

  for (const std::string_view text : pieces) {
    std::size_t done = 0;
    while (done < text.size()) {
      std::size_t written = 0;
      error = fs.write_some(fd, text.data() + done, text.size() - done, written);
      if (error == EINTR) continue;
      if (error == 0 && written == 0) error = EIO;  // no progress and no reason: never loop for ever
      if (error != 0) {
        abandon(fs, dir_fd, fd, temp_name);
        return error;
      }
      done += written;
    }
  }
  if ((error = fs.sync(fd)) != 0) {
    abandon(fs, dir_fd, fd, temp_name);
    return error;
  }
  error = fs.close(fd);
  fd = -1;
  if (error != 0) {
    abandon(fs, dir_fd, fd, temp_name);
    return error;
  }
  if ((error = fs.rename_within(dir_fd, temp_name, name)) != 0) {
    abandon(fs, dir_fd, fd, temp_name);
    return error;
  }
  // The new name itself must reach the disk before the save counts as done.
  return fs.sync(dir_fd);
}

}  // namespace

int SaveFileSystem::open_directory(const std::filesystem::path& dir, int& fd) {
  fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? errno_or_io_error() : 0;
}

int SaveFileSystem::create_new(int dir_fd, const std::string& name, int& fd) {
  fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kSaveFileMode);
  return fd < 0 ? errno_or_io_error() : 0;
}

int SaveFileSystem::write_some(int fd, const char* data, std::size_t size, std::size_t& written) {
  const ssize_t n = ::write(fd, data, size);
  if (n < 0) {
    written = 0;
    return errno_or_io_error();
  }
  written = static_cast<std::size_t>(n);
  return 0;
}

int SaveFileSystem::sync(int fd) { return ::fsync(fd) != 0 ? errno_or_io_error() : 0; }

int SaveFileSystem::close(int fd) { return ::close(fd) != 0 ? errno_or_io_error() : 0; }

int SaveFileSystem::rename_within(int dir_fd, const std::string& from, const std::string& to) {
  return ::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) != 0 ? errno_or_io_error() : 0;
}

int SaveFileSystem::remove_within(int dir_fd, const std::string& name) {
  return ::unlinkat(dir_fd, name.c_str(), 0) != 0 ? errno_or_io_error() : 0;
}

int SaveFileSystem::make_directory(const std::filesystem::path& dir) {
  return ::mkdir(dir.c_str(), kSaveFolderMode) != 0 ? errno_or_io_error() : 0;
}

SaveFileSystem& system_file_system() {
  static SaveFileSystem calls;
  return calls;
}

std::string os_error_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

PathOrFault save_dir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {{}, "could not resolve path to server executable (needed for save/): " + os_error_text(error.value())};
  }
  if (!exe.has_parent_path() || exe.parent_path().empty()) {
    return {{}, "server executable has no parent directory: " + exe.string()};
  }
  return {exe.parent_path() / kSaveFolderName, std::nullopt};
}

StemOrFault snapshot_stem(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
  if (since_epoch.count() < 0) {
    return {{}, "system clock before Unix epoch: the clock reads " + std::to_string(-since_epoch.count()) +
                    " s before it"};
  }
  const utils::UtcDateTime t = utils::utc_from_unix_secs(static_cast<std::uint64_t>(since_epoch.count()));
  char stem[96];
  std::snprintf(stem, sizeof stem, "world-%04u-%02u-%02u_%02u-%02u-%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return {stem, std::nullopt};
}

bool is_save_file_name(std::string_view name) { return matches_shape(name, kSaveNameShape); }

bool is_save_temporary_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  if (name.size() < kSaveNameShape.size() + 2 || name[kSaveNameShape.size()] != '.') return false;
  const std::string_view pid = name.substr(kSaveNameShape.size() + 1);
  for (const char c : pid) {
    if (!is_digit(c)) return false;
  }
  return is_save_file_name(name.substr(0, kSaveNameShape.size()));
}

void remove_old_saves(SaveFileSystem& fs, const std::filesystem::path& dir, std::size_t kept,
                      std::string_view just_written) {
  struct Save {
    std::filesystem::file_time_type modified;
    std::string name;
  };
  std::vector<Save> others;
  std::optional<std::filesystem::file_time_type> written_at;
  each_file_in(dir, [&](const std::filesystem::directory_entry& entry, std::string name) {
    if (!is_save_file_name(name)) return;
    // A file that went meanwhile, or whose time cannot be read, counts as the oldest.
    std::error_code time_error;
    const std::filesystem::file_time_type modified = entry.last_write_time(time_error);
    if (name == just_written) {
      if (!time_error) written_at = modified;
      return;
    }
    others.push_back(Save{time_error ? std::filesystem::file_time_type::min() : modified, std::move(name)});
  });
  // The file just written is one of those kept.
  const std::size_t kept_others = kept == 0 ? 0 : kept - 1;
  if (others.size() <= kept_others) return;
  // A file dated after the one just written was dated by a clock that ran ahead: it counts as
  // older than every file dated before it, so such files go first and the real saves stay.
  const auto from_the_future = [&](const Save& save) { return written_at && save.modified > *written_at; };
  std::sort(others.begin(), others.end(), [&](const Save& a, const Save& b) {
    const bool a_ahead = from_the_future(a);
    const bool b_ahead = from_the_future(b);
    if (a_ahead != b_ahead) return a_ahead;
    return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
  });
  std::vector<std::string> oldest;
  oldest.reserve(others.size() - kept_others);
  for (std::size_t i = 0; i < others.size() - kept_others; ++i) oldest.push_back(std::move(others[i].name));
  remove_each(fs, dir, oldest);
}

std::optional<std::string> make_save_folder(SaveFileSystem& fs, const std::filesystem::path& dir) {
  // The folders to make, the one nearest the root first.
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path at = dir; !at.empty() && !std::filesystem::exists(at, error) && !error;
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const int made = fs.make_directory(*it);
    if (made == EEXIST) continue;  // made meanwhile by someone else
    if (made != 0) return os_error_text(made);
    std::filesystem::path parent = it->parent_path();
    if (parent.empty()) parent = ".";
    int parent_fd = -1;
    int synced = fs.open_directory(parent, parent_fd);
    if (synced == 0) {
      synced = fs.sync(parent_fd);
      fs.close(parent_fd);
    }
    if (synced != 0) return os_error_text(synced);
  }
  return std::nullopt;
}

void remove_save_temporaries(SaveFileSystem& fs, const std::filesystem::path& dir) {
  std::vector<std::string> temporaries;
  each_file_in(dir, [&](const std::filesystem::directory_entry&, std::string name) {
    if (is_save_temporary_name(name)) temporaries.push_back(std::move(name));
  });
  remove_each(fs, dir, temporaries);
}

std::optional<std::string> write_file_durably(SaveFileSystem& fs, const std::filesystem::path& dir,
                                              const std::string& name, std::string_view text) {
  return write_file_durably(fs, dir, name, std::span<const std::string_view>(&text, 1));
}

std::optional<std::string> write_file_durably(SaveFileSystem& fs, const std::filesystem::path& dir,
                                              const std::string& name, std::span<const std::string_view> pieces) {
  int dir_fd = -1;
  int error = fs.open_directory(dir, dir_fd);
  if (error == 0) {
    error = write_in_folder(fs, dir_fd, name, pieces);
    fs.close(dir_fd);
  }
  if (error != 0) return os_error_text(error);
  return std::nullopt;
}

}  // namespace ormela::server::commands
