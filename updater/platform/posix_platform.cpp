/*
 * Carries out the updater core's file, process, registry, clock, message and crash requests with
 * Linux system calls, and answers them with Windows-style error codes. Core paths use backslashes
 * in UTF-16; they are turned into slash-separated UTF-8 on the way in and back on the way out.
 * Most file operations first split the path with resolve(), act on the resulting folder descriptor
 * and last name, then translate errno. Process and registry handles are indexes into tables that
 * live in the platform object, while file handles are plain descriptors. Crash state is global to
 * the process, because a signal handler receives no object.
 */
#include "updater/platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "updater/text.h"

extern char** environ;

namespace updater {

// Converts the encoding first and the separators second, so "data\a.txt" becomes "data/a.txt". A
// backslash can never reach the system as part of a file name, which is why listDirectory() stops
// at names that contain one.
std::string toSystemPath(const std::u16string& path) {
  std::string s = utf8(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::u16string fromSystemPath(const std::string& path) {
  std::u16string s = utf16(path);
  std::replace(s.begin(), s.end(), u'/', u'\\');
  return s;
}

// Several errno values share one code, so the mapping cannot be reversed: EACCES, EPERM, EROFS and
// EISDIR all come back as access denied. An errno without a case becomes the general failure code,
// so a nonzero errno is not reported as 0 through the default branch. Callers that need a finer
// meaning for ENOENT go through codeOf() or test it themselves.
uint32_t PosixPlatform::windowsCode(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return win::kFileNotFound;
    case ENOTDIR: return win::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return win::kAccessDenied;
    case ETXTBSY:
    case EBUSY: return win::kSharingViolation;
    case EINVAL:
    case ESRCH: return win::kInvalidParameter;
    case ENOSPC:
    case EDQUOT: return win::kDiskFull;
    case ENAMETOOLONG: return win::kFilenameTooLong;
    case ENOTEMPTY: return win::kDirNotEmpty;
    case EEXIST: return win::kAlreadyExists;
    case EXDEV: return win::kNotSameDevice;
    case ELOOP: return win::kCantResolveFilename;
    case EMFILE:
    case ENFILE: return win::kTooManyOpenFiles;
    case ENOMEM: return win::kNotEnoughMemory;
    case EIO: return win::kIoDevice;
    default: return win::kGenFailure;
  }
}

namespace {

// A path split into a folder descriptor and the last name inside it.
struct Resolved {
  int dirfd = AT_FDCWD;
  std::string leaf;
  // True only when dirfd was opened by resolve(); AT_FDCWD is a marker, not a descriptor, and must
  // not be closed.
  bool owned = false;
  Resolved() = default;
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;
  ~Resolved() {
    if (owned) ::close(dirfd);
  }
};

// Absolute paths are taken as they are; a relative path is walked from the
// current folder one component at a time, refusing to pass through a link.
uint32_t resolve(const std::u16string& path, Resolved& out) {
  std::string p = toSystemPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return win::kPathNotFound;
  // The system calls take C strings and would stop at an embedded zero, acting on a shorter path
  // than the one given.
  if (p.find('\0') != std::string::npos) return win::kInvalidName;
  if (p[0] == '/') {
    out.leaf = p;
    return 0;
  }
  size_t start = 0;
  int fd = AT_FDCWD;
  while (true) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) break;
    std::string comp = p.substr(start, slash - start);
    start = slash + 1;
    // Doubled separators yield an empty component: "a//b" walks like "a/b".
    if (comp.empty()) continue;
    // O_PATH is enough because the descriptor only serves as a starting point for later *at()
    // calls; it needs no read permission on the folder.
    int next = ::openat(fd, comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before the close below, which may overwrite errno.
    int err = errno;
    if (fd != AT_FDCWD) ::close(fd);
    if (next < 0) return (err == ENOENT || err == ENOTDIR || err == ELOOP) ? win::kPathNotFound
                                                                         : PosixPlatform::windowsCode(err);
    fd = next;
  }
  out.dirfd = fd;
  out.owned = fd != AT_FDCWD;
  out.leaf = p.substr(start);
  return 0;
}

// ENOENT is "file not found" when the folder exists, else "path not found".
uint32_t missingCode(const Resolved& r) {
  if (r.dirfd != AT_FDCWD || r.leaf.empty() || r.leaf[0] != '/') return win::kFileNotFound;
  std::string parent = r.leaf.substr(0, r.leaf.find_last_of('/'));
  if (parent.empty()) parent = "/";
  struct stat st;
  return (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? win::kFileNotFound : win::kPathNotFound;
}

// Takes errno as a value because missingCode() calls stat(), which can change errno.
uint32_t codeOf(int err, const Resolved& r) { return err == ENOENT ? missingCode(r) : PosixPlatform::windowsCode(err); }

// A single write may accept fewer bytes than asked, so the loop advances by what was taken until
// nothing is left. Interrupted calls are repeated. On false, errno still holds the reason, which
// callers read straight away; a size of 0 succeeds without a call. It uses nothing but write(), so
// the crash record can use it too.
bool writeAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Folds ASCII letters only; other characters compare by their code unit.
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// "*" or "*.ext"; letter case ignored.
bool matchesPattern(const std::u16string& name, const std::u16string& pattern) {
  if (pattern == u"*") return true;
  if (pattern.size() < 1 || pattern[0] != u'*') return equalsIgnoreCase(name, pattern);
  std::u16string_view suffix = std::u16string_view(pattern).substr(1);
  return name.size() >= suffix.size() && equalsIgnoreCase(std::u16string_view(name).substr(name.size() - suffix.size()), suffix);
}

// Deletes everything inside the open folder `fd` without following links.
bool clearFolder(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // Looks at the entry itself, not at a link's target, so a link to a folder takes the unlink
    // branch below and its target is left alone.
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if the entry has been swapped for a link since the
      // fstatat() above. The recursion closes `sub`, and holds one open folder per level of depth.
      int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || !clearFolder(sub)) ok = false;
      if (::unlinkat(::dirfd(dir), e->d_name, AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(::dirfd(dir), e->d_name, 0) != 0) {
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

// An empty XDG_CONFIG_HOME counts as unset. When HOME is missing or empty too, the result is
// exactly "/.config", a value environment() tests for to recognise that no home is known.
std::string configHome() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return x;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

// Each registry key is a folder below this root and each value is a file inside its key's folder.
// The trailing slash lets regOpenKey() append the relative key path directly.
std::string registryRoot() { return configHome() + "/Quillmar/registry/HKCU/"; }

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates toward zero, so negative values are shifted first to round down; doe then
  // stays within 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year that began in the previous calendar year,
  // hence the extra 1.
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Crash handling state: one handler per process.
CrashHandler g_crashHandler = nullptr;
// g_previous uses the same indexes: the action saved at position i belongs to the signal at
// position i. Adding a signal means changing the array size and the loop bounds of 4 as well.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction g_previous[4];
// A stack overflow raises SIGSEGV with no room left on the normal stack, so the handler needs
// memory of its own. It is static so that nothing has to be allocated during a crash.
alignas(16) char g_altStack[64 * 1024];

// Runs the registered handler first, then passes the signal on to whatever was installed before.
// The saved action is called directly in the form its SA_SIGINFO flag indicates, since the two
// forms take different arguments. Default and ignored actions are not callable, so both fall
// through to the end, where the default action is restored and the signal raised again.
void onCrashSignal(int sig, siginfo_t* info, void* context) {
  // A handler stuck on a lock the crash left held must not hang the process:
  // the alarm's default action ends it.
  ::alarm(10);
  CrashInfo ci;
  ci.signal = sig;
  ci.faultAddress = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
  ci.context = context;
  if (g_crashHandler) g_crashHandler(ci);
  for (size_t i = 0; i < 4; ++i) {
    if (kCrashSignals[i] != sig) continue;
    const struct sigaction& prev = g_previous[i];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
      prev.sa_sigaction(sig, info, context);
      return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
      return;
    }
  }
  // Nobody else: the system's default action ends the process.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Async-signal-safe text building for the crash record.
struct RecordWriter {
  int fd;
  void text(const char* s) { writeAll(fd, s, std::strlen(s)); }
  // Prints fixed-width output, "0x" plus 16 digits, highest digit first: the shift runs from 60
  // down to 0 in steps of 4.
  void hex(uint64_t v) {
    char buf[19] = "0x";
    for (int i = 0; i < 16; ++i) buf[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 0xF];
    writeAll(fd, buf, 18);
  }
  // Fills the buffer from the end, since digits come out lowest first. The do-while makes 0 print
  // as "0", and 24 bytes hold the 20 digits of the largest 64-bit value.
  void dec(uint64_t v) {
    char buf[24];
    int pos = 24;
    do {
      buf[--pos] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    writeAll(fd, buf + pos, static_cast<size_t>(24 - pos));
  }
};

}  // namespace

PosixPlatform::PosixPlatform(int argc, char** argv) {
  // The words are copied into argv_, from which commandLineWords() later serves them.
  for (int i = 0; i < argc; ++i) argv_.emplace_back(argv[i] ? argv[i] : "");
  // The offset is taken once: the crash handler may not call localtime_r.
  time_t now = ::time(nullptr);
  struct tm tm;
  if (::localtime_r(&now, &tm)) utcOffsetSeconds_ = tm.tm_gmtoff;
}

bool PosixPlatform::restrictLibrarySearch() {
  // The loader has finished before main and never searches the program's
  // folder: the program is built without RPATH/RUNPATH.
  return true;
}

uint32_t PosixPlatform::executablePath(std::u16string& out) {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink() cuts a long target without an error, so a completely filled buffer is treated as
  // too long. It also adds no terminating zero, which is why the string is built from the length.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return n <= 0 ? windowsCode(errno) : win::kFilenameTooLong;
  out = fromSystemPath(std::string(buf, static_cast<size_t>(n)));
  return 0;
}

bool PosixPlatform::commandLineWords(std::vector<std::u16string>& out) {
  out.clear();
  for (const auto& a : argv_) out.push_back(utf16(a));
  return true;
}

// firstError reports a failure to start or an empty result; endError reports why the enumeration
// stopped, and entries gathered up to then are still returned. "." and ".." get no special
// treatment, so the pattern "*" lists them as directories and callers that recurse must skip them.
DirListing PosixPlatform::listDirectory(const std::u16string& folder, const std::u16string& pattern) {
  DirListing result;
  Resolved r;
  if (uint32_t code = resolve(folder, r); code != 0) {
    result.firstError = code;
    return result;
  }
  // A relative folder must not be a link in its last component either, in line with resolve(); an
  // absolute one may be. Reading leaf[0] is valid because resolve() refuses empty paths and strips
  // trailing slashes.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (r.dirfd != AT_FDCWD || r.leaf[0] != '/' ? O_NOFOLLOW : 0);
  int fd = ::openat(r.dirfd, r.leaf.c_str(), flags);
  if (fd < 0) {
    int err = errno;
    // A missing folder is a missing path from the caller's view, and a file in the folder's place
    // gets the invalid-directory code.
    result.firstError = err == ENOENT ? win::kPathNotFound : err == ENOTDIR ? win::kDirectory : windowsCode(err);
    return result;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    result.firstError = windowsCode(errno);
    ::close(fd);
    return result;
  }
  while (true) {
    // readdir() returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) result.endError = windowsCode(errno);
      break;
    }
    if (std::strchr(e->d_name, '\\')) {
      // Not representable in the core's path form.
      result.endError = win::kInvalidName;
      break;
    }
    DirEntry entry;
    entry.name = utf16(e->d_name);
    if (!matchesPattern(entry.name, pattern)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      result.endError = windowsCode(errno);
      break;
    }
    // Links are reported as links even when they point to a folder, because the lookup above does
    // not follow them.
    entry.kind = S_ISDIR(st.st_mode) ? EntryKind::directory : S_ISLNK(st.st_mode) ? EntryKind::link : EntryKind::file;
    result.entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  // A stable order, like the file system's name order, so runs are repeatable.
  std::sort(result.entries.begin(), result.entries.end(), [](const DirEntry& a, const DirEntry& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char16_t x, char16_t y) { return upper(x) < upper(y); });
  });
  // A search that ran to its end without a match is "file not found"; one that broke off keeps its
  // real reason in endError.
  if (result.entries.empty() && result.endError == win::kNoMoreFiles) result.firstError = win::kFileNotFound;
  return result;
}

uint32_t PosixPlatform::openReadExisting(const std::u16string& path, FileHandle& out) {
  Resolved r;
  if (uint32_t code = resolve(path, r); code != 0) return code;
  // A link as the last name is refused, and the open fails with ELOOP.
  int fd = ::openat(r.dirfd, r.leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return codeOf(errno, r);
  struct stat st;
  // Opening a folder read-only succeeds here, so folders have to be turned away explicitly.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return win::kAccessDenied;
  }
  out.id = fd;
  return 0;
}

// Keeps reading until the buffer is full or the file ends, so a return of 0 with `got` below
// `size` means end of file. On an error `got` still tells how many bytes arrived before it.
uint32_t PosixPlatform::readFile(FileHandle h, void* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  auto* p = static_cast<char*>(buffer);
  while (got < size) {
    ssize_t n = ::read(static_cast<int>(h.id), p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return windowsCode(errno);
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return 0;
}

// Creates the file or empties an existing one. The mode 0644 applies only to a new file and is
// reduced by the process's umask.
uint32_t PosixPlatform::createAlways(const std::u16string& path, FileHandle& out) {
  Resolved r;
  if (uint32_t code = resolve(path, r); code != 0) return code;
  int fd = ::openat(r.dirfd, r.leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return codeOf(errno, r);
  out.id = fd;
  return 0;
}

uint32_t PosixPlatform::writeFile(FileHandle h, const void* data, uint32_t size) {
  return writeAll(static_cast<int>(h.id), data, size) ? 0 : windowsCode(errno);
}

uint32_t PosixPlatform::flushFile(FileHandle h) { return ::fsync(static_cast<int>(h.id)) == 0 ? 0 : windowsCode(errno); }

void PosixPlatform::closeFile(FileHandle h) {
  if (h.valid()) ::close(static_cast<int>(h.id));
}

uint32_t PosixPlatform::deleteFile(const std::u16string& path) {
  Resolved r;
  if (uint32_t code = resolve(path, r); code != 0) return code;
  struct stat st;
  if (::fstatat(r.dirfd, r.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return codeOf(errno, r);
  // Checked beforehand so that a folder gives a fixed answer, access denied, instead of whichever
  // errno unlinkat() would choose. A link is removed itself, not its target.
  if (S_ISDIR(st.st_mode)) return win::kAccessDenied;
  return ::unlinkat(r.dirfd, r.leaf.c_str(), 0) == 0 ? 0 : codeOf(errno, r);
}

uint32_t PosixPlatform::copyFile(const std::u16string& from, const std::u16string& to) {
  Resolved rs;
  if (uint32_t code = resolve(from, rs); code != 0) return code;
  int src = ::openat(rs.dirfd, rs.leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (src < 0) return codeOf(errno, rs);
  struct stat st;
  if (::fstat(src, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(src);
    return win::kAccessDenied;
  }
  Resolved rd;
  // From here on errors are collected in `code` instead of returned, because `src` is open and has
  // to reach the close at the end.
  uint32_t code = resolve(to, rd);
  int dst = -1;
  if (code == 0) {
    // The umask can strip bits from the mode given here, and an existing target keeps its old
    // mode; the fchmod() after the copy sets the exact one.
    dst = ::openat(rd.dirfd, rd.leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (dst < 0) code = codeOf(errno, rd);
  }
  if (code == 0) {
    char buf[64 * 1024];
    while (true) {
      ssize_t n = ::read(src, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        code = windowsCode(errno);
        break;
      }
      if (n == 0) break;
      if (!writeAll(dst, buf, static_cast<size_t>(n))) {
        code = windowsCode(errno);
        break;
      }
    }
    if (code == 0) {
      // Keep the mode (the exec bit) and the modification time, as a copy does.
      ::fchmod(dst, st.st_mode & 07777);
      // Set after the last write, since each write moves the modification time to the present.
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      ::futimens(dst, times);
    }
  }
  if (dst >= 0) ::close(dst);
  ::close(src);
  return code;
}

// renameat() puts the new name in place in one step, so others see either the old target or the
// new file. It works only within one file system; across two it fails with EXDEV, reported as "not
// same device".
uint32_t PosixPlatform::moveReplace(const std::u16string& from, const std::u16string& to) {
  Resolved a, b;
  if (uint32_t code = resolve(from, a); code != 0) return code;
  if (uint32_t code = resolve(to, b); code != 0) return code;
  return ::renameat(a.dirfd, a.leaf.c_str(), b.dirfd, b.leaf.c_str()) == 0 ? 0 : codeOf(errno, a);
}

// The kernel tests for an existing target and renames in one step, so no other process can slip a
// file in between. An existing target is reported as "already exists".
uint32_t PosixPlatform::moveNoReplace(const std::u16string& from, const std::u16string& to) {
  Resolved a, b;
  if (uint32_t code = resolve(from, a); code != 0) return code;
  if (uint32_t code = resolve(to, b); code != 0) return code;
  if (::renameat2(a.dirfd, a.leaf.c_str(), b.dirfd, b.leaf.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean the flag itself is unsupported; any other is the real result of the
  // move.
  if (errno != EINVAL && errno != ENOSYS) return codeOf(errno, a);
  // File systems without the flag: link then unlink never replaces either.
  if (::linkat(a.dirfd, a.leaf.c_str(), b.dirfd, b.leaf.c_str(), 0) != 0) return codeOf(errno, a);
  ::unlinkat(a.dirfd, a.leaf.c_str(), 0);
  return 0;
}

uint32_t PosixPlatform::deleteAtReboot(const std::u16string& path) {
  // An open or running file can be removed at once here; the end state is the same.
  deleteFile(path);
  return 0;
}

uint32_t PosixPlatform::createDirectory(const std::u16string& path) {
  Resolved r;
  if (uint32_t code = resolve(path, r); code != 0) return code;
  if (::mkdirat(r.dirfd, r.leaf.c_str(), 0755) == 0) return 0;
  int err = errno;
  // mkdirat() gives ENOENT when a parent is missing, not the new folder, so it is always a path
  // error here.
  return err == ENOENT ? win::kPathNotFound : windowsCode(err);
}

// Succeeds only on an empty folder; removeTree() is the one that empties it first.
uint32_t PosixPlatform::removeDirectory(const std::u16string& path) {
  Resolved r;
  if (uint32_t code = resolve(path, r); code != 0) return code;
  return ::unlinkat(r.dirfd, r.leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : codeOf(errno, r);
}

// A file or link at the path is simply unlinked. For a folder, clearFolder() empties it and closes
// `fd`, then the folder itself is removed. If that last step fails its error is returned; an
// access-denied result covers the case where something inside reported a failure yet the folder
// still went away.
uint32_t PosixPlatform::removeTree(const std::u16string& path) {
  Resolved r;
  if (uint32_t code = resolve(path, r); code != 0) return code;
  struct stat st;
  if (::fstatat(r.dirfd, r.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return codeOf(errno, r);
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(r.dirfd, r.leaf.c_str(), 0) == 0 ? 0 : codeOf(errno, r);
  int fd = ::openat(r.dirfd, r.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return codeOf(errno, r);
  bool ok = clearFolder(fd);
  if (::unlinkat(r.dirfd, r.leaf.c_str(), AT_REMOVEDIR) != 0) return codeOf(errno, r);
  return ok ? 0 : win::kAccessDenied;
}

// Uses stat(), so links are followed, unlike the operations that go through resolve(). Any failure
// counts as "no".
bool PosixPlatform::isDirectory(const std::u16string& path) {
  struct stat st;
  return ::stat(toSystemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixPlatform::sameFile(const std::u16string& a, const std::u16string& b) {
  struct stat sa, sb;
  if (::stat(toSystemPath(a).c_str(), &sa) != 0 || ::stat(toSystemPath(b).c_str(), &sb) != 0) return false;
  // Device and inode together identify a file, so different spellings, links and hard links of one
  // file compare equal.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

uint32_t PosixPlatform::currentDirectory(std::u16string& out) {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return windowsCode(errno);
  // c_str() ends the text at the first zero and drops the unused rest of the 4096-byte buffer.
  out = fromSystemPath(buf.c_str());
  return 0;
}

uint32_t PosixPlatform::currentProcessId() { return static_cast<uint32_t>(::getpid()); }
uint32_t PosixPlatform::currentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

// Returns the start time as the kernel gives it, in clock ticks since boot, not as a calendar
// time. It serves to tell two processes with the same id apart. 0 means the process is gone or its
// record could not be read.
uint64_t PosixPlatform::processStartTime(uint32_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[2048];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  // The command name in parentheses may hold blanks: count fields after its end.
  char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  ++p;
  // Fields 3 (state) to 21 follow; start time is field 22.
  for (int field = 3; field < 22 && *p; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  return std::strtoull(p, nullptr, 10);
}

uint32_t PosixPlatform::openProcess(uint32_t pid, bool /*withTerminate*/, ProcessHandle& out) {
  // pid_t is signed, so larger values would turn negative in the cast.
  if (pid == 0 || pid > 0x7FFFFFFF) return win::kInvalidParameter;
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return windowsCode(errno);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  OpenedProcess p;
  p.pidfd = fd;
  p.pid = pid;
  // Read after the descriptor pins the process: while it has not ended the
  // id cannot have been handed to another one, and once it has ended the
  // wait answers at once whatever this reads.
  p.startTime = processStartTime(pid);
  if (p.startTime == 0) {
    ::close(fd);
    return win::kInvalidParameter;
  }
  // Entries are added but never removed, so an index handed out as a handle keeps pointing at the
  // same process even after others are closed.
  processes_.push_back(p);
  out.id = static_cast<int64_t>(processes_.size() - 1);
  return 0;
}

uint32_t PosixPlatform::processCreationTime(ProcessHandle h, uint64_t& out) {
  if (!h.valid() || static_cast<size_t>(h.id) >= processes_.size()) return win::kInvalidParameter;
  out = processes_[static_cast<size_t>(h.id)].startTime;
  return 0;
}

// True only if the process runs the very file at `imagePath`, compared by device and inode, and
// its /proc folder belongs to the current real user. Anything that cannot be looked up, such as a
// process that has ended, gives false.
bool PosixPlatform::processIsClient(ProcessHandle h, const std::u16string& imagePath) {
  if (!h.valid() || static_cast<size_t>(h.id) >= processes_.size()) return false;
  const OpenedProcess& p = processes_[static_cast<size_t>(h.id)];
  std::string proc = "/proc/" + std::to_string(p.pid);
  struct stat image, expected, owner;
  if (::stat((proc + "/exe").c_str(), &image) != 0) return false;
  if (::stat(toSystemPath(imagePath).c_str(), &expected) != 0) return false;
  if (::stat(proc.c_str(), &owner) != 0) return false;
  return image.st_dev == expected.st_dev && image.st_ino == expected.st_ino && owner.st_uid == ::getuid();
}

WaitResult PosixPlatform::waitProcess(ProcessHandle h, uint32_t milliseconds) {
  if (!h.valid() || static_cast<size_t>(h.id) >= processes_.size()) return {WaitOutcome::failed, win::kInvalidParameter};
  // A pidfd becomes readable when its process ends, so poll() serves as a wait with a timeout.
  struct pollfd pfd = {processes_[static_cast<size_t>(h.id)].pidfd, POLLIN, 0};
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (true) {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The remaining time is worked out anew on each pass, so signals do not lengthen the wait:
    // with 500 ms asked and an interruption after 200, the next poll() gets 300. The monotonic
    // clock is unaffected by changes to the system time. A timeout of 0 still polls once.
    long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    long long left = static_cast<long long>(milliseconds) - elapsed;
    int r = ::poll(&pfd, 1, static_cast<int>(left < 0 ? 0 : left));
    if (r > 0) return {WaitOutcome::signaled, 0};
    if (r == 0) return {WaitOutcome::timeout, 0};
    if (errno != EINTR) return {WaitOutcome::failed, windowsCode(errno)};
  }
}

uint32_t PosixPlatform::terminateProcess(ProcessHandle h, uint32_t /*exitCode*/) {
  // The exit code cannot be chosen here; the process ends by SIGKILL.
  if (!h.valid() || static_cast<size_t>(h.id) >= processes_.size()) return win::kInvalidParameter;
  int fd = processes_[static_cast<size_t>(h.id)].pidfd;
  // Signalling through the descriptor reaches exactly the opened process, even if its number has
  // since been given to another. Success means the signal was sent; use waitProcess() to learn
  // when the process has ended.
  return ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0 ? 0 : windowsCode(errno);
}

void PosixPlatform::closeProcess(ProcessHandle h) {
  if (!h.valid() || static_cast<size_t>(h.id) >= processes_.size()) return;
  OpenedProcess& p = processes_[static_cast<size_t>(h.id)];
  if (p.pidfd >= 0) ::close(p.pidfd);
  // The slot stays in the table with -1, so a second close does nothing and cannot hit a
  // descriptor number that has been reused.
  p.pidfd = -1;
}

void PosixPlatform::sleepMs(uint32_t milliseconds) {
  struct timespec ts = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When interrupted, nanosleep() stores the unslept time back into `ts`, so the loop continues
  // with the remainder. 1500 ms starts as 1 s and 500000000 ns.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool PosixPlatform::isElevated() { return ::geteuid() == 0; }

// Adds the offset stored by the constructor and does the calendar arithmetic itself, so it takes
// no locks and can run inside the crash handler.
LocalTime PosixPlatform::localTime() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  long long t = static_cast<long long>(ts.tv_sec) + utcOffsetSeconds_;
  // Rounds down for times before 1970: t = -1 gives day -1 and second 86399, which is 23:59:59 on
  // the day before.
  long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  long long secs = t - days * 86400;
  LocalTime lt;
  civilFromDays(days, lt.year, lt.month, lt.day);
  lt.hour = static_cast<int>(secs / 3600);
  lt.minute = static_cast<int>(secs / 60 % 60);
  lt.second = static_cast<int>(secs % 60);
  return lt;
}

// Slashes in the value become backslashes, as in every path handed to the core. A real variable
// wins over the APPDATA substitute, even when it is set to an empty string.
bool PosixPlatform::environment(const std::u16string& name, std::u16string& out) {
  std::string n = utf8(name);
  if (n.empty() || n.find('=') != std::string::npos) return false;
  if (const char* v = std::getenv(n.c_str())) {
    out = fromSystemPath(v);
    return true;
  }
  if (n == "APPDATA") {
    // The per-user application data folder.
    std::string home = configHome();
    // With neither variable set, configHome() yields this bare path; reporting "not set" avoids
    // pointing the core at a folder in the root.
    if (home == "/.config") return false;
    out = fromSystemPath(home);
    return true;
  }
  return false;
}

uint32_t PosixPlatform::regOpenKey(const std::u16string& path, RegistryKey& out) {
  std::string rel = toSystemPath(path);
  // Refused so that a key path cannot climb out of the registry root. The test is plain: a key
  // name such as "a..b" is refused too.
  if (rel.find("..") != std::string::npos) return win::kInvalidParameter;
  std::string dir = registryRoot() + rel;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? win::kFileNotFound : windowsCode(errno);
  if (!S_ISDIR(st.st_mode)) return win::kFileNotFound;
  // The stored folder ends in a slash so that a value name can be appended directly. The index
  // becomes the handle, and opening the same key twice gives two independent handles.
  keys_.push_back(dir + "/");
  out.id = static_cast<int64_t>(keys_.size() - 1);
  return 0;
}

namespace {

// A value name becomes a file name, so it must be a single component: a slash would lead into
// another folder, and a zero would cut the name short.
bool validValueName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

// A value file holds the type name on its first line and the data after it. Text is stored as
// UTF-8 and returned as little-endian UTF-16 with a closing zero: "ab" gives the six bytes 61 00
// 62 00 00 00. With a capacity of 4 that yields "more data" and an empty buffer, though `type` is
// already set.
uint32_t PosixPlatform::regQuery(RegistryKey key, const std::u16string& name, RegType& type, std::vector<uint8_t>& data,
                                 uint32_t capacityBytes) {
  if (!key.valid() || static_cast<size_t>(key.id) >= keys_.size()) return win::kInvalidParameter;
  std::string n = utf8(name);
  if (!validValueName(n)) return win::kFileNotFound;
  int fd = ::open((keys_[static_cast<size_t>(key.id)] + n).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? win::kFileNotFound : windowsCode(errno);
  std::string content;
  char buf[4096];
  ssize_t got;
  while ((got = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(got));
  ::close(fd);
  size_t eol = content.find('\n');
  std::string typeName = content.substr(0, eol);
  std::string body = eol == std::string::npos ? std::string() : content.substr(eol + 1);
  data.clear();
  if (typeName == "REG_SZ" || typeName == "REG_EXPAND_SZ") {
    type = typeName == "REG_SZ" ? RegType::sz : RegType::expandSz;
    std::u16string text = utf16(body);
    text.push_back(0);
    for (char16_t c : text) {
      data.push_back(static_cast<uint8_t>(c & 0xFF));
      data.push_back(static_cast<uint8_t>(c >> 8));
    }
  } else {
    // Other types return the bytes after the first line unchanged; a type name that is not
    // recognised is reported as binary.
    type = typeName == "REG_DWORD" ? RegType::dword : RegType::binary;
    data.assign(body.begin(), body.end());
  }
  if (data.size() > capacityBytes) {
    data.clear();
    return win::kMoreData;
  }
  return 0;
}

// Writes a temporary file in the same folder, flushes it and renames it over the value, so a
// reader finds either the old content or the complete new one. The temporary name for "Version" is
// ".Version.tmp".
uint32_t PosixPlatform::regSetString(RegistryKey key, const std::u16string& name, const std::u16string& text) {
  if (!key.valid() || static_cast<size_t>(key.id) >= keys_.size()) return win::kInvalidParameter;
  std::string n = utf8(name);
  if (!validValueName(n)) return win::kInvalidParameter;
  std::u16string value = text;
  // Callers may count the closing zero as part of the text; it is dropped here because regQuery()
  // adds one itself.
  if (!value.empty() && value.back() == 0) value.pop_back();
  std::string content = "REG_SZ\n" + utf8(value);
  const std::string& dir = keys_[static_cast<size_t>(key.id)];
  std::string tmp = dir + "." + n + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return windowsCode(errno);
  bool ok = writeAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), (dir + n).c_str()) != 0) {
    // `err` was taken before the close and holds the write or flush error; if those succeeded, the
    // rename failed and errno is the one to report.
    if (ok) err = errno;
    ::unlink(tmp.c_str());
    return windowsCode(err);
  }
  return 0;
}

// Nothing to release: a key handle is an index to a stored folder name, and no descriptor stays
// open between calls.
void PosixPlatform::regClose(RegistryKey /*key*/) {}

// Writes to the error stream and reads an answer only for the retry/cancel kind; the other kinds
// return ok at once without waiting. End of input counts as cancel, so a run without a terminal
// cannot loop on retry.
BoxAnswer PosixPlatform::messageBox(const std::u16string& text, const std::u16string& caption, BoxKind kind) {
  std::cerr << "[" << utf8(caption) << "]\n" << utf8(text) << "\n";
  if (kind != BoxKind::errorRetryCancel) return BoxAnswer::ok;
  std::cerr << "Retry or Cancel? (r = retry, anything else = cancel): " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return BoxAnswer::cancel;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return (equalsIgnoreCase(utf16(line), u"r") || equalsIgnoreCase(utf16(line), u"retry")) ? BoxAnswer::retry
                                                                                         : BoxAnswer::cancel;
}

bool PosixPlatform::systemMessage(uint32_t code, std::u16string& out) {
  static const struct {
    uint32_t code;
    const char* text;
  } kTexts[] = {
      {0, "The operation completed successfully."},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {4, "The system cannot open the file."},
      {5, "Access is denied."},
      {8, "Not enough memory resources are available to process this command."},
      {17, "The system cannot move the file to a different disk drive."},
      {18, "There are no more files."},
      {31, "A device attached to the system is not functioning."},
      {32, "The process cannot access the file because it is being used by another process."},
      {80, "The file exists."},
      {87, "The parameter is incorrect."},
      {112, "There is not enough space on the disk."},
      {123, "The filename, directory name, or volume label syntax is incorrect."},
      {145, "The directory is not empty."},
      {183, "Cannot create a file when that file already exists."},
      {206, "The filename or extension is too long."},
      {234, "More data is available."},
      {267, "The directory name is invalid."},
      {1117, "The request could not be performed because of an I/O device error."},
      {1460, "This operation returned because the timeout period expired."},
      {1921, "The name of the file cannot be resolved by the system."},
  };
  for (const auto& t : kTexts) {
    if (t.code == code) {
      // The line break is part of the result, as in the texts the Windows system call delivers;
      // callers that want one line must trim it.
      out = utf16(t.text) + u"\r\n";
      return true;
    }
  }
  return false;
}

void PosixPlatform::shellExecute(const std::u16string& path, const std::u16string& parameters,
                                 const std::u16string& directory) {
  std::string file = toSystemPath(path);
  std::vector<std::string> args{file};
  for (const auto& w : splitCommandLine(parameters)) args.push_back(utf8(w));
  std::vector<char*> argv;
  // Pointers are taken only after `args` is complete, because growing the vector may move the
  // strings and leave earlier pointers dangling.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  std::string dir = toSystemPath(directory);
  // The folder change happens in the child, so the updater's own current folder stays as it was.
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // A session of its own: the client outlives the updater.
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
}

ShellLaunchResult PosixPlatform::shellLaunchUnelevated(const std::u16string&, const std::u16string&,
                                                       const std::u16string&) {
  // There is no desktop shell to start programs with its rights.
  return {ShellStep::shellWindows, 0};
}

// The handler pointer is set before any signal is hooked, so a crash during installation already
// finds it. The alternate stack belongs to the calling thread; other threads do not inherit it.
void PosixPlatform::installCrashHandler(CrashHandler handler) {
  g_crashHandler = handler;
  stack_t ss = {};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  ::sigaltstack(&ss, nullptr);
  for (size_t i = 0; i < 4; ++i) {
    struct sigaction sa = {};
    sa.sa_sigaction = &onCrashSignal;
    // SA_SIGINFO delivers the fault address and register context; SA_ONSTACK moves the handler to
    // the alternate stack.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kCrashSignals[i], &sa, &g_previous[i]);
  }
}

// The file must already be open for writing, and it stays open for the caller to close. The signal
// and address come first and the long memory map last, so a record that is cut short still has the
// most important lines. The final fsync() pushes the record to disk before the process ends.
void PosixPlatform::writeCrashRecord(FileHandle file, const CrashInfo& info) {
  // Only async-signal-safe calls from here on.
  RecordWriter w{static_cast<int>(file.id)};
  w.text("Updater crash record\nsignal: ");
  w.dec(static_cast<uint64_t>(info.signal));
  w.text("\naddress: ");
  w.hex(info.faultAddress);
  w.text("\npid: ");
  w.dec(static_cast<uint64_t>(::getpid()));
  w.text("\ntid: ");
  w.dec(static_cast<uint64_t>(::syscall(SYS_gettid)));
  w.text("\n");
#if defined(__x86_64__)
  // The context is missing when the record is not written from a signal; the registers are then
  // left out.
  if (info.context) {
    const auto* uc = static_cast<const ucontext_t*>(info.context);
    static const struct {
      const char* name;
      int reg;
    } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                 {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}};
    for (const auto& r : kRegs) {
      w.text(r.name);
      w.text(": ");
      w.hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.reg]));
      w.text("\n");
    }
  }
#endif
  w.text("maps:\n");
  // The memory map lets code addresses in the record be matched to a module and offset, which
  // differ per run when load addresses are randomised.
  int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(maps, buf, sizeof buf)) > 0) writeAll(w.fd, buf, static_cast<size_t>(n));
    ::close(maps);
  }
  ::fsync(w.fd);
}

// Restores the default action first so that an installed SIGABRT handler cannot run or keep the
// process alive.
void PosixPlatform::abortProcess() {
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace updater
