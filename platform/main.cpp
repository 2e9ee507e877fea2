// QuillmarWidgetHelper: started by the client with the inherited channel's number.
#include "platform/entry.h"
#include "platform/lockdown/lockdown.h"

int main(int argc, char** argv) { platform::helper_main(argc, argv, [] { return platform::CheckLockdown(); }); }
