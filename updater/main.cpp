// The updater program.
#include "updater/updater.h"

#ifdef _WIN32
#include "updater/platform/win32_platform.h"

int main() {
  updater::Win32Platform platform;
  updater::Updater run(platform);
  return run.updaterMain();
}
#else
#include "updater/platform/posix_platform.h"

int main(int argc, char** argv) {
  updater::PosixPlatform platform(argc, argv);
  updater::Updater run(platform);
  return run.updaterMain();
}
#endif
