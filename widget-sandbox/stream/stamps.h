// The three stamp texts of a connection's opening, handed on to every
// runtime's engine end or host front (and from there to the widget's script
// thread, validator and renderer).
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// The script name the widget's script thread evaluates the first stamp under.
inline constexpr std::string_view kSandboxBundleName = "sandbox-bundle.js";

struct Stamps {
  std::string first;
  std::string validator;
  std::string renderer;
};

}  // namespace sandbox
