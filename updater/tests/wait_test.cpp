// Waiting for the update parent, on the fake clock.
#include "updater/tests/fixture.h"

namespace updater::testing {
namespace {

class WaitTest : public UpdaterTest {
 protected:
  void SetUp() override {
    updater.enableLog();
    updater.openLog();
    updater.settings().updateTarget = u"C:\\inst\\";
    updater.settings().clientExeName = u"Quillmar.exe";
  }
  FakePlatform::Process& parent(int64_t exitAtMs = -1) {
    auto& p = os.processes[12];
    p.created = 777;
    p.exitAtMs = exitAtMs;
    return p;
  }
};

TEST_F(WaitTest, UnusableArgumentsGive87WithoutALogLine) {
  EXPECT_EQ(updater.waitForUpdateParent(0, 5), 87u);
  EXPECT_EQ(updater.waitForUpdateParent(12, 0), 87u);
  EXPECT_EQ(updater.waitForUpdateParent(os.selfPid, 5), 87u);
  EXPECT_TRUE(log().empty());
}

TEST_F(WaitTest, AlreadyGoneParent) {
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 0u);
  EXPECT_EQ(log(), std::vector<std::string>{"Waiting for update parent 12 (created 777)."});
}

TEST_F(WaitTest, OpenFailureIsTheResult) {
  os.openProcessError[12] = 5;
  parent();
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 5u);
}

TEST_F(WaitTest, ReusedIdIsNeitherWaitedForNorTerminated) {
  parent();
  EXPECT_EQ(updater.waitForUpdateParent(12, 778), 0u);
  EXPECT_TRUE(hasLine(log(), "Update parent already exited; process id was reused."));
  EXPECT_EQ(os.nowMs, 0);
  EXPECT_FALSE(os.processes[12].terminated);
}

TEST_F(WaitTest, ParentEndingWithinTheWait) {
  parent(2000);
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 0u);
  EXPECT_EQ(os.nowMs, 2000);
  EXPECT_FALSE(os.processes[12].terminated);
  EXPECT_EQ(os.openProcessCount(), 0u);
}

TEST_F(WaitTest, HangingParentIsTerminated) {
  parent();
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 0u);
  EXPECT_TRUE(os.processes[12].terminated);
  EXPECT_EQ(os.processes[12].exitCode, 1067u);
  EXPECT_TRUE(hasLine(log(), "Update parent teardown timed out; terminating it."));
  EXPECT_EQ(os.nowMs, 5000);
  EXPECT_EQ(os.openProcessCount(), 0u);
}

TEST_F(WaitTest, TerminatedButStillAliveGivesTimeout) {
  parent().diesOnTerminate = false;
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 1460u);
  EXPECT_EQ(os.nowMs, 10000);
}

TEST_F(WaitTest, RefusedTermination) {
  auto& p = parent();
  p.refuseTerminate = 5;
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 5u);
  // A parent that refuses termination but ends by itself in the second wait.
  FakePlatform fake;
  Updater u(fake);
  u.settings().updateTarget = u"C:\\inst\\";
  auto& q = fake.processes[12];
  q.created = 777;
  q.exitAtMs = 7000;
  q.refuseTerminate = 5;
  EXPECT_EQ(u.waitForUpdateParent(12, 777), 0u);
}

TEST_F(WaitTest, IdReusedDuringTheWaitGivesZeroSilently) {
  parent().createdLater = 999;
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 0u);
  EXPECT_FALSE(os.processes[12].terminated);
  EXPECT_FALSE(hasLine(log(), "Update parent teardown timed out; terminating it."));
}

TEST_F(WaitTest, SecondOpenFailure) {
  parent();
  os.openProcessError[12 + 0x80000000u] = 5;
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 5u);
  EXPECT_FALSE(os.processes[12].terminated);
}

TEST_F(WaitTest, OnlyTheClientItselfIsTerminated) {
  parent().isClient = false;
  EXPECT_EQ(updater.waitForUpdateParent(12, 777), 1460u);
  EXPECT_FALSE(os.processes[12].terminated);
  EXPECT_TRUE(hasLine(log(), "Update parent is not the client; not terminating it."));
  EXPECT_TRUE(hasLine(os.journal, "processIsClient C:\\inst\\Quillmar.exe"));
}

}  // namespace
}  // namespace updater::testing
