// The updater program.
#include "updater/platform/posix_platform.h"
#include "updater/updater.h"

int main(int argc, char** argv) {
  updater::PosixPlatform platform(argc, argv);
  updater::Updater run(platform);
  return run.updaterMain();
}
