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

}  // namespace

std::optional<std::string> write_atomic(const fs::path& path, std::string_view bytes) {
  fs::path dir = path.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return os_error_text(ec.value());
  }
  struct stat old {};
  bool keep_mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // A fresh name per write: never clobbers a file of the user's and never shares bytes with a
  // concurrent writer of a similar name.
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = (dir.empty() ? fs::path(".") : dir) / ("." + path.filename().string() + "." + random_suffix() + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return os_error_text(errno);
  }
  if (fd < 0) return os_error_text(EEXIST);

  std::string error;
  bool ok = true;
  if (keep_mode && ::fchmod(fd, old.st_mode & 07777) != 0) {
    ok = false;
    error = os_error_text(errno);
  }
  ok = ok && write_all(fd, bytes, &error) && sync_fd(fd, &error);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = os_error_text(errno);
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = os_error_text(errno);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return error;
  }
  // The rename itself is made durable by flushing the folder; a failure here loses nothing now.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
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
