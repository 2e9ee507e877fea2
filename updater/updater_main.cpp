// The updater's main routine: start-up safety, the command line, the own-name
// check, the wait, the update, the uninstall record and the relaunch.
#include <string_view>

#include "updater/text.h"
#include "updater/updater.h"

namespace updater {

namespace {

constexpr std::u16string_view kUpdaterName = u"Updater.exe";
constexpr size_t kModulePathChars = 32768;

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

void Updater::restrictDllSearchPath() {
  if (searchRestricted_) return;
  searchRestricted_ = true;
  if (!os_.restrictLibrarySearch()) checkForeignLibraries();
}

void Updater::checkForeignLibraries() {
  std::u16string path;
  uint32_t code = os_.executablePath(path);
  if (code != 0 || path.empty() || path.size() >= kModulePathChars) {
    noteError(code);
    showFatalError(u"Could not get executable path!", 0);
  }
  size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) showFatalError(u"Could not get executable directory!", 0);
  const std::u16string folder = path.substr(0, cut + 1);
  const std::u16string exeName = path.substr(cut + 1);

  DirListing listing = os_.listDirectory(folder, u"*.dll");
  if (listing.firstError == win::kFileNotFound) return;
  if (listing.firstError != 0) showFatalError(u"Could not enumerate executable path!", listing.firstError);
  for (const DirEntry& entry : listing.entries) {
    if (entry.kind == EntryKind::directory) continue;
    showFatalError(u"Unknown DLL library \"" + entry.name + u"\" found in the directory with " + exeName +
                       u".\n\nThis may be a virus or a malicious program. \n\nPlease remove all DLL libraries from "
                       u"this directory:\n\n" +
                       folder.substr(0, folder.size() - 1) + u"\n\nAlternatively, you can move " + exeName +
                       u" to a new directory.",
                   0);
  }
}

void Updater::parseCommandLine(const std::vector<std::u16string>& words) {
  const size_t n = words.size();
  for (size_t i = 1; i < n; ++i) {
    const std::u16string& word = words[i];
    writeLog(u"Argument: " + word);
    if (equalsIgnoreCase(word, u"-update")) {
      flags_.needUpdate = true;
    } else if (equalsIgnoreCase(word, u"-finishprocess")) {
      if (flags_.parentProcessId != 0 || i + 2 >= n) {
        flags_.handoffValid = false;
      } else if (parseProcessId(words[i + 1], words[i + 2], flags_.parentProcessId, flags_.parentCreationTime)) {
        writeLog(u"Argument: " + words[i + 1]);
        writeLog(u"Argument: " + words[i + 2]);
        i += 2;
      } else {
        flags_.handoffValid = false;
      }
    } else if (equalsIgnoreCase(word, u"-autostart")) {
      flags_.fromAutostart = true;
    } else if (equalsIgnoreCase(word, u"-justupdate")) {
      flags_.justUpdate = true;
    } else if (equalsIgnoreCase(word, u"-debug")) {
      flags_.debugMode = true;
      enableLog();
      openLog();
    } else if (equalsIgnoreCase(word, u"-startintray")) {
      flags_.startInTray = true;
    } else if (equalsIgnoreCase(word, u"-writeprotected") || equalsIgnoreCase(word, u"-workdir") ||
               equalsIgnoreCase(word, u"-key") || equalsIgnoreCase(word, u"-exename")) {
      if (i + 1 >= n) break;
      const std::u16string& value = words[++i];
      const bool isKey = equalsIgnoreCase(word, u"-key");
      // The key is a secret of the client: it is passed on but never logged.
      writeLog(u"Argument: " + (isKey ? std::u16string(u"(hidden)") : value));
      if (equalsIgnoreCase(word, u"-writeprotected")) {
        flags_.writeProtected = true;
        settings_.updateTarget = value;
        for (char16_t& c : settings_.updateTarget) {
          if (c == u'/') c = u'\\';
        }
      } else if (equalsIgnoreCase(word, u"-workdir")) {
        settings_.customWorkDir = value;
      } else if (isKey) {
        settings_.customKey = value;
      } else {
        settings_.clientExeName = isPlainFileName(value) ? value : std::u16string(kDefaultClientExe);
      }
    }
  }
  if (settings_.clientExeName.empty()) settings_.clientExeName = kDefaultClientExe;
  if (!flags_.handoffValid) writeLog(u"Invalid update process arguments; continuing without process handoff.");
  if (flags_.needUpdate) writeLog(u"Need to update!");
  if (flags_.fromAutostart) writeLog(u"From autostart!");
  if (flags_.writeProtected) writeLog(u"Write Protected folder!");
  if (!settings_.customWorkDir.empty()) writeLog(u"Will pass custom working dir: " + settings_.customWorkDir);
}

bool Updater::checkOwnName() {
  // The running module's own path, not the caller-supplied first word: the
  // folder derived from it receives the update.
  std::u16string path;
  if (os_.executablePath(path) != 0) path.clear();
  settings_.updaterPath = path;
  writeLog(u"Updater name is: " + path);
  if (path.size() < kUpdaterName.size() + 1) {
    writeLog(u"Error: short exe name!");
    return false;
  }
  const size_t cut = path.size() - kUpdaterName.size();
  if (!equalsIgnoreCase(std::u16string_view(path).substr(cut), kUpdaterName) || !isSeparator(path[cut - 1])) {
    writeLog(u"Error: bad exe name!");
    return false;
  }
  settings_.updaterDir = path.substr(0, cut);
  writeLog(u"Updater dir is: " + settings_.updaterDir);
  if (flags_.writeProtected) {
    std::u16string& target = settings_.updateTarget;
    if (!target.empty() && target.back() != u'\\') target.push_back(u'\\');
    if (!isAbsolutePath(target) || !os_.isDirectory(target)) {
      writeLog(u"Error: bad write-protected folder!");
      target = settings_.updaterDir;
      return false;
    }
  } else {
    settings_.updateTarget = settings_.updaterDir;
  }
  writeLog(u"Update to: " + settings_.updateTarget);
  return true;
}

int Updater::updaterMain() {
  restrictDllSearchPath();
  installCrashFilter();

  std::vector<std::u16string> words;
  // A command line that cannot be split leaves every setting empty: nothing
  // is updated and no client is started.
  if (os_.commandLineWords(words) && !words.empty()) {
    parseCommandLine(words);
    if (checkOwnName()) {
      if (flags_.needUpdate && flags_.parentProcessId != 0 && flags_.handoffValid) {
        uint32_t r = waitForUpdateParent(flags_.parentProcessId, flags_.parentCreationTime);
        if (r != 0) {
          writeLog(systemErrorText(u"Could not finish closing Quillmar; continuing with copy retries.", r));
        }
      }
      if (flags_.needUpdate && applyUpdate()) {
        updateRegistryRecord();
        flags_.updateDone = true;
      }
      if (flags_.writeProtected) {
        bool deleted = os_.deleteFile(u"qmupdates\\temp\\qmdata\\version") == 0 ||
                       os_.deleteFile(u"qmupdates\\ready\\qmdata\\version") == 0;
        writeLog(deleted ? u"Version file deleted!" : u"Error: could not delete version file");
      }
    }
  }
  relaunchClient();
  writeLog(u"Closing log and quitting..");
  closeLog();
  return flags_.needUpdate && !flags_.updateDone ? 1 : 0;
}

}  // namespace updater
