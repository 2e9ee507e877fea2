// The log file, error texts, error boxes and crash dumps.
#include <cstdlib>

#include "updater/text.h"
#include "updater/updater.h"

namespace updater {

namespace {

std::u16string pad(int value, int width) {
  std::u16string digits = formatDecimal(static_cast<uint32_t>(value < 0 ? 0 : value));
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), u'0');
  return digits;
}

std::u16string dateDigits(const LocalTime& t) { return pad(t.year, 4) + pad(t.month, 2) + pad(t.day, 2); }
std::u16string timeDigits(const LocalTime& t) { return pad(t.hour, 2) + pad(t.minute, 2) + pad(t.second, 2); }

// The one updater whose crash handler is installed in this process.
Updater* g_crashTarget = nullptr;

void crashFilter(const CrashInfo& info) {
  if (g_crashTarget) g_crashTarget->writeCrashDump(info);
}

}  // namespace

Updater::~Updater() {
  closeLog();
  if (g_crashTarget == this) g_crashTarget = nullptr;
}

void Updater::openLog() {
  if (!logEnabled_ || logFile_.valid()) return;
  uint32_t code = os_.createDirectory(u"DebugLogs");
  if (code != 0 && code != win::kAlreadyExists) {
    showUpdateError(u"Failed to create log directory", code);
    return;
  }
  LocalTime t = os_.localTime();
  std::u16string name = u"DebugLogs\\" + dateDigits(t) + u"_" + timeDigits(t) + u"_upd.txt";
  FileHandle h;
  code = os_.createAlways(name, h);
  if (code != 0) {
    noteError(code);
    showUpdateError(u"Failed to create log file", code);
    return;
  }
  logFile_ = h;
}

void Updater::writeLog(const std::u16string& text) {
  if (!logFile_.valid()) return;
  std::u16string entry = text + u"\n";
  std::string bytes;
  bytes.reserve(entry.size() * 2);
  for (char16_t c : entry) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  uint32_t code = os_.writeFile(logFile_, bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (code != 0) {
    // Stop logging before the box so that nothing re-enters the log.
    closeLog();
    showUpdateError(u"Failed to write log entry '" + text + u"'", code);
    return;
  }
  code = os_.flushFile(logFile_);
  if (code != 0) {
    closeLog();
    showUpdateError(u"Failed to flush log on entry '" + text + u"'", code);
  }
}

void Updater::closeLog() {
  if (logFile_.valid()) {
    os_.closeFile(logFile_);
    logFile_ = FileHandle{};
  }
}

std::u16string Updater::systemErrorText(const std::u16string& text, uint32_t code) {
  std::u16string message;
  if (!os_.systemMessage(code, message)) message = u"(Unknown error)";
  return text + u"\nError code: " + formatDecimal(code) + u"\nError message: " + message;
}

void Updater::showUpdateError(const std::u16string& text, uint32_t code) {
  os_.messageBox(systemErrorText(text, code), u"Update error!", BoxKind::error);
}

void Updater::showFatalError(std::u16string text, uint32_t code) {
  if (code == 0) code = lastError_;
  if (code != 0) text += u"\n\nError Code: " + formatDecimal(code);
  os_.messageBox(text, u"Fatal Error", BoxKind::error);
  os_.abortProcess();
  std::abort();  // not reached: the layer's abort does not return
}

void Updater::installCrashFilter() {
  g_crashTarget = this;
  os_.installCrashHandler(&crashFilter);
}

FileHandle Updater::createDumpFile(const std::u16string& baseFolder) {
  uint32_t code = os_.createDirectory(baseFolder + u"qmdata\\");
  if (code != 0 && code != win::kAlreadyExists) return {};
  std::u16string dumpFolder = baseFolder + u"dumps\\";
  code = os_.createDirectory(dumpFolder);
  if (code != 0 && code != win::kAlreadyExists) return {};
  LocalTime t = os_.localTime();
  std::u16string name = dumpFolder + u"Updater-0.1.0-" + dateDigits(t) + u"-" + timeDigits(t) + u"-" +
                        formatDecimal(os_.currentProcessId()) + u"-" + formatDecimal(os_.currentThreadId()) +
                        u".dmp";
  FileHandle h;
  os_.createAlways(name, h);
  return h;
}

void Updater::writeCrashDump(const CrashInfo& info) {
  closeLog();
  FileHandle file;
  std::u16string path;
  static constexpr std::u16string_view kName = u"Updater.exe";
  if (os_.executablePath(path) == 0 && !path.empty()) {
    if (path.size() >= kName.size() &&
        equalsIgnoreCase(std::u16string_view(path).substr(path.size() - kName.size()), kName)) {
      file = createDumpFile(path.substr(0, path.size() - kName.size()));
    }
  }
  if (!file.valid()) {
    std::u16string appData;
    if (os_.environment(u"APPDATA", appData) && !appData.empty()) {
      std::u16string base = appData + u"\\Quillmar Desktop\\";
      // The dump folder is built in a 2600-character buffer.
      if (base.size() < 2600) file = createDumpFile(base);
    }
  }
  if (!file.valid()) return;
  os_.writeCrashRecord(file, info);
  // The file is left for the end of the process to close.
}

}  // namespace updater
