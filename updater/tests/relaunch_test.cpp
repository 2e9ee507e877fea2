// Starting the client again.
#include "updater/tests/fixture.h"

namespace updater::testing {
namespace {

using RelaunchTest = UpdaterTest;

TEST_F(RelaunchTest, TailOrderIsFixed) {
  run({"-debug", "-startintray", "-autostart", "-workdir", "C:\\Data", "-key", "k1"});
  ASSERT_EQ(os.launches.size(), 1u);
  EXPECT_EQ(os.launches[0].parameters, u"-noupdate -autostart -debug -startintray -workdir \"C:\\Data\" -key \"k1\"");
  EXPECT_TRUE(hasLine(log(), "Result arguments:  -autostart -debug -startintray -workdir \"C:\\Data\" -key \"(hidden)\""));
}

TEST_F(RelaunchTest, ValuesAreQuotedSoTheyArriveUnchanged) {
  run({"-workdir", "C:\\a b\\", "-key", "say \"hi\""});
  ASSERT_EQ(os.launches.size(), 1u);
  auto words = splitCommandLine(os.launches[0].parameters);
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[2], u"C:\\a b\\");
  EXPECT_EQ(words[4], u"say \"hi\"");
}

TEST_F(RelaunchTest, JustUpdateStartsNothing) {
  os.addDir(u"C:\\Apps");
  run({"-debug", "-justupdate", "-writeprotected", "C:\\Apps\\"});
  EXPECT_TRUE(os.launches.empty());
  auto lines = log();
  EXPECT_TRUE(hasLine(lines, "Just updating, the parent relaunches.."));
  EXPECT_FALSE(hasLine(lines, "Trying to run un-elevated through the desktop shell.."));
}

TEST_F(RelaunchTest, ShellLaunchSucceeds) {
  os.addDir(u"C:\\Apps");
  os.shellResult = {ShellStep::ok, 0};
  run({"-debug", "-writeprotected", "C:\\Apps\\"});
  ASSERT_EQ(os.launches.size(), 1u);
  EXPECT_TRUE(os.launches[0].throughShell);
  EXPECT_EQ(os.launches[0].path, u"C:\\Apps\\Quillmar.exe");
  EXPECT_EQ(os.launches[0].parameters, u"-debug");  // the tail without its blank, no -noupdate
  EXPECT_EQ(os.launches[0].directory, u"C:\\Apps\\");
  EXPECT_TRUE(hasLine(log(), "Executed un-elevated through the desktop shell."));
}

TEST_F(RelaunchTest, ShellFailureLinesThenDirectLaunch) {
  struct Case {
    ShellLaunchResult result;
    std::vector<std::string> lines;
  } cases[] = {
      {{ShellStep::comInit, 0}, {"Error: Could not initialize COM"}},
      {{ShellStep::shellWindows, 0}, {"Error: could not reach the shell windows."}},
      {{ShellStep::desktopWindow, 0}, {"Error: could not find the desktop window."}},
      {{ShellStep::desktopBrowser, 0}, {"Error: could not reach the desktop browser."}},
      {{ShellStep::desktopView, 0}, {"Error: could not reach the desktop view."}},
      {{ShellStep::automationObject, 0}, {"Error: could not reach the desktop automation object."}},
      {{ShellStep::shellApplication, 0}, {"Error: could not reach the desktop shell application."}},
      {{ShellStep::notScriptable, 0}, {"Error: the desktop shell application is not scriptable."}},
      {{ShellStep::allocStrings, 0}, {"Error: could not allocate the launch strings."}},
      {{ShellStep::execute, 0x80004005u},
       {"The desktop shell did not execute the new version.", "Error code: 2147500037",
        "Error message: (Unknown error)"}},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.addDir(u"C:\\Apps");
    fake.shellResult = c.result;
    fake.words = {fake.exePath, u"-debug", u"-writeprotected", u"C:\\Apps\\"};
    Updater u(fake);
    u.updaterMain();
    auto lines = u8lines(fake.logLines());
    auto at = std::find(lines.begin(), lines.end(), "Trying to run un-elevated through the desktop shell..");
    ASSERT_NE(at, lines.end());
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(*(at + 1 + i), c.lines[i]);
    ASSERT_EQ(fake.launches.size(), 1u);
    EXPECT_EQ(fake.launches[0].parameters, u"-noupdate -debug");
    EXPECT_FALSE(fake.launches[0].throughShell);
  }
}

TEST_F(RelaunchTest, ElevatedUpdaterDoesNotStartTheClientDirectly) {
  os.addDir(u"C:\\Apps");
  os.elevated = true;
  run({"-debug", "-writeprotected", "C:\\Apps\\"});
  EXPECT_TRUE(os.launches.empty());
  EXPECT_TRUE(hasLine(log(), "Error: not starting the client with elevated rights."));
}

TEST_F(RelaunchTest, CustomClientName) {
  run({"-exename", "Client.exe"});
  ASSERT_EQ(os.launches.size(), 1u);
  EXPECT_EQ(os.launches[0].path, u"C:\\inst\\Client.exe");
}

}  // namespace
}  // namespace updater::testing
