// widget_helper_fakebed: the helper's entry with a lockdown check that always
// passes, built with the fake widget runtime, validator and renderer, so that
// the widget host can be driven through the pipe. A test tool only: never
// shipped.
#include <string>

#include "platform/entry.h"

int main(int argc, char** argv) {
  platform::helper_main(argc, argv, [] { return std::string(); });
}
