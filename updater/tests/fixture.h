// Shared set-up of the updater's unit tests on the in-memory platform.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "updater/platform/fake_platform.h"
#include "updater/text.h"
#include "updater/updater.h"

namespace updater::testing {

inline std::vector<std::u16string> u16words(std::initializer_list<const char*> list) {
  std::vector<std::u16string> out;
  for (const char* w : list) out.push_back(utf16(w));
  return out;
}

// UTF-8 for readable assertion messages.
inline std::vector<std::string> u8lines(const std::vector<std::u16string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(utf8(l));
  return out;
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The version file: number, declared length, then the raw text bytes.
inline std::string versionFile(int32_t number, uint32_t length, const std::string& utf16leBytes) {
  std::string s(8, '\0');
  for (int i = 0; i < 4; ++i) {
    s[i] = static_cast<char>((static_cast<uint32_t>(number) >> (8 * i)) & 0xFF);
    s[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  return s + utf16leBytes;
}

inline std::string utf16le(const std::string& ascii) {
  std::string s;
  for (char c : ascii) {
    s.push_back(c);
    s.push_back('\0');
  }
  return s;
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Runs the whole updater with `args` after the program name.
  int run(std::initializer_list<const char*> args) {
    os.words = {os.exePath};
    for (const char* a : args) os.words.push_back(utf16(a));
    exitCode = updater.updaterMain();
    return exitCode;
  }
  std::vector<std::string> log() const { return u8lines(os.logLines()); }

  FakePlatform os;
  Updater updater{os};
  int exitCode = -1;
};

}  // namespace updater::testing
