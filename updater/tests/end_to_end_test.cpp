// The real Updater program on Linux: staged folders in a temporary work
// folder, a fake client in the install folder, the registry stand-in under a
// temporary HOME.
#include <gtest/gtest.h>

#include <regex>

#include "updater/platform/posix_platform.h"
#include "updater/tests/system_fixture.h"
#include "updater/text.h"
#include "updater/updater.h"

namespace updater::testing {
namespace {

const std::string kBin = QM_BIN_DIR;

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    root = fs::canonical(dir.path()).string();
    inst = root + "/inst";
    work = root + "/work";
    home = root + "/home";
    journal = root + "/journal.txt";
    fs::create_directories(work);
    fs::create_directories(home);
    ASSERT_TRUE(copyExecutable(kBin + "/Updater", inst + "/Updater.exe"));
    ASSERT_TRUE(copyExecutable(kBin + "/updater_fake_client", inst + "/Quillmar.exe"));
    clientBytes = readFile(inst + "/Quillmar.exe");
  }

  SpawnOptions options(const std::string& directory) const {
    return {directory, {"HOME=" + home, "QM_FAKE_CLIENT_JOURNAL=" + journal}, root + "/stderr.txt"};
  }

  int runUpdater(const std::vector<std::string>& args) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(inst + "/Updater.exe", args, options(work));
    EXPECT_GT(pid, 0);
    int code = waitExit(pid);
    elapsed = std::chrono::steady_clock::now() - start;
    return code;
  }

  // A parent client started from the install folder, with its creation identity.
  pid_t startParent(const std::string& mode, uint64_t& created) {
    pid_t pid = spawn(inst + "/Quillmar.exe", {"--mode=" + mode}, options(inst));
    // Wait for its journal line so that it has really started.
    journalLines(1);
    created = PosixPlatform::processStartTime(static_cast<uint32_t>(pid));
    return pid;
  }

  // Waits up to five seconds for at least `count` journal lines.
  std::vector<std::string> journalLines(size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      std::istringstream in(readFile(journal));
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }

  // The lines of the one log under work/DebugLogs.
  std::vector<std::string> logLines() const {
    std::vector<std::string> files;
    if (fs::exists(work + "/DebugLogs")) {
      for (const auto& e : fs::directory_iterator(work + "/DebugLogs")) files.push_back(e.path().string());
    }
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return {};
    EXPECT_TRUE(std::regex_match(fs::path(files[0]).filename().string(), std::regex(R"(\d{8}_\d{6}_upd\.txt)")));
    std::string raw = readFile(files[0]);
    EXPECT_EQ(raw.size() % 2, 0u);
    std::u16string text;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8)));
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(u'\n', start);
      if (end == std::u16string::npos) end = text.size();
      lines.push_back(utf8(text.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  // The core's form of a system path.
  static std::string core(const std::string& path) { return utf8(fromSystemPath(path)); }

  void stage(const std::string& folder, bool marker) {
    std::string src = work + "/qmupdates/" + folder;
    writeFile(src + "/data.txt", "new data");
    writeFile(src + "/sub/deep/lib.bin", std::string("\0\1\2", 3));
    const std::string text("1\0.\0" "2\0", 6);  // "1.2" in UTF-16LE
    writeFile(src + "/qmdata/version", std::string("\5\0\0\0\6\0\0\0", 8) + text);
    writeFile(src + "/qmdata/other", "x");
    if (marker) writeFile(src + "/ready", "");
  }

  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TempDir dir;
  std::string root, inst, work, home, journal, clientBytes;
  std::chrono::steady_clock::duration elapsed{};
};

TEST_F(EndToEndTest, NoOptionsStartsTheClientFromTheInstallFolder) {
  EXPECT_EQ(runUpdater({}), 0);
  auto lines = journalLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"argv\":[\"-noupdate\"],\"cwd\":\"" + inst + "\""), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(work + "/DebugLogs"));
}

TEST_F(EndToEndTest, FullUpdateFromTheMarkedTempFolder) {
  stage("temp", true);
  std::string keyDir = home + "/.config/Quillmar/registry/HKCU/" + toSystemPath(kUninstallKey);
  writeFile(keyDir + "/InstallLocation", "REG_SZ\n" + core(work) + "\\");
  uint64_t created = 0;
  pid_t parent = startParent("exit:300", created);
  ASSERT_GT(parent, 0);

  EXPECT_EQ(runUpdater({"-update", "-debug", "-finishprocess", std::to_string(parent), std::to_string(created)}), 0);
  waitExit(parent);

  EXPECT_EQ(readFile(inst + "/data.txt"), "new data");
  EXPECT_EQ(readFile(inst + "/sub/deep/lib.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists(inst + "/ready"));
  EXPECT_FALSE(fs::exists(inst + "/qmdata"));
  EXPECT_FALSE(fs::exists(work + "/qmupdates"));

  auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Argument: -finishprocess");
  EXPECT_EQ(lines.back(), "Closing log and quitting..");
  EXPECT_TRUE(has(lines, "Waiting for update parent " + std::to_string(parent) + " (created " + std::to_string(created) + ")."));
  EXPECT_TRUE(has(lines, "Updater name is: " + core(inst) + "\\Updater.exe"));
  EXPECT_TRUE(has(lines, "Skipped ready file 'qmupdates\\temp\\ready'"));
  EXPECT_TRUE(has(lines, "Update succeed! Clearing folder.."));
  EXPECT_TRUE(has(lines, "Result arguments:  -debug"));
  EXPECT_FALSE(has(lines, "Update parent teardown timed out; terminating it."));

  auto value = [&](const std::string& name) { return readFile(keyDir + "/" + name); };
  EXPECT_EQ(value("DisplayVersion"), "REG_SZ\n1.2");
  EXPECT_EQ(value("DisplayName"), "REG_SZ\nQuillmar Desktop");
  EXPECT_EQ(value("Publisher"), "REG_SZ\nQuillmar Labs");
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char today[16];
  strftime(today, sizeof today, "%Y%m%d", &tm);
  EXPECT_EQ(value("InstallDate"), std::string("REG_SZ\n") + today);

  auto started = journalLines(2);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_NE(started[1].find("\"argv\":[\"-noupdate\",\"-debug\"],\"cwd\":\"" + inst + "\""), std::string::npos);
}

TEST_F(EndToEndTest, ReadyFolderAndAReusedProcessId) {
  stage("ready", false);
  writeFile(work + "/qmupdates/temp/stray.txt", "not the source");
  uint64_t created = 0;
  pid_t parent = startParent("exit:0", created);
  waitExit(parent);
  EXPECT_EQ(runUpdater({"-update", "-debug", "-finishprocess", std::to_string(getpid()), "1"}), 0);
  auto lines = logLines();
  EXPECT_TRUE(has(lines, "Update parent already exited; process id was reused."));
  EXPECT_EQ(readFile(inst + "/data.txt"), "new data");
  EXPECT_FALSE(fs::exists(inst + "/stray.txt"));
}

TEST_F(EndToEndTest, HangingParentIsTerminated) {
  writeFile(work + "/qmupdates/ready/data.txt", "new data");
  uint64_t created = 0;
  pid_t parent = startParent("hang-ignore-term", created);
  EXPECT_EQ(runUpdater({"-update", "-debug", "-finishprocess", std::to_string(parent), std::to_string(created)}), 0);
  EXPECT_LT(elapsed, std::chrono::seconds(11));
  EXPECT_EQ(waitExit(parent), 128 + SIGKILL);
  auto lines = logLines();
  EXPECT_TRUE(has(lines, "Update parent teardown timed out; terminating it."));
  EXPECT_FALSE(has(lines, "Could not finish closing Quillmar; continuing with copy retries."));
  EXPECT_EQ(readFile(inst + "/data.txt"), "new data");
}

TEST_F(EndToEndTest, RunningClientIsReplacedAside) {
  const std::string fresh = clientBytes + "\nversion 2";
  writeFile(work + "/qmupdates/ready/Quillmar.exe", fresh);
  uint64_t created = 0;
  pid_t running = startParent("hang", created);
  EXPECT_EQ(runUpdater({"-update", "-debug"}), 0);
  kill(running, SIGKILL);
  waitExit(running);
  auto lines = logLines();
  if (has(lines, "Copying file 'qmupdates\\ready\\Quillmar.exe' to '" + core(inst) + "\\Quillmar.exe'..") &&
      !has(lines, "Replaced the shared target aside: " + core(inst) + "\\Quillmar.exe")) {
    GTEST_SKIP() << "this kernel lets a running executable be written";
  }
  EXPECT_EQ(readFile(inst + "/Quillmar.exe"), fresh);
  EXPECT_FALSE(fs::exists(inst + "/Quillmar.exe.old"));
  EXPECT_FALSE(fs::exists(inst + "/Quillmar.exe.new"));
}

TEST_F(EndToEndTest, TargetThatCannotBeWrittenKeepsTheStagedUpdate) {
  writeFile(work + "/qmupdates/ready/blocked", "new");
  fs::create_directories(inst + "/blocked");  // a folder where the file should go
  EXPECT_EQ(runUpdater({"-update", "-debug"}), 1);
  auto lines = logLines();
  auto first = std::find(lines.begin(), lines.end(), "Failed to update Quillmar :(");
  ASSERT_NE(first, lines.end());
  ASSERT_LT(first + 6, lines.end());
  EXPECT_EQ(*(first + 1), "Could not copy:");
  EXPECT_EQ(*(first + 2), "qmupdates\\ready\\blocked");
  EXPECT_EQ(*(first + 3), "To:");
  EXPECT_EQ(*(first + 4), core(inst) + "\\blocked");
  EXPECT_EQ(*(first + 5), "Error code: 5");
  EXPECT_EQ(first[6].rfind("Error message: ", 0), 0u);
  EXPECT_TRUE(fs::exists(work + "/qmupdates/ready/blocked"));
  EXPECT_EQ(journalLines(1).size(), 1u);  // the client is still started
  EXPECT_NE(readFile(root + "/stderr.txt").find("[Update error!]"), std::string::npos);
}

TEST_F(EndToEndTest, StagedUpdaterIsRefused) {
  writeFile(work + "/qmupdates/ready/a.txt", "a");
  writeFile(work + "/qmupdates/ready/Updater.exe", "evil");
  EXPECT_EQ(runUpdater({"-update", "-debug"}), 1);
  std::string target = core(inst) + "\\Updater.exe";
  EXPECT_TRUE(has(logLines(), "Error: bad update, has Updater.exe! '" + target + "' equal '" + target + "'"));
  EXPECT_FALSE(fs::exists(inst + "/a.txt"));
  EXPECT_NE(readFile(inst + "/Updater.exe"), "evil");
  EXPECT_FALSE(fs::exists(work + "/qmupdates"));
}

TEST_F(EndToEndTest, JustUpdateStartsNoClient) {
  EXPECT_EQ(runUpdater({"-debug", "-justupdate"}), 0);
  EXPECT_TRUE(has(logLines(), "Just updating, the parent relaunches.."));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(journal));
}

// --help alone prints the usage and does nothing else: no client is started.
TEST_F(EndToEndTest, HelpPrintsTheUsageAndStartsNoClient) {
  std::string out;
  if (FILE* p = popen(("cd '" + work + "' && HOME='" + home + "' QM_FAKE_CLIENT_JOURNAL='" + journal + "' '" + inst +
                       "/Updater.exe' --help")
                          .c_str(),
                      "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_EQ(out.rfind("usage: Updater [-update] [-finishprocess PID CREATIONTIME] ", 0), 0u) << out;
  EXPECT_NE(out.find("It updates only as the installed Windows program: named Updater.exe"), std::string::npos) << out;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(EndToEndTest, WriteProtectedFallsBackToTheDirectStart) {
  EXPECT_EQ(runUpdater({"-debug", "-writeprotected", inst + "/"}), 0);
  auto lines = logLines();
  auto at = std::find(lines.begin(), lines.end(), "Trying to run un-elevated through the desktop shell..");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "Error: could not reach the shell windows.");
  if (geteuid() == 0) {
    // Run as root, the client is not started with the updater's rights.
    EXPECT_EQ(*(at + 2), "Error: not starting the client with elevated rights.");
    return;
  }
  auto started = journalLines(1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("\"argv\":[\"-noupdate\",\"-debug\"],\"cwd\":\"" + inst + "\""), std::string::npos)
      << started[0];
}

TEST_F(EndToEndTest, CrashRecords) {
  const std::string probe = kBin + "/updater_crash_probe";
  // Named Updater.exe: the record lands beside the program.
  ASSERT_TRUE(copyExecutable(probe, root + "/a/Updater.exe"));
  pid_t pid = spawn(root + "/a/Updater.exe", {}, options(work));
  EXPECT_NE(waitExit(pid), 0);
  EXPECT_TRUE(fs::is_directory(root + "/a/qmdata"));
  std::vector<std::string> dumps;
  for (const auto& e : fs::directory_iterator(root + "/a/dumps")) dumps.push_back(e.path().filename().string());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0], std::regex("Updater-0\\.1\\.0-\\d{8}-\\d{6}-" + std::to_string(pid) + "-" +
                                                    std::to_string(pid) + "\\.dmp")))
      << dumps[0];
  EXPECT_EQ(readFile(root + "/a/dumps/" + dumps[0]).rfind("Updater crash record\nsignal: 11\n", 0), 0u);

  // Any other name: under the application data folder.
  ASSERT_TRUE(copyExecutable(probe, root + "/b/Setup.exe"));
  fs::create_directories(root + "/appdata/Quillmar Desktop");
  SpawnOptions o = options(work);
  o.extraEnv.push_back("APPDATA=" + root + "/appdata");
  pid = spawn(root + "/b/Setup.exe", {}, o);
  EXPECT_NE(waitExit(pid), 0);
  EXPECT_FALSE(fs::exists(root + "/b/dumps"));
  EXPECT_TRUE(fs::is_directory(root + "/appdata/Quillmar Desktop/qmdata"));
  EXPECT_FALSE(fs::is_empty(root + "/appdata/Quillmar Desktop/dumps"));
}

TEST_F(EndToEndTest, ProgramRecordsNoLibrarySearchPath) {
  FILE* p = popen(("readelf -d '" + kBin + "/Updater' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  if (pclose(p) != 0 || out.empty()) GTEST_SKIP() << "readelf is not available";
  EXPECT_EQ(out.find("RPATH"), std::string::npos);
  EXPECT_EQ(out.find("RUNPATH"), std::string::npos);
}

}  // namespace
}  // namespace updater::testing
