#include "shell/logic/write_atomic.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/logic/text.h"

namespace dovira {
namespace fs = std::filesystem;

std::string os_error_text(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

namespace {

std::string random_suffix() {
  unsigned char bytes[6];
  randombytes_buf(bytes, sizeof bytes);
  return to_hex(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

bool write_all(int fd, std::string_view bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = os_error_text(errno);
      return false;
    }
    if (n == 0) {
      *error = "failed to write whole buffer";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool sync_fd(int fd, std::string* error) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    *error = os_error_text(errno);
    return false;
  }
  return true;
}

// Fills fd with the bytes and flushes them to disk, keeping the old file's mode when given.
bool fill(int fd, std::string_view bytes, std::optional<mode_t> mode, std::string* error) {
  if (mode && ::fchmod(fd, *mode) != 0) {
    *error = os_error_text(errno);
    return false;
  }
  return write_all(fd, bytes, error) && sync_fd(fd, error);
}

fs::path temp_name(const fs::path& folder, const fs::path& path) {
  return folder / ("." + path.filename().string() + "." + random_suffix() + ".tmp");
}

// The bytes in a new file of the folder under a fresh name (created exclusively: never clobbers a
// file of the user's, never shares bytes with a concurrent writer). The file is first written
// without a name where the system allows it, so a crash while writing leaves nothing behind.
bool write_temp(const fs::path& folder, const fs::path& path, std::string_view bytes, std::optional<mode_t> mode,
                fs::path* tmp, std::string* error) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    bool ok = fill(fd, bytes, mode, error);
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int linked = -1;
    for (int attempt = 0; ok && attempt < 100 && linked != 0; ++attempt) {
      *tmp = temp_name(folder, path);
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp->c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno != EEXIST) break;
    }
    ::close(fd);
    if (!ok) return false;
    if (linked == 0) return true;
    // No /proc to name the file by: write it again under a name.
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp = temp_name(folder, path);
    fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      *error = os_error_text(errno);
      return false;
    }
  }
  if (fd < 0) {
    *error = os_error_text(EEXIST);
    return false;
  }
  bool ok = fill(fd, bytes, mode, error);
  if (::close(fd) != 0 && ok) {
    ok = false;
    *error = os_error_text(errno);
  }
  if (!ok) ::unlink(tmp->c_str());
  return ok;
}

}  // namespace

namespace {

std::optional<std::string> write_replacing(const fs::path& path, std::string_view bytes, bool create_parents) {
  fs::path dir = path.parent_path();
  if (!dir.empty() && create_parents) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return os_error_text(ec.value());
  }
  const fs::path folder = dir.empty() ? fs::path(".") : dir;
  struct stat old {};
  std::optional<mode_t> mode;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;

  fs::path tmp;
  std::string error;
  if (!write_temp(folder, path, bytes, mode, &tmp, &error)) return error;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = os_error_text(errno);
    ::unlink(tmp.c_str());
    return error;
  }
  // The rename itself is made durable by flushing the folder; a failure here loses nothing now.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

// Copies everything from one open file to another, from the start of each.
bool copy_contents(int from, int to, std::string* error) {
  char buf[1 << 16];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = os_error_text(errno);
      return false;
    }
    if (n == 0) return true;
    std::string_view chunk(buf, static_cast<size_t>(n));
    size_t done = 0;
    while (done < chunk.size()) {
      ssize_t w = ::pwrite(to, chunk.data() + done, chunk.size() - done, at + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *error = w < 0 ? os_error_text(errno) : "failed to write whole buffer";
        return false;
      }
      done += static_cast<size_t>(w);
    }
    at += n;
  }
}

// Replaces the content of the open file fd by bytes, in place, and flushes it.
bool overwrite(int fd, std::string_view bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? os_error_text(errno) : "failed to write whole buffer";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    *error = os_error_text(errno);
    return false;
  }
  return sync_fd(fd, error);
}

// A file reached by several names: every name must see the new content, so it is written in place.
// The old content waits in a temporary copy until the new content is on disk, and is put back when
// the new content cannot be written whole.
std::optional<std::string> write_in_place(const fs::path& path, int fd, std::string_view bytes) {
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path keep;
  int kfd = -1;
  for (int attempt = 0; attempt < 100 && kfd < 0; ++attempt) {
    keep = temp_name(folder, path);
    kfd = ::open(keep.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (kfd < 0 && errno != EEXIST) return os_error_text(errno);
  }
  if (kfd < 0) return os_error_text(EEXIST);
  std::string error;
  if (!copy_contents(fd, kfd, &error) || !sync_fd(kfd, &error)) {
    ::close(kfd);
    ::unlink(keep.c_str());
    return error;
  }
  if (overwrite(fd, bytes, &error)) {
    ::close(kfd);
    ::unlink(keep.c_str());
    return std::nullopt;
  }
  // Put the old content back; if even that fails, the copy stays beside the file.
  std::string restore_error;
  struct stat st {};
  bool restored = ::fstat(kfd, &st) == 0 && copy_contents(kfd, fd, &restore_error) &&
                  ::ftruncate(fd, st.st_size) == 0 && sync_fd(fd, &restore_error);
  ::close(kfd);
  if (restored) ::unlink(keep.c_str());
  else error += "; isi lama tersimpan di " + keep.string();
  return error;
}

}  // namespace

std::optional<std::string> write_atomic(const fs::path& path, std::string_view bytes) {
  return write_replacing(path, bytes, true);
}

std::optional<std::string> write_document(const fs::path& path, std::string_view bytes) {
  // Follow a chain of symbolic links to the file it names (at most 40 steps, as the system does).
  fs::path target = path;
  struct stat st {};
  int hops = 0;
  while (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (++hops > 40) return os_error_text(ELOOP);
    std::error_code ec;
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return os_error_text(ec.value());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat open_st {};
    if (::fstat(fd, &open_st) == 0 && S_ISREG(open_st.st_mode) && open_st.st_nlink > 1) {
      auto error = write_in_place(target, fd, bytes);
      ::close(fd);
      return error;
    }
    ::close(fd);
  }
  return write_replacing(target, bytes, false);
}

std::optional<std::string> read_bytes(const fs::path& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = os_error_text(errno);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = os_error_text(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = read_bytes(path, nullptr);
  if (!bytes || utf8_lossy(*bytes) != *bytes) return std::nullopt;
  return bytes;
}

}  // namespace dovira
