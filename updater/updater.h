// The updater: waits for the client that started it, copies the staged
// update over the installation, refreshes the uninstall record, starts the
// client again and keeps an optional log. All state of one run lives in an
// `Updater`; the system is reached only through its `Platform`.
#pragma once

#include <cstdint>
#include <string>

#include "updater/platform/platform.h"

namespace updater {

// The product web site written to the uninstall record (a build setting).
#ifndef QM_PRODUCT_WEBSITE
#define QM_PRODUCT_WEBSITE "https://quillmar.example/desktop"
#endif
inline constexpr char16_t kProductWebSite[] = u"" QM_PRODUCT_WEBSITE;

inline constexpr char16_t kDefaultClientExe[] = u"Quillmar.exe";

inline constexpr char16_t kUninstallKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{6E2B9A41-0C7D-4E85-B3F9-15A8D2C64E07}_is1";

struct UpdaterSettings {
  std::u16string customKey;
  std::u16string customWorkDir;
  std::u16string updateTarget;
  std::u16string clientExeName;
  std::u16string updaterPath;
  std::u16string updaterDir;
};

struct UpdateVersionInfo {
  int32_t versionNumber = 0;
  uint32_t versionTextLength = 0;
  char16_t versionText[32] = {};
};

struct RunFlags {
  bool needUpdate = false;
  bool fromAutostart = false;
  bool debugMode = false;
  bool startInTray = false;
  bool writeProtected = false;
  bool justUpdate = false;
  uint32_t parentProcessId = 0;
  uint64_t parentCreationTime = 0;
  bool handoffValid = true;
  bool updateDone = false;
};

class Updater {
 public:
  explicit Updater(Platform& platform) : os_(platform) {}
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The whole run; returns the exit code.
  int updaterMain();

  // Start-up safety.
  void restrictDllSearchPath();
  void checkForeignLibraries();

  // Command line (the program name is words[0]).
  void parseCommandLine(const std::vector<std::u16string>& words);
  // The own-name check; false when the update must not run.
  bool checkOwnName();

  uint32_t waitForUpdateParent(uint32_t processId, uint64_t creationTime);
  bool applyUpdate();
  void removeUpdateFolders();
  void clearPath(const std::u16string& path);
  void updateRegistryRecord();
  void relaunchClient();

  // Log, error texts and boxes.
  void enableLog() { logEnabled_ = true; }
  void openLog();
  void writeLog(const std::u16string& text);
  void closeLog();
  bool logOpen() const { return logFile_.valid(); }
  std::u16string systemErrorText(const std::u16string& text, uint32_t code);
  void showUpdateError(const std::u16string& text, uint32_t code);
  [[noreturn]] void showFatalError(std::u16string text, uint32_t code);
  // The last system error the updater saw (what GetLastError would report).
  void noteError(uint32_t code) { lastError_ = code; }

  // Crash handling: installs the handler for this updater (one per process).
  void installCrashFilter();
  void writeCrashDump(const CrashInfo& info);
  FileHandle createDumpFile(const std::u16string& baseFolder);

  UpdaterSettings& settings() { return settings_; }
  RunFlags& flags() { return flags_; }
  UpdateVersionInfo& version() { return version_; }

 private:
  // The argument tail of the relaunch; `forLog` hides the key.
  std::u16string argumentTail(bool forLog) const;
  bool copyWithRetries(const std::u16string& source, const std::u16string& target);
  bool tryReplaceAside(const std::u16string& source, const std::u16string& target);

  Platform& os_;
  UpdaterSettings settings_;
  RunFlags flags_;
  UpdateVersionInfo version_;
  bool logEnabled_ = false;
  FileHandle logFile_;
  uint32_t lastError_ = 0;
  bool searchRestricted_ = false;
};

}  // namespace updater
