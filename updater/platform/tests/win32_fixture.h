// A temporary folder and small file helpers for the Windows layer's tests.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace updater::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder {
  fs::path path;
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path = fs::path(base) / (L"qm-updater-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::u16string core(const fs::path& path) {
  const std::wstring w = path.wstring();
  return std::u16string(w.begin(), w.end());
}

}  // namespace updater::testing
