// An in-memory platform for the updater's unit tests: a file tree with
// failure codes injected per operation and path, a process table on a fake
// clock, a registry map, scripted message-box answers and a record of every
// launch. Paths are case-sensitive and kept absolute ("C:\work\...").
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "updater/platform/platform.h"

namespace updater {

// Thrown by `abortProcess`, so a test can observe a fatal stop.
struct FakeAbort {};

class FakePlatform final : public Platform {
 public:
  // One entry of the tree. The hierarchy exists only in the keys of `files`, so a folder does not
  // know its children; they are found by path prefix. An entry with both flags set is listed as a
  // directory.
  struct Node {
    bool directory = false;
    bool link = false;
    std::string data;
  };
  struct Process {
    uint64_t created = 0;
    // Creation time reported from the second opening on (0 = same as `created`).
    uint64_t createdLater = 0;
    // A moment on the `nowMs` clock, not a duration: with 500, the process can be opened at 499
    // but not at 500.
    int64_t exitAtMs = -1;  // -1: runs until terminated
    // The answer of `processIsClient` for this process, whatever image path is asked for.
    bool isClient = true;
    uint32_t refuseTerminate = 0;   // non-zero: TerminateProcess fails with it
    // When false, terminating reports success but sets no exit time, so later waits can still time
    // out.
    bool diesOnTerminate = true;
    // Set once a terminate call is accepted, even if the process does not die from it.
    bool terminated = false;
    uint32_t exitCode = 0;
    // Successful openings only; an attempt that returns an error is not counted.
    int opens = 0;
  };
  struct Box {
    std::u16string text;
    std::u16string caption;
    BoxKind kind;
  };
  struct Launch {
    std::u16string path;
    std::u16string parameters;
    std::u16string directory;
    // True for `shellLaunchUnelevated`, false for `shellExecute`.
    bool throughShell = false;
  };
  struct RegValue {
    RegType type = RegType::sz;
    // Raw bytes, so a test can also hold a string with an odd length or no terminator.
    std::vector<uint8_t> data;
  };

  FakePlatform();

  // Test set-up and inspection.
  std::u16string absolute(const std::u16string& path) const;
  void addDir(const std::u16string& path);   // with its parents
  void addFile(const std::u16string& path, const std::string& data = "");
  void addLink(const std::u16string& path);
  bool exists(const std::u16string& path) const;
  std::string fileData(const std::u16string& path) const;
  // Codes the next calls of `op` on `path` fail with, one per call (0 = the call works).
  void failNext(const std::string& op, const std::u16string& path, std::vector<uint32_t> codes);
  void failAlways(const std::string& op, const std::u16string& path, uint32_t code);
  // The lines of the one log file under "DebugLogs" (empty when there is none).
  std::vector<std::u16string> logLines() const;
  void setStringValue(const std::u16string& key, const std::u16string& name, const std::u16string& text,
                      RegType type = RegType::sz, bool withNul = true);
  std::u16string stringValue(const std::u16string& key, const std::u16string& name) const;

  // Scenario state, public for tests.
  std::map<std::u16string, Node> files;
  // Relative paths are resolved against this at each call. Changing it does not create the folder.
  std::u16string cwd = u"C:\\work";
  std::u16string exePath = u"C:\\inst\\Updater.exe";
  // Non-zero makes `executablePath` return this code and leave its output alone.
  uint32_t exePathError = 0;
  // Returned unchanged as the command line, so the program name belongs in front.
  std::vector<std::u16string> words;
  bool splitWorks = true;
  bool searchRestrictable = true;
  // Keyed by the absolute folder path without a trailing backslash, as `absolute` returns it.
  std::map<std::u16string, uint32_t> listEndError;
  std::map<uint32_t, Process> processes;
  // Keyed by process id for plain openings, and by the id plus 0x80000000 for those that ask for
  // terminate access. It applies before `processes` is consulted, so the id need not exist there.
  std::map<uint32_t, uint32_t> openProcessError;
  uint32_t selfPid = 4000;
  uint32_t selfTid = 4004;
  // The fake clock in milliseconds. Waits and sleeps advance it; `time` is separate and does not
  // follow.
  int64_t nowMs = 0;
  int sleeps = 0;
  LocalTime time{2026, 12, 21, 15, 4, 5};
  std::map<std::u16string, std::u16string> env;
  // Key path to value name to value. Both are matched exactly, letter case included, and key paths
  // do not go through `absolute`.
  std::map<std::u16string, std::map<std::u16string, RegValue>> registry;
  // Value names in the order of the write attempts.
  std::vector<std::u16string> registryWrites;
  std::map<uint32_t, std::u16string> messages;
  std::vector<Box> boxes;
  // Used from the front, one for each retry/cancel box.
  std::deque<BoxAnswer> answers;
  std::vector<Launch> launches;
  // Starts as a failure, so a test that wants the launch through the shell to work must set
  // `ShellStep::ok`.
  ShellLaunchResult shellResult{ShellStep::shellWindows, 0};
  bool elevated = false;
  // Only stored; a test calls it directly to play a crash.
  CrashHandler crashHandler = nullptr;
  // One line per recorded operation, such as "copy C:\a C:\b". File operations that fail leave no
  // line, and neither do reads and writes.
  std::vector<std::string> journal;

  // Platform
  bool restrictLibrarySearch() override { return searchRestrictable; }
  uint32_t executablePath(std::u16string& out) override;
  bool commandLineWords(std::vector<std::u16string>& out) override;
  DirListing listDirectory(const std::u16string& folder, const std::u16string& pattern) override;
  uint32_t openReadExisting(const std::u16string& path, FileHandle& out) override;
  uint32_t readFile(FileHandle h, void* buffer, uint32_t size, uint32_t& got) override;
  uint32_t createAlways(const std::u16string& path, FileHandle& out) override;
  uint32_t writeFile(FileHandle h, const void* data, uint32_t size) override;
  uint32_t flushFile(FileHandle h) override;
  void closeFile(FileHandle h) override;
  uint32_t deleteFile(const std::u16string& path) override;
  uint32_t copyFile(const std::u16string& from, const std::u16string& to) override;
  uint32_t moveReplace(const std::u16string& from, const std::u16string& to) override;
  uint32_t moveNoReplace(const std::u16string& from, const std::u16string& to) override;
  uint32_t deleteAtReboot(const std::u16string& path) override;
  uint32_t createDirectory(const std::u16string& path) override;
  uint32_t removeDirectory(const std::u16string& path) override;
  uint32_t removeTree(const std::u16string& path) override;
  bool isDirectory(const std::u16string& path) override;
  bool sameFile(const std::u16string& a, const std::u16string& b) override;
  uint32_t currentDirectory(std::u16string& out) override;
  uint32_t currentProcessId() override { return selfPid; }
  uint32_t currentThreadId() override { return selfTid; }
  uint32_t openProcess(uint32_t pid, bool withTerminate, ProcessHandle& out) override;
  uint32_t processCreationTime(ProcessHandle h, uint64_t& out) override;
  bool processIsClient(ProcessHandle h, const std::u16string& imagePath) override;
  WaitResult waitProcess(ProcessHandle h, uint32_t milliseconds) override;
  uint32_t terminateProcess(ProcessHandle h, uint32_t exitCode) override;
  void closeProcess(ProcessHandle h) override;
  void sleepMs(uint32_t milliseconds) override;
  bool isElevated() override { return elevated; }
  LocalTime localTime() override { return time; }
  bool environment(const std::u16string& name, std::u16string& out) override;
  uint32_t regOpenKey(const std::u16string& path, RegistryKey& out) override;
  uint32_t regQuery(RegistryKey key, const std::u16string& name, RegType& type, std::vector<uint8_t>& data,
                    uint32_t capacityBytes) override;
  uint32_t regSetString(RegistryKey key, const std::u16string& name, const std::u16string& text) override;
  void regClose(RegistryKey key) override;
  BoxAnswer messageBox(const std::u16string& text, const std::u16string& caption, BoxKind kind) override;
  bool systemMessage(uint32_t code, std::u16string& out) override;
  void shellExecute(const std::u16string& path, const std::u16string& parameters,
                    const std::u16string& directory) override;
  ShellLaunchResult shellLaunchUnelevated(const std::u16string& path, const std::u16string& arguments,
                                          const std::u16string& directory) override;
  void installCrashHandler(CrashHandler handler) override { crashHandler = handler; }
  void writeCrashRecord(FileHandle file, const CrashInfo& info) override;
  [[noreturn]] void abortProcess() override;

  // Open handles: file handles and process handles still open.
  size_t openFileCount() const { return openFiles_.size(); }
  // Zero at the end of a scenario shows that the process handles were closed.
  size_t openProcessCount() const { return openProcesses_.size(); }

 private:
  // Holds the path rather than a pointer to the node, so each use looks up the entry that is in
  // the tree at that time.
  struct OpenFile {
    std::u16string path;
    size_t position = 0;
  };
  // Expects a path that has already been through `absolute`, since that is how the failure maps
  // are keyed.
  uint32_t injected(const std::string& op, const std::u16string& absPath);
  bool parentIsDir(const std::u16string& absPath) const;
  void record(const std::string& op, const std::u16string& a, const std::u16string& b = u"");

  std::map<std::pair<std::string, std::u16string>, std::deque<uint32_t>> failNext_;
  std::map<std::pair<std::string, std::u16string>, uint32_t> failAlways_;
  std::map<int64_t, OpenFile> openFiles_;
  struct OpenProcess {
    uint32_t pid = 0;
    uint64_t created = 0;
  };
  std::map<int64_t, OpenProcess> openProcesses_;
  // Shared by files and processes and never reset, so a closed id is not given out again and
  // looking it up finds nothing.
  int64_t nextHandle_ = 1;
  // Grows with each opened key and never shrinks, because removing an element would shift the ids
  // after it.
  std::vector<std::u16string> openKeys_;
};

}  // namespace updater
