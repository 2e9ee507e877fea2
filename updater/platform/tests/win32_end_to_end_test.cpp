// The real Updater.exe over the Windows layer: a fake client in an install
// folder, the staged update in the work folder, the uninstall record in the
// current user's registry.
#include <gtest/gtest.h>

#include <regex>

#include "updater/platform/tests/win32_fixture.h"
#include "updater/text.h"
#include "updater/updater.h"

namespace updater::testing {
namespace {

fs::path ownFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Starts a program with a command line in a folder; the process handle, or null.
HANDLE start(const fs::path& program, const std::wstring& arguments, const fs::path& folder) {
  std::wstring command = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

DWORD waitExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

uint64_t creationTime(HANDLE process) {
  FILETIME created, exit, kernel, user;
  GetProcessTimes(process, &created, &exit, &kernel, &user);
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

class Win32EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    inst = dir.path / "inst";
    work = dir.path / "work";
    journal = dir.path / "journal.txt";
    fs::create_directories(inst);
    fs::create_directories(work);
    fs::copy_file(ownFolder() / "Updater.exe", inst / "Updater.exe");
    fs::copy_file(ownFolder() / "updater_fake_client.exe", inst / "Quillmar.exe");
    SetEnvironmentVariableW(L"QM_FAKE_CLIENT_JOURNAL", journal.c_str());
    // Named for this process and test, so that no other run shares them.
    static int counter = 0;
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    const std::wstring startedName = L"qm-fake-client-started-" + suffix;
    const std::wstring releaseName = L"qm-fake-client-release-" + suffix;
    started = CreateSemaphoreW(nullptr, 0, 64, startedName.c_str());
    release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    ASSERT_NE(started, nullptr);
    ASSERT_NE(release, nullptr);
    SetEnvironmentVariableW(L"QM_FAKE_CLIENT_STARTED", startedName.c_str());
    SetEnvironmentVariableW(L"QM_FAKE_CLIENT_RELEASE", releaseName.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(kUninstallKey));
  }
  void TearDown() override {
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(kUninstallKey));
    if (release) SetEvent(release);
    if (started) CloseHandle(started);
    if (release) CloseHandle(release);
  }

  DWORD runUpdater(const std::wstring& arguments) {
    HANDLE p = start(inst / "Updater.exe", arguments, work);
    EXPECT_NE(p, nullptr);
    return p ? waitExit(p) : 999;
  }

  // Waits until one more fake client has written its journal line. The
  // bound only turns a client that never starts into a failure instead of a
  // hang; no step relies on how long a start takes.
  bool clientStarted() const { return WaitForSingleObject(started, 120000) == WAIT_OBJECT_0; }

  std::vector<std::string> journalLines() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(journal));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  // The lines of the one UTF-16LE log under work\DebugLogs.
  std::vector<std::string> logLines() const {
    std::vector<fs::path> files;
    if (fs::exists(work / "DebugLogs")) {
      for (const auto& e : fs::directory_iterator(work / "DebugLogs")) files.push_back(e.path());
    }
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return {};
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(\d{8}_\d{6}_upd\.txt)")));
    const std::string raw = readFile(files[0]);
    std::u16string text;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8)));
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find(u'\n', start);
      if (end == std::u16string::npos) end = text.size();
      lines.push_back(utf8(text.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  void stage() {
    const fs::path src = work / "qmupdates" / "ready";
    writeFile(src / "data.txt", "new data");
    writeFile(src / "sub" / "deep" / "lib.bin", std::string("\0\1\2", 3));
    const std::string text("1\0.\0" "2\0", 6);  // "1.2" in UTF-16LE
    writeFile(src / "qmdata" / "version", std::string("\5\0\0\0\6\0\0\0", 8) + text);
  }

  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::wstring registryValue(const wchar_t* name) const {
    wchar_t buffer[512] = L"";
    DWORD size = sizeof buffer;
    RegGetValueW(HKEY_CURRENT_USER, wide(kUninstallKey), name, RRF_RT_REG_SZ, nullptr, buffer, &size);
    return buffer;
  }

  TempFolder dir;
  fs::path inst, work, journal;
  HANDLE started = nullptr;  // released once by each fake client start
  HANDLE release = nullptr;  // set to end a fake client in "--mode=wait"
};

TEST_F(Win32EndToEnd, NoOptionsStartsTheClientFromTheInstallFolder) {
  EXPECT_EQ(runUpdater(L""), 0u);
  ASSERT_TRUE(clientStarted());
  const auto lines = journalLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "-noupdate|cwd=" + inst.string());
  EXPECT_FALSE(fs::exists(work / "DebugLogs"));
}

TEST_F(Win32EndToEnd, AStagedUpdateAfterItsParentWithTheRecordAndTheLog) {
  stage();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(kUninstallKey), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring location = work.wstring() + L"\\";
  RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                 static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);

  // The parent runs until the updater has been started, then ends; this
  // test holds its handle, so its id and creation time stay its own.
  HANDLE parent = start(inst / "Quillmar.exe", L"--mode=wait", inst);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(clientStarted());
  const DWORD parentId = GetProcessId(parent);
  const uint64_t created = creationTime(parent);
  HANDLE updater =
      start(inst / "Updater.exe", L"-update -debug -finishprocess " + std::to_wstring(parentId) + L" " + std::to_wstring(created),
            work);
  ASSERT_NE(updater, nullptr);
  SetEvent(release);
  EXPECT_EQ(waitExit(parent), 0u);
  EXPECT_EQ(waitExit(updater), 0u);

  EXPECT_EQ(readFile(inst / "data.txt"), "new data");
  EXPECT_EQ(readFile(inst / "sub" / "deep" / "lib.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists(inst / "qmdata"));
  EXPECT_FALSE(fs::exists(work / "qmupdates"));

  const auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Closing log and quitting..");
  EXPECT_TRUE(has(lines, "Waiting for update parent " + std::to_string(parentId) + " (created " +
                             std::to_string(created) + ")."));
  EXPECT_TRUE(has(lines, "Updater name is: " + (inst / "Updater.exe").string()));
  EXPECT_TRUE(has(lines, "Update succeed! Clearing folder.."));

  EXPECT_EQ(registryValue(L"DisplayVersion"), L"1.2");
  EXPECT_EQ(registryValue(L"DisplayName"), L"Quillmar Desktop");
  SYSTEMTIME today;
  GetLocalTime(&today);
  wchar_t date[16];
  swprintf(date, 16, L"%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
  EXPECT_EQ(registryValue(L"InstallDate"), date);

  ASSERT_TRUE(clientStarted());
  const auto journaled = journalLines();
  ASSERT_EQ(journaled.size(), 2u);
  EXPECT_EQ(journaled[1], "-noupdate|-debug|cwd=" + inst.string());
}

TEST_F(Win32EndToEnd, AHangingParentIsTerminated) {
  writeFile(work / "qmupdates" / "ready" / "data.txt", "new data");
  HANDLE parent = start(inst / "Quillmar.exe", L"--mode=hang", inst);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(clientStarted());
  EXPECT_EQ(runUpdater(L"-update -debug -finishprocess " + std::to_wstring(GetProcessId(parent)) + L" " +
                       std::to_wstring(creationTime(parent))),
            0u);
  EXPECT_EQ(waitExit(parent), win::kServiceMarkedForDelete);  // the exit code TerminateProcess gave it
  EXPECT_TRUE(has(logLines(), "Update parent teardown timed out; terminating it."));
  EXPECT_EQ(readFile(inst / "data.txt"), "new data");
}

TEST_F(Win32EndToEnd, ARunningClientIsReplacedAside) {
  const std::string fresh = readFile(inst / "Quillmar.exe") + "version 2";
  writeFile(work / "qmupdates" / "ready" / "Quillmar.exe", fresh);
  HANDLE running = start(inst / "Quillmar.exe", L"--mode=hang", inst);
  ASSERT_NE(running, nullptr);
  ASSERT_TRUE(clientStarted());
  EXPECT_EQ(runUpdater(L"-update -debug"), 0u);
  TerminateProcess(running, 1);
  waitExit(running);
  const auto lines = logLines();
  if (!has(lines, "Replaced the shared target aside: " + (inst / "Quillmar.exe").string())) {
    GTEST_SKIP() << "this system lets a running executable be overwritten";
  }
  EXPECT_EQ(readFile(inst / "Quillmar.exe"), fresh);
  EXPECT_FALSE(fs::exists(inst / "Quillmar.exe.new"));
}

}  // namespace
}  // namespace updater::testing
