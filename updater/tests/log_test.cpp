// The log, error texts, error boxes and crash dumps.
#include "updater/tests/fixture.h"

namespace updater::testing {
namespace {

using LogTest = UpdaterTest;

TEST_F(LogTest, NothingIsWrittenWithoutDebug) {
  updater.openLog();
  updater.writeLog(u"dropped");
  EXPECT_FALSE(os.exists(u"DebugLogs"));
}

TEST_F(LogTest, FileNameAndEncoding) {
  os.time = {2026, 3, 4, 5, 6, 7};
  updater.enableLog();
  updater.openLog();
  updater.writeLog(u"a\u00E9");
  updater.writeLog(u"two\nlines");
  // UTF-16LE, no byte-order mark, one line feed unit after each entry.
  const std::string expected("a\0\xE9\0\n\0t\0w\0o\0\n\0l\0i\0n\0e\0s\0\n\0", 26);
  EXPECT_EQ(os.fileData(u"DebugLogs\\20260304_050607_upd.txt"), expected);
  // A second open while a log is open changes nothing.
  os.time.second = 8;
  updater.openLog();
  EXPECT_FALSE(os.exists(u"DebugLogs\\20260304_050608_upd.txt"));
}

TEST_F(LogTest, SameSecondEmptiesTheEarlierLog) {
  {
    Updater first(os);
    first.enableLog();
    first.openLog();
    first.writeLog(u"first run");
  }
  updater.enableLog();
  updater.openLog();
  updater.writeLog(u"second");
  EXPECT_EQ(log(), std::vector<std::string>{"second"});
}

TEST_F(LogTest, FolderAndFileFailures) {
  os.failAlways("mkdir", u"DebugLogs", 5);
  updater.enableLog();
  updater.openLog();
  EXPECT_FALSE(updater.logOpen());
  ASSERT_EQ(os.boxes.size(), 1u);
  EXPECT_EQ(utf8(os.boxes[0].text), "Failed to create log directory\nError code: 5\nError message: Access is denied.\r\n");

  FakePlatform fake;
  fake.addDir(u"DebugLogs");  // already there: fine
  fake.failAlways("create", u"DebugLogs\\20261221_150405_upd.txt", 32);
  Updater u(fake);
  u.enableLog();
  u.openLog();
  EXPECT_FALSE(u.logOpen());
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].caption, u"Update error!");
  EXPECT_EQ(fake.boxes[0].text.substr(0, 26), u"Failed to create log file\n");
}

TEST_F(LogTest, WriteOrFlushFailureStopsLogging) {
  const std::u16string name = u"DebugLogs\\20261221_150405_upd.txt";
  for (const char* op : {"write", "flush"}) {
    FakePlatform fake;
    Updater u(fake);
    fake.failNext(op, name, {0, 5});
    u.enableLog();
    u.openLog();
    u.writeLog(u"one");
    u.writeLog(u"two");
    u.writeLog(u"three");
    EXPECT_FALSE(u.logOpen());
    ASSERT_EQ(fake.boxes.size(), 1u) << op;
    std::string expected = std::string(op) == "write" ? "Failed to write log entry 'two'" : "Failed to flush log on entry 'two'";
    EXPECT_EQ(utf8(fake.boxes[0].text).substr(0, expected.size()), expected);
    EXPECT_EQ(fake.openFileCount(), 0u);
  }
}

TEST_F(LogTest, SystemErrorText) {
  EXPECT_EQ(utf8(updater.systemErrorText(u"Oops", 5)), "Oops\nError code: 5\nError message: Access is denied.\r\n");
  EXPECT_EQ(utf8(updater.systemErrorText(u"Oops", 0x80004005u)),
            "Oops\nError code: 2147500037\nError message: (Unknown error)");
}

TEST_F(LogTest, FatalErrorBox) {
  EXPECT_THROW(updater.showFatalError(u"Alone", 0), FakeAbort);
  updater.noteError(3);
  EXPECT_THROW(updater.showFatalError(u"Last", 0), FakeAbort);
  EXPECT_THROW(updater.showFatalError(u"Given", 87), FakeAbort);
  ASSERT_EQ(os.boxes.size(), 3u);
  EXPECT_EQ(os.boxes[0].text, u"Alone");
  EXPECT_EQ(os.boxes[1].text, u"Last\n\nError Code: 3");
  EXPECT_EQ(os.boxes[2].text, u"Given\n\nError Code: 87");
  EXPECT_EQ(os.boxes[2].caption, u"Fatal Error");
}

TEST_F(LogTest, CrashDumpBesideTheUpdater) {
  os.time = {2026, 1, 2, 3, 4, 5};
  updater.enableLog();
  updater.openLog();
  updater.installCrashFilter();
  ASSERT_NE(os.crashHandler, nullptr);
  os.crashHandler(CrashInfo{11, 0, nullptr});
  EXPECT_FALSE(updater.logOpen());  // closed before the dump
  EXPECT_TRUE(os.isDirectory(u"C:\\inst\\qmdata"));
  EXPECT_EQ(os.fileData(u"C:\\inst\\dumps\\Updater-0.1.0-20260102-030405-4000-4004.dmp"), "crash 11");
}

TEST_F(LogTest, CrashDumpOfAnotherNameGoesUnderAppData) {
  os.exePath = u"C:\\dl\\Setup.exe";
  os.addDir(u"C:\\Users\\u\\AppData\\Roaming");
  os.env[u"APPDATA"] = u"C:\\Users\\u\\AppData\\Roaming";
  updater.installCrashFilter();
  os.crashHandler(CrashInfo{7, 0, nullptr});
  const std::u16string base = u"C:\\Users\\u\\AppData\\Roaming\\Quillmar Desktop";
  EXPECT_FALSE(os.exists(base));  // its parent folder must exist: the "Quillmar Desktop" folder is not made
  // With the product folder present, the dump is written there.
  os.addDir(base);
  os.crashHandler(CrashInfo{7, 0, nullptr});
  EXPECT_TRUE(os.isDirectory(base + u"\\qmdata"));
  EXPECT_TRUE(os.exists(base + u"\\dumps\\Updater-0.1.0-20261221-150405-4000-4004.dmp"));
}

TEST_F(LogTest, NoDumpWithoutAUsableFolder) {
  os.exePath = u"C:\\dl\\Setup.exe";
  updater.installCrashFilter();
  os.crashHandler(CrashInfo{11, 0, nullptr});  // no APPDATA
  os.env[u"APPDATA"] = u"C:\\missing";
  os.crashHandler(CrashInfo{11, 0, nullptr});
  for (const auto& [path, node] : os.files) EXPECT_EQ(utf8(path).find(".dmp"), std::string::npos) << utf8(path);
}

}  // namespace
}  // namespace updater::testing
