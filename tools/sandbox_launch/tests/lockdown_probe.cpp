// Test program: restricts itself as the widget helper does, then writes the
// lockdown check's answer and a line feed to the channel (descriptor 3).
#include <unistd.h>

#include <string>

#include "platform/lockdown/lockdown.h"
#include "platform/lockdown/self_restrict.h"

int main() {
  platform::RestrictSelf({3});
  std::string answer = platform::CheckLockdown();
  if (answer.empty()) answer = "locked down";
  answer += '\n';
  return ::write(3, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1;
}
