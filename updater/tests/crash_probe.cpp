// Crashes on purpose after installing the updater's crash handler, so the
// end-to-end tests can check where the crash record lands.
#include <signal.h>

#include "updater/platform/posix_platform.h"
#include "updater/updater.h"

int main(int argc, char** argv) {
  updater::PosixPlatform platform(argc, argv);
  updater::Updater run(platform);
  run.installCrashFilter();
  raise(SIGSEGV);
  return 0;
}
