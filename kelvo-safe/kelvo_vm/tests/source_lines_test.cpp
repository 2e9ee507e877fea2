#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/source_positions.h"

namespace kelvo {
namespace {

// The lines of a part of a text, started inside a line at the place the
// whole text's lines give it, place every offset of the part as the whole
// text's do: through CR LF, a lone CR, U+2028, two- and four-byte
// characters, and ASCII runs longer than a word.
TEST(SourceLines, APartPlacesItsOffsetsAsTheWholeText) {
  const std::string text = "var a = 'x';\r\nvar \xC3\xA9 = 1; function f() {\r  return '\xE2\x80\xA8' +"
                           " 'abcdefghijklmnopqrstuvwxyz';\n  \xF0\x9F\x98\x80; g();\n}\nrest";
  SourceLines whole(text);
  for (std::uint32_t from : {0u, 14u, 31u, 40u, 60u, 90u}) {
    for (std::uint32_t to : {static_cast<std::uint32_t>(text.size()), 90u}) {
      SourceLines reference(text);
      SourceLines part(text, from, reference.at(from), to);
      for (std::uint32_t offset = from; offset <= to && offset <= text.size(); ++offset) {
        // The compiler asks only for the offsets where characters start.
        if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
        EXPECT_EQ(part.at(offset), whole.at(offset)) << from << " " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo
