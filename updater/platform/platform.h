// The updater's window onto the operating system.
//
// The core never calls the system directly: every file, process, registry,
// shell and user-interface operation goes through one `Platform` object. Each
// operation has the meaning of the Windows call it stands for and reports
// failures as Windows error codes (unsigned 32-bit), so logs and error boxes
// read the same on every system. Paths are in the core's Windows form
// (backslash separators); a relative path is resolved against the current
// directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace updater {

// Windows error codes the core and the layers use by name.
namespace win {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kTooManyOpenFiles = 4;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kNotEnoughMemory = 8;
inline constexpr uint32_t kNotSameDevice = 17;
inline constexpr uint32_t kNoMoreFiles = 18;
inline constexpr uint32_t kGenFailure = 31;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kDirNotEmpty = 145;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kFilenameTooLong = 206;
inline constexpr uint32_t kMoreData = 234;
inline constexpr uint32_t kDirectory = 267;
inline constexpr uint32_t kServiceMarkedForDelete = 1067;  // used as the exit code of a terminated parent
inline constexpr uint32_t kIoDevice = 1117;
inline constexpr uint32_t kTimeout = 1460;
inline constexpr uint32_t kCantResolveFilename = 1921;
}  // namespace win

// Opaque handles; -1 is "none".
struct FileHandle {
  int64_t id = -1;
  bool valid() const { return id >= 0; }
};
struct ProcessHandle {
  int64_t id = -1;
  bool valid() const { return id >= 0; }
};
struct RegistryKey {
  int64_t id = -1;
  bool valid() const { return id >= 0; }
};

enum class EntryKind { file, directory, link };

struct DirEntry {
  std::u16string name;
  EntryKind kind = EntryKind::file;
};

// A directory listing as FindFirstFile/FindNextFile give it: `firstError`
// non-zero means the listing could not start (no entries); otherwise
// `entries` holds what was found and `endError` is the code the listing
// ended with (0 or kNoMoreFiles when it simply ran out).
struct DirListing {
  uint32_t firstError = 0;
  std::vector<DirEntry> entries;
  uint32_t endError = win::kNoMoreFiles;
};

enum class WaitOutcome { signaled, timeout, failed };
struct WaitResult {
  WaitOutcome outcome = WaitOutcome::failed;
  uint32_t error = 0;  // for `failed`
};

struct LocalTime {
  int year = 1601, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

enum class BoxKind { error, errorRetryCancel };
enum class BoxAnswer { ok, retry, cancel };

// Registry value types the core tells apart.
enum class RegType : uint32_t { none = 0, sz = 1, expandSz = 2, binary = 3, dword = 4 };

// Which step of the un-elevated relaunch through the desktop shell failed.
enum class ShellStep {
  ok,
  comInit,
  shellWindows,
  desktopWindow,
  desktopBrowser,
  desktopView,
  automationObject,
  shellApplication,
  notScriptable,
  allocStrings,
  execute,  // the shell refused: `hresult` holds its result
};
struct ShellLaunchResult {
  ShellStep step = ShellStep::ok;
  uint32_t hresult = 0;
};

// What a crash handler is told about the fault.
struct CrashInfo {
  int signal = 0;
  uintptr_t faultAddress = 0;
  const void* context = nullptr;  // the system's own fault context, passed to the dump writer
};

// Called on the faulting thread to write the dump; afterwards the layer hands
// the fault to the handler installed before, or to the system.
using CrashHandler = void (*)(const CrashInfo&);

class Platform {
 public:
  virtual ~Platform() = default;

  // Start-up
  // Restricts library loading to the system folder; false when that is not
  // possible (the caller then checks for foreign libraries itself).
  virtual bool restrictLibrarySearch() = 0;
  // Full path of the running executable; non-zero code on failure.
  virtual uint32_t executablePath(std::u16string& out) = 0;
  // The command-line words, the program name first; false when the command
  // line cannot be split.
  virtual bool commandLineWords(std::vector<std::u16string>& out) = 0;

  // Files. `pattern` is "*" or "*.ext" (letter case ignored).
  virtual DirListing listDirectory(const std::u16string& folder, const std::u16string& pattern) = 0;
  virtual uint32_t openReadExisting(const std::u16string& path, FileHandle& out) = 0;
  virtual uint32_t readFile(FileHandle h, void* buffer, uint32_t size, uint32_t& got) = 0;
  virtual uint32_t createAlways(const std::u16string& path, FileHandle& out) = 0;
  virtual uint32_t writeFile(FileHandle h, const void* data, uint32_t size) = 0;
  virtual uint32_t flushFile(FileHandle h) = 0;
  virtual void closeFile(FileHandle h) = 0;
  virtual uint32_t deleteFile(const std::u16string& path) = 0;
  virtual uint32_t copyFile(const std::u16string& from, const std::u16string& to) = 0;  // overwrites
  virtual uint32_t moveReplace(const std::u16string& from, const std::u16string& to) = 0;
  virtual uint32_t moveNoReplace(const std::u16string& from, const std::u16string& to) = 0;
  virtual uint32_t deleteAtReboot(const std::u16string& path) = 0;
  virtual uint32_t createDirectory(const std::u16string& path) = 0;
  virtual uint32_t removeDirectory(const std::u16string& path) = 0;
  // Deletes a folder and everything in it without following links; non-zero on any failure.
  virtual uint32_t removeTree(const std::u16string& path) = 0;
  virtual bool isDirectory(const std::u16string& path) = 0;
  // True when both paths name the same existing file.
  virtual bool sameFile(const std::u16string& a, const std::u16string& b) = 0;
  virtual uint32_t currentDirectory(std::u16string& out) = 0;

  // Processes
  virtual uint32_t currentProcessId() = 0;
  virtual uint32_t currentThreadId() = 0;
  virtual uint32_t openProcess(uint32_t pid, bool withTerminate, ProcessHandle& out) = 0;
  virtual uint32_t processCreationTime(ProcessHandle h, uint64_t& out) = 0;
  // True when the process runs the executable `imagePath` under the current user.
  virtual bool processIsClient(ProcessHandle h, const std::u16string& imagePath) = 0;
  virtual WaitResult waitProcess(ProcessHandle h, uint32_t milliseconds) = 0;
  virtual uint32_t terminateProcess(ProcessHandle h, uint32_t exitCode) = 0;
  virtual void closeProcess(ProcessHandle h) = 0;
  virtual void sleepMs(uint32_t milliseconds) = 0;
  // True when the process runs with administrator rights.
  virtual bool isElevated() = 0;

  // Time and environment
  virtual LocalTime localTime() = 0;
  virtual bool environment(const std::u16string& name, std::u16string& out) = 0;

  // Registry (current user's hive)
  virtual uint32_t regOpenKey(const std::u16string& path, RegistryKey& out) = 0;
  // Reads a value of at most `capacityBytes` bytes; kMoreData when it is larger.
  virtual uint32_t regQuery(RegistryKey key, const std::u16string& name, RegType& type,
                            std::vector<uint8_t>& data, uint32_t capacityBytes) = 0;
  // Writes a string value; `text` holds its terminating NUL.
  virtual uint32_t regSetString(RegistryKey key, const std::u16string& name, const std::u16string& text) = 0;
  virtual void regClose(RegistryKey key) = 0;

  // User interface and system texts
  virtual BoxAnswer messageBox(const std::u16string& text, const std::u16string& caption, BoxKind kind) = 0;
  // The system's message for an error code, with its trailing line break; false when there is none.
  virtual bool systemMessage(uint32_t code, std::u16string& out) = 0;

  // Launch
  virtual void shellExecute(const std::u16string& path, const std::u16string& parameters,
                            const std::u16string& directory) = 0;
  virtual ShellLaunchResult shellLaunchUnelevated(const std::u16string& path, const std::u16string& arguments,
                                                  const std::u16string& directory) = 0;

  // Crash handling
  virtual void installCrashHandler(CrashHandler handler) = 0;
  // Writes the crash record for `info` into an open file.
  virtual void writeCrashRecord(FileHandle file, const CrashInfo& info) = 0;

  // Ends the process at once, abnormally, without cleanup.
  [[noreturn]] virtual void abortProcess() = 0;
};

}  // namespace updater
