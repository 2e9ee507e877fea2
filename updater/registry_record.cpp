// Refreshing the client's uninstall record after an update.
#include <vector>

#include "updater/text.h"
#include "updater/updater.h"

namespace updater {

namespace {

constexpr uint32_t kPathChars = 4096;

std::u16string pad(int value, size_t width) {
  std::u16string digits = formatDecimal(static_cast<uint32_t>(value < 0 ? 0 : value));
  while (digits.size() < width) digits.insert(digits.begin(), u'0');
  return digits;
}

}  // namespace

void Updater::updateRegistryRecord() {
  const int32_t number = version_.versionNumber;
  if (number == 0 || number == 0x7FFFFFFE || number == 0x7FFFFFFF) return;
  writeLog(u"Updating registry..");
  version_.versionText[version_.versionTextLength / 2] = 0;

  RegistryKey key;
  if (os_.regOpenKey(kUninstallKey, key) != 0) return;
  writeLog(u"Checking registry install location..");

  // Runs the rest with the key open; every early return closes it.
  auto refresh = [&]() {
    RegType type = RegType::none;
    std::vector<uint8_t> raw;
    if (os_.regQuery(key, u"InstallLocation", type, raw, kPathChars * 2) != 0) return;
    std::u16string location;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      location.push_back(static_cast<char16_t>(raw[i] | (raw[i + 1] << 8)));
    }
    // The value must end in its NUL within the buffer: one that fills all of
    // it leaves no room for the terminator and is refused rather than cut.
    if (location.empty() || location.back() != 0) {
      if (location.size() >= kPathChars) return;
    } else {
      location.pop_back();
    }
    if (auto nul = location.find(u'\0'); nul != std::u16string::npos) location.resize(nul);

    if (type == RegType::expandSz) {
      size_t required = 0;
      std::u16string expanded = expandEnvironment(
          location, [this](const std::u16string& name, std::u16string& value) { return os_.environment(name, value); },
          required);
      if (required <= kPathChars) location = expanded;
      type = RegType::sz;
    }
    if (type != RegType::sz) return;
    location = canonicalizePath(location);

    std::u16string current;
    if (os_.currentDirectory(current) != 0 || current.size() >= kPathChars) return;
    if (location != current + u"\\") return;

    LocalTime today = os_.localTime();
    const std::u16string nul(1, u'\0');
    const std::u16string site = kProductWebSite;
    const std::pair<const char16_t*, std::u16string> values[] = {
        {u"DisplayVersion", std::u16string(version_.versionText)},
        {u"DisplayName", u"Quillmar Desktop"},
        {u"Publisher", u"Quillmar Labs"},
        {u"Inno Setup: Icon Group", u"Quillmar Desktop"},
        {u"InstallDate", pad(today.year, 4) + pad(today.month, 2) + pad(today.day, 2)},
        {u"HelpLink", site},
        {u"URLInfoAbout", site},
        {u"URLUpdateInfo", site},
    };
    for (const auto& [name, text] : values) os_.regSetString(key, name, text + nul);
  };
  refresh();
  os_.regClose(key);
}

}  // namespace updater
