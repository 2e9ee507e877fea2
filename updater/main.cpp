// The updater program.
#include <cstdio>
#include <cstring>

#include "updater/updater.h"

namespace {

constexpr const char kUsage[] =
    "usage: Updater [-update] [-finishprocess PID CREATIONTIME] [-autostart] [-justupdate] [-debug]\n"
    "               [-startintray] [-writeprotected FOLDER] [-workdir FOLDER] [-key TEXT] [-exename NAME]\n"
    "Installs an update the Quillmar client has staged, then starts the client again. The client\n"
    "starts it, with the client's own working folder as the current folder, which holds the staged\n"
    "update (qmupdates\\temp or qmupdates\\ready) and the log folder (DebugLogs).\n"
    "  -update                 apply the staged update\n"
    "  -finishprocess PID TIME wait first for the client process PID, created at TIME (its creation\n"
    "                          time in 100-nanosecond units, as Windows reports it)\n"
    "  -justupdate             do not start the client again\n"
    "  -debug                  write a log into DebugLogs (forwarded to the client)\n"
    "  -autostart, -startintray, -workdir FOLDER, -key TEXT\n"
    "                          forwarded to the client when it is started again\n"
    "  -writeprotected FOLDER  the installation folder, write-protected: the client is started again\n"
    "                          from there, un-elevated\n"
    "  -exename NAME           the client's file name (default Quillmar.exe)\n"
    "It updates only as the installed Windows program: named Updater.exe, in the installation folder\n"
    "beside the client. Under another name it updates nothing; in every case it starts the client\n"
    "again with -noupdate unless -justupdate is given. Its exit code is 1 when an update was asked for\n"
    "and not done, else 0.\n";

// "--help" (or "-h", "/?") as the only argument asks for the usage, which the
// client never passes.
bool usageAsked(int argc, char** argv) {
  if (argc != 2) return false;
  return std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "/?") == 0;
}

}  // namespace

#ifdef _WIN32
#include "updater/platform/win32_platform.h"

int main(int argc, char** argv) {
  if (usageAsked(argc, argv)) return std::fputs(kUsage, stdout) < 0 ? 1 : 0;
  updater::Win32Platform platform;
  updater::Updater run(platform);
  return run.updaterMain();
}
#else
#include "updater/platform/posix_platform.h"

int main(int argc, char** argv) {
  if (usageAsked(argc, argv)) return std::fputs(kUsage, stdout) < 0 ? 1 : 0;
  updater::PosixPlatform platform(argc, argv);
  updater::Updater run(platform);
  return run.updaterMain();
}
#endif
