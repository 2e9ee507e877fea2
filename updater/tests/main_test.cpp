// The main routine: options, own-name check, hand-off, exit codes and the
// start-up library check.
#include "updater/tests/fixture.h"

namespace updater::testing {
namespace {

using MainTest = UpdaterTest;

TEST_F(MainTest, NoWordsStartsTheClientAndExitsZero) {
  EXPECT_EQ(run({}), 0);
  ASSERT_EQ(os.launches.size(), 1u);
  EXPECT_EQ(os.launches[0].path, u"C:\\inst\\Quillmar.exe");
  EXPECT_EQ(os.launches[0].parameters, u"-noupdate");
  EXPECT_EQ(os.launches[0].directory, u"C:\\inst\\");
  EXPECT_FALSE(os.exists(u"DebugLogs"));
}

TEST_F(MainTest, OptionsInAnyLetterCaseAndTheLogStartsAtDebug) {
  run({"-UPDATE", "-Autostart", "-Debug", "-StartInTray", "-WORKDIR", "C:\\Data", "-bogus"});
  EXPECT_TRUE(updater.flags().needUpdate);
  EXPECT_TRUE(updater.flags().fromAutostart);
  EXPECT_TRUE(updater.flags().startInTray);
  EXPECT_EQ(updater.settings().customWorkDir, u"C:\\Data");
  auto lines = log();
  ASSERT_GE(lines.size(), 6u);
  // Lines before "-debug", its own included, are not in the log.
  EXPECT_EQ(lines[0], "Argument: -StartInTray");
  EXPECT_EQ(lines[1], "Argument: -WORKDIR");
  EXPECT_EQ(lines[2], "Argument: C:\\Data");
  EXPECT_EQ(lines[3], "Argument: -bogus");
  EXPECT_EQ(lines[4], "Need to update!");
  EXPECT_EQ(lines[5], "From autostart!");
  EXPECT_EQ(lines[6], "Will pass custom working dir: C:\\Data");
  EXPECT_EQ(lines.back(), "Closing log and quitting..");
}

TEST_F(MainTest, FinishProcessValidity) {
  struct Case {
    std::vector<const char*> args;
    bool valid;
  } cases[] = {
      {{"-finishprocess", "0", "123"}, false},
      {{"-finishprocess", "4294967296", "1"}, false},
      {{"-finishprocess", "12", "0"}, false},
      {{"-finishprocess", "12", "1x"}, false},
      {{"-finishprocess", "12", "5", "-finishprocess", "13", "6"}, false},
      {{"-finishprocess", "12"}, false},
      {{"-finishprocess", "4294967295", "1"}, true},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    Updater u(fake);
    std::vector<std::u16string> words{fake.exePath, u"-debug"};
    for (const char* a : c.args) words.push_back(utf16(a));
    u.enableLog();
    u.parseCommandLine(words);
    auto lines = u8lines(fake.logLines());
    EXPECT_EQ(u.flags().handoffValid, c.valid) << c.args.size();
    EXPECT_EQ(hasLine(lines, "Invalid update process arguments; continuing without process handoff."), !c.valid);
    if (c.valid) {
      EXPECT_EQ(u.flags().parentProcessId, 4294967295u);
    }
  }
}

TEST_F(MainTest, FailedFinishProcessWordsAreMatchedInTheirTurn) {
  run({"-debug", "-finishprocess", "12"});
  auto lines = log();
  EXPECT_EQ(lines[0], "Argument: -finishprocess");
  EXPECT_EQ(lines[1], "Argument: 12");
  EXPECT_EQ(updater.flags().parentProcessId, 0u);
  // "-finishprocess 0 -update": the bad pair is not skipped, so -update counts.
  FakePlatform fake;
  Updater u(fake);
  u.parseCommandLine({fake.exePath, u"-finishprocess", u"0", u"-update"});
  EXPECT_TRUE(u.flags().needUpdate);
}

TEST_F(MainTest, ValueOptionsAsLastWordAreIgnored) {
  for (const char* opt : {"-workdir", "-key", "-writeprotected", "-exename"}) {
    FakePlatform fake;
    Updater u(fake);
    u.parseCommandLine({fake.exePath, utf16(opt)});
    EXPECT_TRUE(u.settings().customWorkDir.empty());
    EXPECT_TRUE(u.settings().customKey.empty());
    EXPECT_FALSE(u.flags().writeProtected) << opt;
    EXPECT_EQ(u.settings().clientExeName, u"Quillmar.exe");
  }
}

TEST_F(MainTest, ExeNameMustBeAPlainFileName) {
  struct Case {
    const char* value;
    const char16_t* name;
  } cases[] = {{"sub\\Client.exe", u"Quillmar.exe"}, {"a/b.exe", u"Quillmar.exe"}, {"C:evil.exe", u"Quillmar.exe"},
               {"..", u"Quillmar.exe"},            {"NUL", u"Quillmar.exe"},     {"Client.exe", u"Client.exe"}};
  for (const auto& c : cases) {
    FakePlatform fake;
    Updater u(fake);
    u.parseCommandLine({fake.exePath, u"-exename", utf16(c.value)});
    EXPECT_EQ(u.settings().clientExeName, c.name) << c.value;
  }
}

TEST_F(MainTest, KeyValueIsNeverLogged) {
  run({"-debug", "-key", "s3cret"});
  for (const auto& line : log()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_TRUE(hasLine(log(), "Argument: (hidden)"));
  ASSERT_EQ(os.launches.size(), 1u);
  EXPECT_EQ(os.launches[0].parameters, u"-noupdate -debug -key \"s3cret\"");
}

TEST_F(MainTest, OwnNameChecks) {
  struct Case {
    const char16_t* path;
    const char* line;
    const char16_t* dir;
  } cases[] = {
      {u"Updater.exe", "Error: short exe name!", u""},
      {u"C:\\x\\Upd.exe", "Error: bad exe name!", u""},
      {u"C:\\x\\MyUpdater.exe", "Error: bad exe name!", u""},  // the name must follow a separator
      {u"C:\\x\\UPDATER.EXE", "Updater dir is: C:\\x\\", u"C:\\x\\"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.exePath = c.path;
    fake.words = {u"ignored-first-word", u"-debug", u"-update"};
    Updater u(fake);
    int code = u.updaterMain();
    auto lines = u8lines(fake.logLines());
    EXPECT_TRUE(hasLine(lines, "Updater name is: " + utf8(c.path))) << utf8(c.path);
    EXPECT_TRUE(hasLine(lines, c.line)) << utf8(c.path);
    EXPECT_EQ(u.settings().updaterDir, c.dir);
    bool passed = std::u16string(c.dir).size() > 0;
    EXPECT_EQ(hasLine(lines, "Update started.."), passed);
    // A refused name: no update, exit code 1 because -update was asked for.
    EXPECT_EQ(code, passed ? 0 : 1);
    if (!passed) {
      EXPECT_TRUE(hasLine(lines, "Error: unknown install folder, not starting the client."));
      EXPECT_TRUE(fake.launches.empty());
    }
  }
}

TEST_F(MainTest, WriteProtectedFolderIsNormalisedAndChecked) {
  os.addDir(u"C:\\Apps\\Messenger");
  run({"-debug", "-writeprotected", "C:/Apps/Messenger"});
  EXPECT_EQ(updater.settings().updateTarget, u"C:\\Apps\\Messenger\\");
  auto lines = log();
  EXPECT_TRUE(hasLine(lines, "Write Protected folder!"));
  EXPECT_TRUE(hasLine(lines, "Update to: C:\\Apps\\Messenger\\"));
  EXPECT_TRUE(hasLine(lines, "Error: could not delete version file"));

  FakePlatform fake;
  fake.words = {fake.exePath, u"-debug", u"-update", u"-writeprotected", u"relative\\dir\\"};
  Updater u(fake);
  EXPECT_EQ(u.updaterMain(), 1);
  auto l2 = u8lines(fake.logLines());
  EXPECT_TRUE(hasLine(l2, "Error: bad write-protected folder!"));
  EXPECT_FALSE(hasLine(l2, "Update started.."));
  EXPECT_EQ(u.settings().updateTarget, u"C:\\inst\\");
}

TEST_F(MainTest, WriteProtectedDeletesTheStagedVersionFile) {
  os.addDir(u"C:\\inst");
  os.addFile(u"qmupdates\\ready\\qmdata\\version", versionFile(5, 0, ""));
  run({"-debug", "-writeprotected", "C:\\inst\\"});
  EXPECT_TRUE(hasLine(log(), "Version file deleted!"));
  EXPECT_FALSE(os.exists(u"qmupdates\\ready\\qmdata\\version"));
}

TEST_F(MainTest, UpdateWithoutStagedFolderSucceeds) {
  EXPECT_EQ(run({"-debug", "-update"}), 0);
  auto lines = log();
  auto start = std::find(lines.begin(), lines.end(), "Update started..");
  ASSERT_NE(start, lines.end());
  EXPECT_EQ(*(start + 1), "Could not open version file to update registry :(");
  EXPECT_EQ(*(start + 2), "Result arguments:  -debug");
}

TEST_F(MainTest, FailedUpdateGivesExitCodeOneAndStillRelaunches) {
  os.addFile(u"qmupdates\\ready\\Updater.exe", "evil");
  EXPECT_EQ(run({"-update"}), 1);
  EXPECT_EQ(os.launches.size(), 1u);
}

TEST_F(MainTest, WaitErrorIsLoggedAndTheUpdateGoesOn) {
  os.openProcessError[12] = 5;
  run({"-debug", "-update", "-finishprocess", "12", "99"});
  auto lines = log();
  EXPECT_TRUE(hasLine(lines, "Could not finish closing Quillmar; continuing with copy retries."));
  EXPECT_TRUE(hasLine(lines, "Error code: 5"));
  EXPECT_TRUE(hasLine(lines, "Update started.."));
}

TEST_F(MainTest, UnsplittableCommandLineStartsNothing) {
  os.splitWorks = false;
  EXPECT_EQ(updater.updaterMain(), 0);
  EXPECT_TRUE(os.launches.empty());
}

TEST_F(MainTest, ForeignLibraryCheck) {
  os.searchRestrictable = false;
  os.addDir(u"C:\\inst\\plugins.dll");  // directories are skipped
  os.words = {os.exePath};
  EXPECT_EQ(updater.updaterMain(), 0);  // no file: the check passes

  FakePlatform fake;
  fake.searchRestrictable = false;
  fake.addFile(u"C:\\inst\\version.DLL");
  Updater u(fake);
  EXPECT_THROW(u.updaterMain(), FakeAbort);
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].caption, u"Fatal Error");
  EXPECT_EQ(utf8(fake.boxes[0].text),
            "Unknown DLL library \"version.DLL\" found in the directory with Updater.exe.\n\n"
            "This may be a virus or a malicious program. \n\nPlease remove all DLL libraries from this "
            "directory:\n\nC:\\inst\n\nAlternatively, you can move Updater.exe to a new directory.");
  EXPECT_TRUE(fake.launches.empty());
  EXPECT_EQ(fake.crashHandler, nullptr);  // stops before the crash filter

  FakePlatform broken;
  broken.searchRestrictable = false;
  broken.failAlways("list", u"C:\\inst", 5);
  Updater b(broken);
  EXPECT_THROW(b.updaterMain(), FakeAbort);
  EXPECT_EQ(broken.boxes[0].text, u"Could not enumerate executable path!\n\nError Code: 5");

  FakePlatform noPath;
  noPath.searchRestrictable = false;
  noPath.exePathError = 206;
  Updater n(noPath);
  EXPECT_THROW(n.updaterMain(), FakeAbort);
  EXPECT_EQ(noPath.boxes[0].text, u"Could not get executable path!\n\nError Code: 206");
}

}  // namespace
}  // namespace updater::testing
