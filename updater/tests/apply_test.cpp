// Applying the staged update.
#include "updater/tests/fixture.h"

namespace updater::testing {
namespace {

class ApplyTest : public UpdaterTest {
 protected:
  void SetUp() override {
    updater.enableLog();
    updater.openLog();
    updater.settings().updateTarget = u"C:\\inst\\";
    updater.settings().updaterPath = u"C:\\inst\\Updater.exe";
    updater.settings().clientExeName = u"Quillmar.exe";
  }
  void stageReady() {
    os.addFile(u"qmupdates\\ready\\Quillmar.exe", "client-v2");
    os.addFile(u"qmupdates\\ready\\qmdata\\version", versionFile(5, 6, utf16le("1.2")));
    os.addFile(u"qmupdates\\ready\\qmdata\\other", "data");
    os.addFile(u"qmupdates\\ready\\sub\\lib.bin", "lib");
  }
};

TEST_F(ApplyTest, CopiesTheReadyFolderBreadthFirst) {
  stageReady();
  os.addFile(u"qmupdates\\ready\\sub\\deeper\\x.txt", "x");
  os.addFile(u"qmupdates\\ready\\z.txt", "z");
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_EQ(os.fileData(u"C:\\inst\\Quillmar.exe"), "client-v2");
  EXPECT_EQ(os.fileData(u"C:\\inst\\sub\\lib.bin"), "lib");
  EXPECT_EQ(os.fileData(u"C:\\inst\\sub\\deeper\\x.txt"), "x");
  EXPECT_FALSE(os.exists(u"C:\\inst\\qmdata"));
  EXPECT_FALSE(os.exists(u"qmupdates"));
  EXPECT_EQ(updater.version().versionNumber, 5);
  EXPECT_EQ(updater.version().versionTextLength, 6u);
  const std::vector<std::string> expected = {
      "Update started..",
      "Version file read.",
      "Added file 'qmupdates\\ready\\Quillmar.exe' to be copied to 'C:\\inst\\Quillmar.exe'",
      "Skipped 'qmdata' path 'qmupdates\\ready\\qmdata'",
      "Added dir 'qmupdates\\ready\\sub' in update tree..",
      "Added file 'qmupdates\\ready\\z.txt' to be copied to 'C:\\inst\\z.txt'",
      "Parsing dir 'C:\\inst\\sub\\' in update tree..",
      "Added dir 'qmupdates\\ready\\sub\\deeper' in update tree..",
      "Added file 'qmupdates\\ready\\sub\\lib.bin' to be copied to 'C:\\inst\\sub\\lib.bin'",
      "Parsing dir 'C:\\inst\\sub\\deeper\\' in update tree..",
      "Added file 'qmupdates\\ready\\sub\\deeper\\x.txt' to be copied to 'C:\\inst\\sub\\deeper\\x.txt'",
      "Forcing dir 'C:\\inst\\sub\\'..",
      "Forcing dir 'C:\\inst\\sub\\deeper\\'..",
      "Copying file 'qmupdates\\ready\\Quillmar.exe' to 'C:\\inst\\Quillmar.exe'..",
      "Copying file 'qmupdates\\ready\\z.txt' to 'C:\\inst\\z.txt'..",
      "Copying file 'qmupdates\\ready\\sub\\lib.bin' to 'C:\\inst\\sub\\lib.bin'..",
      "Copying file 'qmupdates\\ready\\sub\\deeper\\x.txt' to 'C:\\inst\\sub\\deeper\\x.txt'..",
      "Update succeed! Clearing folder..",
      "Fully clearing path 'qmupdates\\ready'..",
      "Fully clearing path 'qmupdates\\temp'..",
      "Error: failed to clear path! :(",
  };
  EXPECT_EQ(log(), expected);
}

TEST_F(ApplyTest, SourceChoiceFollowsTheMarker) {
  os.addFile(u"qmupdates\\temp\\ready");
  os.addFile(u"qmupdates\\temp\\a.txt", "temp");
  os.addFile(u"qmupdates\\ready\\a.txt", "ready");
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_EQ(os.fileData(u"C:\\inst\\a.txt"), "temp");
  EXPECT_FALSE(os.exists(u"C:\\inst\\ready"));
  EXPECT_TRUE(hasLine(log(), "Skipped ready file 'qmupdates\\temp\\ready'"));

  // Without the marker the ready folder is the source even if temp exists.
  FakePlatform fake;
  Updater u(fake);
  u.settings().updateTarget = u"C:\\inst\\";
  fake.addFile(u"qmupdates\\temp\\a.txt", "temp");
  fake.addFile(u"qmupdates\\ready\\a.txt", "ready");
  ASSERT_TRUE(u.applyUpdate());
  EXPECT_EQ(fake.fileData(u"C:\\inst\\a.txt"), "ready");
}

TEST_F(ApplyTest, NoStagedFolderIsASuccessThatTouchesNothing) {
  EXPECT_TRUE(updater.applyUpdate());
  EXPECT_EQ(log(), (std::vector<std::string>{"Update started..", "Could not open version file to update registry :("}));
}

TEST_F(ApplyTest, VersionFileTable) {
  struct Case {
    std::string bytes;
    int32_t number;
  } cases[] = {
      {versionFile(5, 64, std::string(64, 'a')), 0},
      {versionFile(0x7FFFFFFF, 200, ""), 0x7FFFFFFF},  // the length is not even read
      {versionFile(0x7FFFFFFE, 0, "").substr(0, 4), 0x7FFFFFFE},
      {versionFile(5, 63, std::string(63, 'a')), 5},
      {versionFile(5, 10, std::string(6, 'a')), 0},
      {versionFile(5, 0, ""), 5},
      {versionFile(5, 0, "").substr(0, 6), 0},
      {"\x05\x00", 0},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    Updater u(fake);
    u.settings().updateTarget = u"C:\\inst\\";
    fake.addFile(u"qmupdates\\ready\\qmdata\\version", c.bytes);
    u.applyUpdate();
    EXPECT_EQ(u.version().versionNumber, c.number) << c.bytes.size();
  }
}

TEST_F(ApplyTest, QmdataOnlySkippedAtTheTopInExactCase) {
  os.addFile(u"qmupdates\\ready\\QMDATA\\f", "1");
  os.addFile(u"qmupdates\\ready\\sub\\qmdata\\g", "2");
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_EQ(os.fileData(u"C:\\inst\\QMDATA\\f"), "1");
  EXPECT_EQ(os.fileData(u"C:\\inst\\sub\\qmdata\\g"), "2");
}

TEST_F(ApplyTest, UpdateHoldingTheUpdaterIsRefused) {
  stageReady();
  os.addFile(u"qmupdates\\ready\\updater.EXE", "evil");
  EXPECT_FALSE(updater.applyUpdate());
  EXPECT_TRUE(hasLine(log(), "Error: bad update, has Updater.exe! 'C:\\inst\\updater.EXE' equal 'C:\\inst\\Updater.exe'"));
  EXPECT_FALSE(os.exists(u"qmupdates"));
  EXPECT_EQ(os.fileData(u"C:\\inst\\Updater.exe"), "updater");
  EXPECT_FALSE(os.exists(u"C:\\inst\\Quillmar.exe"));
}

TEST_F(ApplyTest, UpdaterWrittenDifferentlyIsStillRefused) {
  updater.settings().updateTarget = u"C:\\inst\\sub\\..\\";
  os.addFile(u"qmupdates\\ready\\Updater.exe", "evil");
  EXPECT_FALSE(updater.applyUpdate());
}

TEST_F(ApplyTest, ClientExeNameRenamesTheTopBinaryOnly) {
  updater.settings().clientExeName = u"Client.exe";
  os.addFile(u"qmupdates\\ready\\Quillmar.exe", "top");
  os.addFile(u"qmupdates\\ready\\sub\\Quillmar.exe", "nested");
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_EQ(os.fileData(u"C:\\inst\\Client.exe"), "top");
  EXPECT_FALSE(os.exists(u"C:\\inst\\Quillmar.exe"));
  EXPECT_EQ(os.fileData(u"C:\\inst\\sub\\Quillmar.exe"), "nested");
  EXPECT_TRUE(hasLine(log(), "Target binary found: 'C:\\inst\\Quillmar.exe', changing to 'C:\\inst\\Client.exe'"));
}

TEST_F(ApplyTest, LinksInTheStagedTreeAreSkipped) {
  os.addFile(u"qmupdates\\ready\\a.txt", "a");
  os.addLink(u"qmupdates\\ready\\loop");
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_FALSE(os.exists(u"C:\\inst\\loop"));
  EXPECT_TRUE(hasLine(log(), "Skipped link 'qmupdates\\ready\\loop'"));
}

TEST_F(ApplyTest, ListingFailures) {
  struct Case {
    const char16_t* folder;
    uint32_t code;
    bool atEnd;
    const char* line;
    const char16_t* box;
  } cases[] = {
      {u"qmupdates\\ready", 5, false, "Error: failed to find update files :(", u"Failed to find update files"},
      // A subfolder that vanished mid-walk is a failure, not "no update".
      {u"qmupdates\\ready\\sub", 3, false, "Error: failed to find update files :(", u"Failed to find update files"},
      {u"qmupdates\\ready\\sub", 5, true, "Error: failed to find next update file :(",
       u"Failed to find next update file"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    Updater u(fake);
    u.enableLog();
    u.openLog();
    u.settings().updateTarget = u"C:\\inst\\";
    fake.addFile(u"qmupdates\\ready\\sub\\lib.bin", "lib");
    if (c.atEnd) {
      fake.listEndError[fake.absolute(c.folder)] = c.code;
    } else {
      fake.failAlways("list", c.folder, c.code);
    }
    EXPECT_FALSE(u.applyUpdate()) << utf8(c.folder);
    EXPECT_TRUE(hasLine(u8lines(fake.logLines()), c.line));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].caption, u"Update error!");
    EXPECT_EQ(fake.boxes[0].text.substr(0, std::u16string(c.box).size()), c.box);
    EXPECT_FALSE(fake.exists(u"qmupdates"));
    EXPECT_FALSE(fake.exists(u"C:\\inst\\sub\\lib.bin"));
  }
}

TEST_F(ApplyTest, TargetFolderCreation) {
  os.addFile(u"qmupdates\\ready\\sub\\lib.bin", "lib");
  os.addDir(u"C:\\inst\\sub");
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_TRUE(hasLine(log(), "Already exists!"));

  FakePlatform fake;
  Updater u(fake);
  u.settings().updateTarget = u"C:\\inst\\";
  fake.addFile(u"qmupdates\\ready\\sub\\lib.bin", "lib");
  fake.failAlways("mkdir", u"C:\\inst\\sub", 5);
  EXPECT_FALSE(u.applyUpdate());
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(utf8(fake.boxes[0].text), "Failed to create directory\nError code: 5\nError message: Access is denied.\r\n");
  EXPECT_FALSE(fake.exists(u"qmupdates"));
}

TEST_F(ApplyTest, SharedTargetIsReplacedAsideWithinTheFirstTry) {
  os.addFile(u"qmupdates\\ready\\Quillmar.exe", "v2");
  os.addFile(u"C:\\inst\\Quillmar.exe", "v1");
  os.addFile(u"C:\\inst\\Quillmar.exe.old", "stale");
  os.failAlways("copy", u"C:\\inst\\Quillmar.exe", 32);
  ASSERT_TRUE(updater.applyUpdate());
  EXPECT_EQ(os.fileData(u"C:\\inst\\Quillmar.exe"), "v2");
  EXPECT_FALSE(os.exists(u"C:\\inst\\Quillmar.exe.new"));
  EXPECT_EQ(os.fileData(u"C:\\inst\\Quillmar.exe.old"), "v1");
  EXPECT_TRUE(hasLine(os.journal, "deleteAtReboot C:\\inst\\Quillmar.exe.old"));
  EXPECT_TRUE(hasLine(log(), "Replaced the shared target aside: C:\\inst\\Quillmar.exe"));
  EXPECT_EQ(os.sleeps, 0);
}

TEST_F(ApplyTest, FailedReplaceAsidePutsTheOldFileBack) {
  os.addFile(u"qmupdates\\ready\\Quillmar.exe", "v2");
  os.addFile(u"C:\\inst\\Quillmar.exe", "v1");
  os.failNext("copy", u"C:\\inst\\Quillmar.exe", {32});
  os.failNext("move", u"C:\\inst\\Quillmar.exe.new", {5});
  ASSERT_TRUE(updater.applyUpdate());  // the second try copies normally
  EXPECT_EQ(os.fileData(u"C:\\inst\\Quillmar.exe"), "v2");
  EXPECT_FALSE(os.exists(u"C:\\inst\\Quillmar.exe.new"));
  EXPECT_FALSE(os.exists(u"C:\\inst\\Quillmar.exe.old"));
  EXPECT_EQ(os.sleeps, 1);
}

TEST_F(ApplyTest, HundredTriesThenRetryThenCancel) {
  os.addFile(u"qmupdates\\ready\\a.txt", "a");
  os.addFile(u"qmupdates\\ready\\b.txt", "b");
  os.failAlways("copy", u"C:\\inst\\b.txt", 5);
  os.answers = {BoxAnswer::retry, BoxAnswer::cancel};
  EXPECT_FALSE(updater.applyUpdate());
  EXPECT_EQ(os.sleeps, 200);
  EXPECT_EQ(os.nowMs, 20000);
  ASSERT_EQ(os.boxes.size(), 2u);
  EXPECT_EQ(os.boxes[0].kind, BoxKind::errorRetryCancel);
  EXPECT_EQ(os.boxes[0].caption, u"Update error!");
  const std::string text =
      "Failed to update Quillmar :(\nCould not copy:\nqmupdates\\ready\\b.txt\nTo:\nC:\\inst\\b.txt\n"
      "Error code: 5\nError message: Access is denied.\r\n";
  EXPECT_EQ(utf8(os.boxes[0].text), text);
  auto lines = log();
  // The entry spans seven lines (the system text's own CR LF ends the last).
  auto first = std::find(lines.begin(), lines.end(), "Failed to update Quillmar :(");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*(first + 1), "Could not copy:");
  EXPECT_EQ(*(first + 5), "Error code: 5");
  EXPECT_EQ(*(first + 6), "Error message: Access is denied.\r");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Copying file 'qmupdates\\ready\\b.txt' to 'C:\\inst\\b.txt'.."), 2);
  // Files copied before stay; the staged update is kept for another try.
  EXPECT_EQ(os.fileData(u"C:\\inst\\a.txt"), "a");
  EXPECT_TRUE(os.exists(u"qmupdates\\ready\\b.txt"));
  EXPECT_EQ(lines.back(), "Keeping the staged update for another try.");
}

TEST_F(ApplyTest, LastCopyErrorIsReported) {
  os.addFile(u"qmupdates\\ready\\a.txt", "a");
  std::vector<uint32_t> codes(99, 5);
  codes.push_back(112);
  os.failNext("copy", u"C:\\inst\\a.txt", codes);
  EXPECT_FALSE(updater.applyUpdate());
  EXPECT_NE(os.boxes.at(0).text.find(u"Error code: 112\n"), std::u16string::npos);
}

}  // namespace
}  // namespace updater::testing
