// widget_helper_testbed: the helper's entry with a lockdown check that always
// passes, for tests of what the helper does after the opening on a machine
// that does not sandbox it. A test tool only: never shipped.
#include <string>

#include "platform/entry.h"

int main(int argc, char** argv) {
  platform::helper_main(argc, argv, [] { return std::string(); });
}
