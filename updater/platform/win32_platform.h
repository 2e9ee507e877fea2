// The updater's platform layer over the Windows calls, one call (or a short
// fixed sequence) per operation; see README.md for the table.
#pragma once

#include "updater/platform/platform.h"

namespace updater {

class Win32Platform final : public Platform {
 public:
  Win32Platform() = default;

  bool restrictLibrarySearch() override;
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

  uint32_t currentProcessId() override;
  uint32_t currentThreadId() override;
  uint32_t openProcess(uint32_t pid, bool withTerminate, ProcessHandle& out) override;
  uint32_t processCreationTime(ProcessHandle h, uint64_t& out) override;
  bool processIsClient(ProcessHandle h, const std::u16string& imagePath) override;
  WaitResult waitProcess(ProcessHandle h, uint32_t milliseconds) override;
  uint32_t terminateProcess(ProcessHandle h, uint32_t exitCode) override;
  void closeProcess(ProcessHandle h) override;
  void sleepMs(uint32_t milliseconds) override;
  bool isElevated() override;

  LocalTime localTime() override;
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

  void installCrashHandler(CrashHandler handler) override;
  void writeCrashRecord(FileHandle file, const CrashInfo& info) override;

  [[noreturn]] void abortProcess() override;
};

}  // namespace updater
