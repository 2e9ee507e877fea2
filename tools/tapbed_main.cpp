// widget_helper_tapbed: the fakebed served with the serve flag set, so that
// its connections have the microsecond clock and every widget a traffic tap.
// A test tool only: never shipped.
#include <string>

#include "platform/entry.h"

int main(int argc, char** argv) {
  platform::helper_main(argc, argv, [] { return std::string(); }, 1);
}
