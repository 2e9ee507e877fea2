// Refreshing the uninstall record.
#include "updater/tests/fixture.h"

namespace updater::testing {
namespace {

class RegistryTest : public UpdaterTest {
 protected:
  void SetUp() override {
    updater.enableLog();
    updater.openLog();
    setVersion(5, "1.2.3", 10);
  }
  void setVersion(int32_t number, const std::string& text, uint32_t lengthBytes) {
    auto& v = updater.version();
    v.versionNumber = number;
    v.versionTextLength = lengthBytes;
    for (size_t i = 0; i < text.size(); ++i) v.versionText[i] = static_cast<char16_t>(text[i]);
  }
  void record(const std::u16string& location, RegType type = RegType::sz) {
    os.setStringValue(kUninstallKey, u"InstallLocation", location, type);
  }
  std::u16string value(const char16_t* name) const { return os.stringValue(kUninstallKey, name); }
};

TEST_F(RegistryTest, WritesTheEightValuesInOrder) {
  record(u"C:\\work\\");
  updater.updateRegistryRecord();
  const std::vector<std::u16string> order = {u"DisplayVersion", u"DisplayName",  u"Publisher",
                                             u"Inno Setup: Icon Group", u"InstallDate", u"HelpLink",
                                             u"URLInfoAbout",   u"URLUpdateInfo"};
  EXPECT_EQ(os.registryWrites, order);
  EXPECT_EQ(value(u"DisplayVersion"), u"1.2.3");
  EXPECT_EQ(value(u"DisplayName"), u"Quillmar Desktop");
  EXPECT_EQ(value(u"Publisher"), u"Quillmar Labs");
  EXPECT_EQ(value(u"Inno Setup: Icon Group"), u"Quillmar Desktop");
  EXPECT_EQ(value(u"InstallDate"), u"20261221");
  EXPECT_EQ(value(u"HelpLink"), kProductWebSite);
  EXPECT_EQ(value(u"URLUpdateInfo"), kProductWebSite);
  EXPECT_EQ(log(), (std::vector<std::string>{"Updating registry..", "Checking registry install location.."}));
  EXPECT_EQ(os.journal.back(), "regClose " + utf8(kUninstallKey));
}

TEST_F(RegistryTest, MissingKeyWritesNothing) {
  updater.updateRegistryRecord();
  EXPECT_TRUE(os.registryWrites.empty());
  EXPECT_EQ(log(), std::vector<std::string>{"Updating registry.."});
}

TEST_F(RegistryTest, NoRecordForSpecialVersionNumbers) {
  record(u"C:\\work\\");
  for (int32_t n : {0, 0x7FFFFFFE, 0x7FFFFFFF}) {
    updater.version().versionNumber = n;
    updater.updateRegistryRecord();
  }
  EXPECT_TRUE(os.registryWrites.empty());
  EXPECT_TRUE(log().empty());
}

TEST_F(RegistryTest, DisplayVersionIsCutAtHalfTheByteLength) {
  struct Case {
    uint32_t length;
    const char16_t* shown;
  } cases[] = {{7, u"1.2"}, {0, u""}, {10, u"1.2.3"}};
  for (const auto& c : cases) {
    FakePlatform fake;
    Updater u(fake);
    fake.setStringValue(kUninstallKey, u"InstallLocation", u"C:\\work\\");
    u.version().versionNumber = 5;
    u.version().versionTextLength = c.length;
    const char16_t text[] = u"1.2.3";
    std::copy(text, text + 5, u.version().versionText);
    u.updateRegistryRecord();
    EXPECT_EQ(fake.stringValue(kUninstallKey, u"DisplayVersion"), c.shown);
  }
}

TEST_F(RegistryTest, InstallLocationMatching) {
  struct Case {
    const char16_t* location;
    RegType type;
    bool matches;
  } cases[] = {
      {u"C:\\work\\", RegType::sz, true},
      {u"C:\\work", RegType::sz, false},  // no final backslash
      {u"c:\\WORK\\", RegType::sz, false},  // letter case counts
      {u"C:\\x\\..\\work\\.\\", RegType::sz, true},
      {u"%BASE%\\work\\", RegType::expandSz, true},
      {u"%BASE%\\work", RegType::expandSz, false},
      {u"%UNSET%\\work\\", RegType::expandSz, false},
      {u"C:\\work\\", RegType::binary, false},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.env[u"BASE"] = u"C:";
    Updater u(fake);
    u.version().versionNumber = 5;
    fake.setStringValue(kUninstallKey, u"InstallLocation", c.location, c.type);
    u.updateRegistryRecord();
    EXPECT_EQ(!fake.registryWrites.empty(), c.matches) << utf8(c.location);
  }
}

TEST_F(RegistryTest, ExpansionTooLongKeepsTheUnexpandedText) {
  os.env[u"BIG"] = std::u16string(5000, u'x');
  record(u"%BIG%\\", RegType::expandSz);
  updater.updateRegistryRecord();
  EXPECT_TRUE(os.registryWrites.empty());
}

TEST_F(RegistryTest, LocationWithoutRoomForItsTerminatorIsRefused) {
  // 4096 characters and no NUL: nothing is written from a cut value.
  std::u16string full = u"C:\\work\\";
  full.resize(4096, u'a');
  os.setStringValue(kUninstallKey, u"InstallLocation", full, RegType::sz, false);
  updater.updateRegistryRecord();
  EXPECT_TRUE(os.registryWrites.empty());
  // A shorter value without its NUL gets one.
  FakePlatform fake;
  Updater u(fake);
  u.version().versionNumber = 5;
  fake.setStringValue(kUninstallKey, u"InstallLocation", u"C:\\work\\", RegType::sz, false);
  u.updateRegistryRecord();
  EXPECT_FALSE(fake.registryWrites.empty());
}

TEST_F(RegistryTest, OversizedValueAndFailingWrites) {
  std::u16string huge(5000, u'a');
  record(huge);
  updater.updateRegistryRecord();
  EXPECT_TRUE(os.registryWrites.empty());

  FakePlatform fake;
  Updater u(fake);
  u.version().versionNumber = 5;
  fake.setStringValue(kUninstallKey, u"InstallLocation", u"C:\\work\\");
  fake.failAlways("regSet", u"DisplayName", 5);
  u.updateRegistryRecord();
  EXPECT_EQ(fake.registryWrites.size(), 8u);  // a failing write does not stop the rest
  EXPECT_EQ(fake.stringValue(kUninstallKey, u"DisplayName"), u"(no value)");
}

}  // namespace
}  // namespace updater::testing
