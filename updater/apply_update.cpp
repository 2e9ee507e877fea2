// Copying the staged update over the installation.
#include <cstring>
#include <deque>
#include <vector>

#include "updater/text.h"
#include "updater/updater.h"

namespace updater {

namespace {

constexpr char16_t kTempFolder[] = u"qmupdates\\temp";
constexpr char16_t kReadyFolder[] = u"qmupdates\\ready";
constexpr char16_t kReadyMarker[] = u"qmupdates\\temp\\ready";
constexpr int kTries = 100;
constexpr uint32_t kRetryPauseMs = 100;

// Reads exactly `size` bytes; false on a failed or short read.
bool readExactly(Platform& os, FileHandle h, void* buffer, uint32_t size) {
  uint32_t got = 0;
  return os.readFile(h, buffer, size, got) == 0 && got == size;
}

}  // namespace

bool Updater::applyUpdate() {
  writeLog(u"Update started..");

  std::u16string source = kReadyFolder;
  FileHandle marker;
  if (os_.openReadExisting(kReadyMarker, marker) == 0) {
    os_.closeFile(marker);
    source = kTempFolder;
  }
  const std::u16string dataFolder = source + u"\\qmdata";

  FileHandle versionFile;
  if (os_.openReadExisting(dataFolder + u"\\version", versionFile) != 0) {
    writeLog(u"Could not open version file to update registry :(");
  } else {
    uint8_t raw[4];
    if (!readExactly(os_, versionFile, raw, 4)) {
      version_.versionNumber = 0;
    } else {
      std::memcpy(&version_.versionNumber, raw, 4);
      if (version_.versionNumber != 0x7FFFFFFE && version_.versionNumber != 0x7FFFFFFF) {
        if (!readExactly(os_, versionFile, raw, 4)) {
          version_.versionNumber = 0;
        } else {
          std::memcpy(&version_.versionTextLength, raw, 4);
          if (version_.versionTextLength > 63) {
            version_.versionNumber = 0;
          } else if (version_.versionTextLength > 0 &&
                     !readExactly(os_, versionFile, version_.versionText, version_.versionTextLength)) {
            version_.versionNumber = 0;
          }
        }
      }
    }
    os_.closeFile(versionFile);
    writeLog(u"Version file read.");
  }

  const std::u16string& target = settings_.updateTarget;
  std::deque<std::u16string> queue{source};
  std::vector<std::u16string> targetFolders;
  std::vector<std::u16string> sourceFiles;
  std::vector<std::u16string> targetFiles;

  while (!queue.empty()) {
    std::u16string folder = std::move(queue.front());
    queue.pop_front();
    if (folder.size() > source.size() + 1) {
      std::u16string t = target + folder.substr(source.size() + 1) + u"\\";
      targetFolders.push_back(t);
      writeLog(u"Parsing dir '" + t + u"' in update tree..");
    }
    DirListing listing = os_.listDirectory(folder, u"*");
    if (listing.firstError != 0) {
      // Only a missing staged folder means "no update"; a subfolder that
      // vanished mid-walk is a failure, not a success with nothing copied.
      if (listing.firstError == win::kPathNotFound && folder == source) return true;
      writeLog(u"Error: failed to find update files :(");
      showUpdateError(u"Failed to find update files", listing.firstError);
      removeUpdateFolders();
      return false;
    }
    for (const DirEntry& entry : listing.entries) {
      std::u16string e = folder + u"\\" + entry.name;
      if (e == dataFolder) {
        writeLog(u"Skipped 'qmdata' path '" + e + u"'");
        continue;
      }
      if (entry.kind == EntryKind::directory) {
        if (entry.name == u"." || entry.name == u"..") continue;
        queue.push_back(e);
        writeLog(u"Added dir '" + e + u"' in update tree..");
        continue;
      }
      if (entry.kind == EntryKind::link) {
        // Links in the staged tree are neither followed nor copied.
        writeLog(u"Skipped link '" + e + u"'");
        continue;
      }
      std::u16string d = target + e.substr(source.size() + 1);
      if (equalsIgnoreCase(canonicalizePath(d), canonicalizePath(settings_.updaterPath)) ||
          os_.sameFile(d, settings_.updaterPath)) {
        writeLog(u"Error: bad update, has Updater.exe! '" + d + u"' equal '" + settings_.updaterPath + u"'");
        removeUpdateFolders();
        return false;
      }
      if (equalsIgnoreCase(d, target + kDefaultClientExe) && settings_.clientExeName != kDefaultClientExe) {
        std::u16string renamed = target + settings_.clientExeName;
        writeLog(u"Target binary found: '" + d + u"', changing to '" + renamed + u"'");
        d = renamed;
      }
      if (equalsIgnoreCase(e, kReadyMarker)) {
        writeLog(u"Skipped ready file '" + e + u"'");
        continue;
      }
      writeLog(u"Added file '" + e + u"' to be copied to '" + d + u"'");
      sourceFiles.push_back(e);
      targetFiles.push_back(std::move(d));
    }
    if (listing.endError != 0 && listing.endError != win::kNoMoreFiles) {
      writeLog(u"Error: failed to find next update file :(");
      showUpdateError(u"Failed to find next update file", listing.endError);
      removeUpdateFolders();
      return false;
    }
  }

  for (const std::u16string& t : targetFolders) {
    writeLog(u"Forcing dir '" + t + u"'..");
    uint32_t code = os_.createDirectory(t);
    if (code == win::kAlreadyExists) {
      writeLog(u"Already exists!");
    } else if (code != 0) {
      writeLog(u"Error: failed to create dir '" + t + u"'..");
      showUpdateError(u"Failed to create directory", code);
      removeUpdateFolders();
      return false;
    }
  }

  for (size_t i = 0; i < sourceFiles.size(); ++i) {
    if (!copyWithRetries(sourceFiles[i], targetFiles[i])) {
      // The staged update stays so that the client can run it again: removing
      // it would leave a half-updated installation with nothing to retry from.
      writeLog(u"Keeping the staged update for another try.");
      return false;
    }
  }

  writeLog(u"Update succeed! Clearing folder..");
  removeUpdateFolders();
  return true;
}

bool Updater::tryReplaceAside(const std::u16string& s, const std::u16string& d) {
  const std::u16string fresh = d + u".new";
  const std::u16string old = d + u".old";
  os_.deleteFile(fresh);
  if (os_.copyFile(s, fresh) != 0) return false;
  os_.deleteFile(old);
  if (os_.moveReplace(d, old) != 0) {
    os_.deleteFile(fresh);
    return false;
  }
  if (os_.moveNoReplace(fresh, d) == 0) {
    os_.deleteAtReboot(old);
    writeLog(u"Replaced the shared target aside: " + d);
    return true;
  }
  os_.moveNoReplace(old, d);
  os_.deleteFile(fresh);
  return false;
}

bool Updater::copyWithRetries(const std::u16string& s, const std::u16string& d) {
  while (true) {
    writeLog(u"Copying file '" + s + u"' to '" + d + u"'..");
    uint32_t lastCopyError = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
      uint32_t code = os_.copyFile(s, d);
      if (code == 0) return true;
      lastCopyError = code;
      if (code == win::kSharingViolation && tryReplaceAside(s, d)) return true;
      os_.sleepMs(kRetryPauseMs);
    }
    std::u16string text = systemErrorText(
        u"Failed to update Quillmar :(\nCould not copy:\n" + s + u"\nTo:\n" + d, lastCopyError);
    writeLog(text);
    if (os_.messageBox(text, u"Update error!", BoxKind::errorRetryCancel) != BoxAnswer::retry) return false;
  }
}

void Updater::removeUpdateFolders() {
  clearPath(kReadyFolder);
  clearPath(kTempFolder);
  os_.removeDirectory(u"qmupdates");
}

void Updater::clearPath(const std::u16string& path) {
  writeLog(u"Fully clearing path '" + path + u"'..");
  if (os_.removeTree(path) != 0) writeLog(u"Error: failed to clear path! :(");
}

}  // namespace updater
