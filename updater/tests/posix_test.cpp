// The Linux platform layer: its Windows error codes and its refusal to
// follow links in the caller's folder.
#include <gtest/gtest.h>

#include "updater/platform/posix_platform.h"
#include "updater/tests/system_fixture.h"
#include "updater/text.h"
#include "updater/updater.h"

namespace updater::testing {
namespace {

class PosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    root = dir.path();
    ASSERT_TRUE(getcwd(oldCwd, sizeof oldCwd));
    ASSERT_EQ(chdir(root.c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(oldCwd), 0); }
  // The core's form of a path inside the temporary folder.
  std::u16string at(const std::string& rel) const { return fromSystemPath(root + "/" + rel); }

  TempDir dir;
  std::string root;
  char oldCwd[4096];
  char* argv0 = const_cast<char*>("test");
  PosixPlatform os{1, &argv0};
};

TEST_F(PosixTest, PathForms) {
  EXPECT_EQ(toSystemPath(u"qmupdates\\temp\\ready"), "qmupdates/temp/ready");
  EXPECT_EQ(fromSystemPath("/tmp/x/inst/"), u"\\tmp\\x\\inst\\");
  std::u16string cwd;
  ASSERT_EQ(os.currentDirectory(cwd), 0u);
  EXPECT_EQ(cwd, fromSystemPath(fs::canonical(root).string()));
  std::u16string exe;
  ASSERT_EQ(os.executablePath(exe), 0u);
  EXPECT_EQ(exe.front(), u'\\');
}

TEST_F(PosixTest, FileErrorCodes) {
  writeFile(root + "/a.txt", "abc");
  fs::create_directory(root + "/d");
  EXPECT_EQ(os.copyFile(u"a.txt", u"d"), win::kAccessDenied);          // a folder in the way
  EXPECT_EQ(os.copyFile(u"nope", u"b.txt"), win::kFileNotFound);
  EXPECT_EQ(os.copyFile(u"a.txt", u"missing\\b.txt"), win::kPathNotFound);
  EXPECT_EQ(os.copyFile(u"a.txt", at("missing/b.txt")), win::kPathNotFound);
  EXPECT_EQ(os.copyFile(u"a.txt", u"d\\b.txt"), 0u);
  EXPECT_EQ(readFile(root + "/d/b.txt"), "abc");
  EXPECT_EQ(os.moveNoReplace(u"a.txt", u"d\\b.txt"), win::kAlreadyExists);
  EXPECT_EQ(os.moveReplace(u"a.txt", u"d\\b.txt"), 0u);
  EXPECT_EQ(os.createDirectory(u"d"), win::kAlreadyExists);
  EXPECT_EQ(os.createDirectory(u"x\\y"), win::kPathNotFound);
  EXPECT_EQ(os.createDirectory(at("x/y/")), win::kPathNotFound);
  EXPECT_EQ(os.removeDirectory(u"d"), win::kDirNotEmpty);
  EXPECT_EQ(os.deleteFile(u"d"), win::kAccessDenied);
  EXPECT_EQ(os.deleteFile(u"d\\none"), win::kFileNotFound);
  EXPECT_EQ(os.deleteFile(u"d\\b.txt"), 0u);
  FileHandle h;
  EXPECT_EQ(os.openReadExisting(u"d", h), win::kAccessDenied);
  EXPECT_EQ(os.removeTree(u"gone"), win::kFileNotFound);
}

TEST_F(PosixTest, CopyKeepsModeAndTime) {
  writeFile(root + "/run.sh", "#!/bin/sh\n");
  chmod((root + "/run.sh").c_str(), 0750);
  struct timespec times[2] = {{1000000, 0}, {2000000, 0}};
  utimensat(AT_FDCWD, (root + "/run.sh").c_str(), times, 0);
  ASSERT_EQ(os.copyFile(u"run.sh", at("copy.sh")), 0u);
  struct stat st;
  ASSERT_EQ(stat((root + "/copy.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000000);
}

TEST_F(PosixTest, RunningExecutableGivesSharingViolation) {
  ASSERT_TRUE(copyExecutable("/bin/sleep", root + "/busy"));
  pid_t pid = spawn(root + "/busy", {"5"}, {});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  writeFile(root + "/new", "fresh");
  uint32_t code = os.copyFile(u"new", at("busy"));
  // Renaming the running file aside works, as on Windows.
  EXPECT_EQ(os.moveReplace(at("busy"), at("busy.old")), 0u);
  kill(pid, SIGKILL);
  waitExit(pid);
  if (code == 0) GTEST_SKIP() << "this kernel lets a running executable be written";
  EXPECT_EQ(code, win::kSharingViolation);
}

TEST_F(PosixTest, Listings) {
  writeFile(root + "/t/b.txt", "");
  writeFile(root + "/t/A.DLL", "");
  writeFile(root + "/t/c.dll", "");
  fs::create_directory(root + "/t/sub");
  fs::create_directory_symlink(root, root + "/t/loop");
  DirListing all = os.listDirectory(u"t", u"*");
  ASSERT_EQ(all.firstError, 0u);
  EXPECT_EQ(all.endError, win::kNoMoreFiles);
  std::vector<std::string> names;
  for (const auto& e : all.entries) names.push_back(utf8(e.name) + (e.kind == EntryKind::directory ? "/" : e.kind == EntryKind::link ? "@" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "A.DLL", "b.txt", "c.dll", "loop@", "sub/"}));
  DirListing dlls = os.listDirectory(at("t"), u"*.dll");
  EXPECT_EQ(dlls.entries.size(), 2u);
  EXPECT_EQ(os.listDirectory(u"t\\sub", u"*.dll").firstError, win::kFileNotFound);
  EXPECT_EQ(os.listDirectory(u"none", u"*").firstError, win::kPathNotFound);
  EXPECT_EQ(os.listDirectory(u"t\\b.txt", u"*").firstError, win::kDirectory);
  // Relative paths never pass through a link.
  EXPECT_NE(os.listDirectory(u"t\\loop", u"*").firstError, 0u);
  EXPECT_EQ(os.listDirectory(u"t\\loop\\t", u"*").firstError, win::kPathNotFound);
  writeFile(root + "/t/sub/back\\slash", "");
  EXPECT_EQ(os.listDirectory(u"t\\sub", u"*").endError, win::kInvalidName);
}

TEST_F(PosixTest, LinksInTheCallersFolderAreNotFollowed) {
  TempDir outside;
  writeFile(outside.path() + "/precious", "keep");
  fs::create_directory(root + "/q");
  fs::create_directory_symlink(outside.path(), root + "/q/link");
  fs::create_symlink(outside.path() + "/precious", root + "/q/file");
  FileHandle h;
  EXPECT_NE(os.openReadExisting(u"q\\file", h), 0u);
  EXPECT_NE(os.createAlways(u"q\\link\\precious", h), 0u);
  EXPECT_NE(os.deleteFile(u"q\\link\\precious"), 0u);
  EXPECT_EQ(os.removeTree(u"q"), 0u);
  EXPECT_FALSE(fs::exists(root + "/q"));
  EXPECT_EQ(readFile(outside.path() + "/precious"), "keep");
  // A planted link as the log file is not written through either.
  fs::create_directory(root + "/DebugLogs");
  fs::create_symlink(outside.path() + "/precious", root + "/DebugLogs/x_upd.txt");
  EXPECT_EQ(os.createAlways(u"DebugLogs\\x_upd.txt", h), win::kCantResolveFilename);
  EXPECT_EQ(readFile(outside.path() + "/precious"), "keep");
}

TEST_F(PosixTest, ReadWriteAndShortReads) {
  FileHandle w;
  ASSERT_EQ(os.createAlways(u"f.bin", w), 0u);
  ASSERT_EQ(os.writeFile(w, "12345", 5), 0u);
  ASSERT_EQ(os.flushFile(w), 0u);
  os.closeFile(w);
  FileHandle r;
  ASSERT_EQ(os.openReadExisting(u"f.bin", r), 0u);
  char buf[8];
  uint32_t got = 0;
  EXPECT_EQ(os.readFile(r, buf, 4, got), 0u);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(os.readFile(r, buf, 4, got), 0u);
  EXPECT_EQ(got, 1u);
  os.closeFile(r);
}

TEST_F(PosixTest, RegistryStore) {
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  RegistryKey key;
  EXPECT_EQ(os.regOpenKey(kUninstallKey, key), win::kFileNotFound);
  std::string keyDir = root + "/Quillmar/registry/HKCU/" + toSystemPath(kUninstallKey);
  writeFile(keyDir + "/InstallLocation", "REG_EXPAND_SZ\n%HOME%\\x\\");
  writeFile(keyDir + "/Big", "REG_SZ\n" + std::string(5000, 'a'));
  ASSERT_EQ(os.regOpenKey(kUninstallKey, key), 0u);
  RegType type;
  std::vector<uint8_t> data;
  ASSERT_EQ(os.regQuery(key, u"InstallLocation", type, data, 8192), 0u);
  EXPECT_EQ(type, RegType::expandSz);
  EXPECT_EQ(data.size(), 20u);  // nine characters and the NUL
  EXPECT_EQ(os.regQuery(key, u"Big", type, data, 8192), win::kMoreData);
  EXPECT_EQ(os.regQuery(key, u"None", type, data, 8192), win::kFileNotFound);
  EXPECT_EQ(os.regSetString(key, u"Inno Setup: Icon Group", u"Quillmar Desktop" + std::u16string(1, 0)), 0u);
  EXPECT_EQ(readFile(keyDir + "/Inno Setup: Icon Group"), "REG_SZ\nQuillmar Desktop");
  EXPECT_NE(os.regSetString(key, u"..", u"x"), 0u);
  os.regClose(key);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(PosixTest, ProcessIdentity) {
  // The start time is field 22 of /proc/<pid>/stat, counted after the command name.
  std::string stat = readFile("/proc/self/stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  ASSERT_GT(fields.size(), 19u);
  EXPECT_EQ(PosixPlatform::processStartTime(static_cast<uint32_t>(getpid())), std::stoull(fields[19]));

  ProcessHandle h;
  EXPECT_EQ(os.openProcess(0x7FFFFFF0, false, h), win::kInvalidParameter);
  pid_t pid = spawn("/bin/sleep", {"30"}, {});
  ASSERT_GT(pid, 0);
  uint64_t start = PosixPlatform::processStartTime(static_cast<uint32_t>(pid));
  EXPECT_NE(start, 0u);
  ASSERT_EQ(os.openProcess(static_cast<uint32_t>(pid), true, h), 0u);
  uint64_t created = 0;
  EXPECT_EQ(os.processCreationTime(h, created), 0u);
  EXPECT_EQ(created, start);
  EXPECT_TRUE(os.processIsClient(h, u"\\bin\\sleep"));
  EXPECT_FALSE(os.processIsClient(h, u"\\bin\\sh"));
  EXPECT_EQ(os.waitProcess(h, 10).outcome, WaitOutcome::timeout);
  EXPECT_EQ(os.terminateProcess(h, 1067), 0u);
  EXPECT_EQ(os.waitProcess(h, 5000).outcome, WaitOutcome::signaled);
  os.closeProcess(h);
  waitExit(pid);
}

TEST_F(PosixTest, SystemTexts) {
  std::u16string text;
  ASSERT_TRUE(os.systemMessage(32, text));
  EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
  EXPECT_FALSE(os.systemMessage(0x80004005u, text));
}

}  // namespace
}  // namespace updater::testing
