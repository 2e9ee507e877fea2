// The updater's Windows layer over the real calls: the error codes the core
// reads, the registry record's values, listings, moves and processes.
#include "updater/platform/win32_platform.h"

#include <gtest/gtest.h>

#include "updater/platform/tests/win32_fixture.h"
#include "updater/updater.h"

namespace updater::testing {
namespace {

const std::u16string kTestKey = u"Software\\Quillmar\\UpdaterLayerTest";

TEST(Win32Layer, RegistryValuesThroughTheRecordCalls) {
  Win32Platform os;
  RegistryKey key;
  RegDeleteKeyW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(kTestKey.c_str()));
  EXPECT_EQ(os.regOpenKey(kTestKey, key), win::kFileNotFound);
  HKEY made = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(kTestKey.c_str()), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &made, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(made);

  ASSERT_EQ(os.regOpenKey(kTestKey, key), 0u);
  const std::u16string location(u"C:\\Quillmar\\\0", 13);
  EXPECT_EQ(os.regSetString(key, u"InstallLocation", location), 0u);
  RegType type = RegType::none;
  std::vector<uint8_t> data;
  ASSERT_EQ(os.regQuery(key, u"InstallLocation", type, data, 8192), 0u);
  EXPECT_EQ(type, RegType::sz);
  ASSERT_EQ(data.size(), 26u);  // UTF-16LE with its NUL
  EXPECT_EQ(data[0], 'C');
  EXPECT_EQ(data[24], 0);
  EXPECT_EQ(os.regQuery(key, u"InstallLocation", type, data, 10), win::kMoreData);
  EXPECT_EQ(os.regQuery(key, u"Missing", type, data, 8192), win::kFileNotFound);
  os.regClose(key);
  RegDeleteKeyW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(kTestKey.c_str()));
}

TEST(Win32Layer, ListingsAndTheirErrorCodes) {
  TempFolder dir;
  Win32Platform os;
  EXPECT_EQ(os.listDirectory(core(dir.path / "missing"), u"*").firstError, win::kPathNotFound);
  EXPECT_EQ(os.listDirectory(core(dir.path), u"*.dll").firstError, win::kFileNotFound);
  writeFile(dir.path / "a.txt", "a");
  fs::create_directories(dir.path / "sub");
  const DirListing listing = os.listDirectory(core(dir.path), u"*");
  EXPECT_EQ(listing.firstError, 0u);
  EXPECT_EQ(listing.endError, win::kNoMoreFiles);
  bool file = false, folder = false;
  for (const DirEntry& e : listing.entries) {
    file |= e.name == u"a.txt" && e.kind == EntryKind::file;
    folder |= e.name == u"sub" && e.kind == EntryKind::directory;
  }
  EXPECT_TRUE(file);
  EXPECT_TRUE(folder);
}

TEST(Win32Layer, FilesMovesAndFolders) {
  TempFolder dir;
  Win32Platform os;
  const std::u16string a = core(dir.path / "a"), b = core(dir.path / "b"), sub = core(dir.path / "sub");
  writeFile(dir.path / "a", "first");
  EXPECT_EQ(os.copyFile(a, b), 0u);
  EXPECT_TRUE(os.sameFile(a, a));
  EXPECT_FALSE(os.sameFile(a, b));
  EXPECT_EQ(os.moveNoReplace(a, b), win::kAlreadyExists);
  EXPECT_EQ(os.moveReplace(a, b), 0u);
  EXPECT_EQ(readFile(dir.path / "b"), "first");
  EXPECT_EQ(os.deleteFile(a), win::kFileNotFound);
  EXPECT_EQ(os.copyFile(a, b), win::kFileNotFound);

  // A file held open without sharing cannot be copied over, but can be moved aside.
  HANDLE held = CreateFileW(reinterpret_cast<const wchar_t*>(b.c_str()), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  writeFile(dir.path / "c", "second");
  EXPECT_EQ(os.copyFile(core(dir.path / "c"), b), win::kSharingViolation);
  EXPECT_EQ(os.moveReplace(b, core(dir.path / "b.old")), 0u);
  CloseHandle(held);

  EXPECT_EQ(os.createDirectory(sub), 0u);
  EXPECT_EQ(os.createDirectory(sub), win::kAlreadyExists);
  EXPECT_EQ(os.createDirectory(core(dir.path / "x" / "y")), win::kPathNotFound);
  EXPECT_TRUE(os.isDirectory(sub));
  writeFile(dir.path / "sub" / "deep" / "f", "f");
  EXPECT_EQ(os.removeDirectory(sub), win::kDirNotEmpty);
  EXPECT_EQ(os.removeTree(sub), 0u);
  EXPECT_FALSE(fs::exists(dir.path / "sub"));

  FileHandle file;
  ASSERT_EQ(os.createAlways(core(dir.path / "log"), file), 0u);
  EXPECT_EQ(os.writeFile(file, "abc", 3), 0u);
  EXPECT_EQ(os.flushFile(file), 0u);
  os.closeFile(file);
  ASSERT_EQ(os.openReadExisting(core(dir.path / "log"), file), 0u);
  char got[8];
  uint32_t n = 0;
  EXPECT_EQ(os.readFile(file, got, sizeof got, n), 0u);
  EXPECT_EQ(std::string(got, n), "abc");
  os.closeFile(file);
}

TEST(Win32Layer, ProcessesAndTheirIdentity) {
  Win32Platform os;
  ProcessHandle self;
  EXPECT_EQ(os.openProcess(0xFFFFFFF0u, false, self), win::kInvalidParameter);  // no such process
  ASSERT_EQ(os.openProcess(os.currentProcessId(), false, self), 0u);
  uint64_t created = 0;
  EXPECT_EQ(os.processCreationTime(self, created), 0u);
  EXPECT_NE(created, 0u);
  std::u16string image;
  ASSERT_EQ(os.executablePath(image), 0u);
  EXPECT_TRUE(os.processIsClient(self, image));
  EXPECT_FALSE(os.processIsClient(self, image + u"x"));
  EXPECT_EQ(os.waitProcess(self, 10).outcome, WaitOutcome::timeout);
  os.closeProcess(self);
  std::vector<std::u16string> words;
  ASSERT_TRUE(os.commandLineWords(words));
  ASSERT_FALSE(words.empty());
  std::u16string text;
  EXPECT_TRUE(os.systemMessage(win::kAccessDenied, text));
  EXPECT_FALSE(text.empty());
}

TEST(Win32Layer, TheCrashRecordIsAMinidump) {
  TempFolder dir;
  Win32Platform os;
  FileHandle file;
  ASSERT_EQ(os.createAlways(core(dir.path / "crash.dmp"), file), 0u);
  os.writeCrashRecord(file, CrashInfo{});
  os.closeFile(file);
  const std::string dump = readFile(dir.path / "crash.dmp");
  ASSERT_GE(dump.size(), 4u);
  EXPECT_EQ(dump.substr(0, 4), "MDMP");
}

}  // namespace
}  // namespace updater::testing
