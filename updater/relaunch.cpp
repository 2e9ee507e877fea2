// Starting the client again after the update.
#include "updater/text.h"
#include "updater/updater.h"

namespace updater {

std::u16string Updater::argumentTail(bool forLog) const {
  std::u16string tail;
  if (flags_.fromAutostart) tail += u" -autostart";
  if (flags_.debugMode) tail += u" -debug";
  if (flags_.startInTray) tail += u" -startintray";
  // Values are quoted by the argument-vector rules, so a value ending in a
  // backslash or holding a quote reaches the client as it was given.
  if (!settings_.customWorkDir.empty()) tail += u" -workdir " + quoteArgument(settings_.customWorkDir);
  if (!settings_.customKey.empty()) {
    tail += u" -key " + (forLog ? std::u16string(u"\"(hidden)\"") : quoteArgument(settings_.customKey));
  }
  return tail;
}

void Updater::relaunchClient() {
  writeLog(u"Result arguments: " + argumentTail(true));
  if (flags_.justUpdate) {
    writeLog(u"Just updating, the parent relaunches..");
    return;
  }
  const std::u16string tail = argumentTail(false);
  const std::u16string& target = settings_.updateTarget;
  const std::u16string clientPath = target + settings_.clientExeName;

  if (flags_.writeProtected) {
    writeLog(u"Trying to run un-elevated through the desktop shell..");
    ShellLaunchResult r = os_.shellLaunchUnelevated(clientPath, tail.empty() ? tail : tail.substr(1), target);
    switch (r.step) {
      case ShellStep::ok:
        writeLog(u"Executed un-elevated through the desktop shell.");
        return;
      case ShellStep::comInit: writeLog(u"Error: Could not initialize COM"); break;
      case ShellStep::shellWindows: writeLog(u"Error: could not reach the shell windows."); break;
      case ShellStep::desktopWindow: writeLog(u"Error: could not find the desktop window."); break;
      case ShellStep::desktopBrowser: writeLog(u"Error: could not reach the desktop browser."); break;
      case ShellStep::desktopView: writeLog(u"Error: could not reach the desktop view."); break;
      case ShellStep::automationObject: writeLog(u"Error: could not reach the desktop automation object."); break;
      case ShellStep::shellApplication: writeLog(u"Error: could not reach the desktop shell application."); break;
      case ShellStep::notScriptable: writeLog(u"Error: the desktop shell application is not scriptable."); break;
      case ShellStep::allocStrings: writeLog(u"Error: could not allocate the launch strings."); break;
      case ShellStep::execute:
        writeLog(systemErrorText(u"The desktop shell did not execute the new version.", r.hresult));
        break;
    }
    // The option exists to keep the client from inheriting the updater's
    // rights: an elevated updater does not start it directly.
    if (os_.isElevated()) {
      writeLog(u"Error: not starting the client with elevated rights.");
      return;
    }
  }

  if (settings_.clientExeName.empty()) return;
  // Without a known install folder the client would be searched for by its
  // bare name in the current folder and the search path.
  if (target.empty()) {
    writeLog(u"Error: unknown install folder, not starting the client.");
    return;
  }
  os_.shellExecute(clientPath, u"-noupdate" + tail, target);
}

}  // namespace updater
