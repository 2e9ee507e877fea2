// Template objects of tagged templates: the arrays made at compile time and
// the cooked strings of a site.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"

namespace kelvo {
namespace {

// Takes the array's handle as its index among the heap's array records. The header is returned by
// value, so it is a snapshot that does not follow later changes to the array.
ElementsVector elements_of(Heap& heap, Value array) {
  return heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
}

// Index, class and length together locate the elements in the heap's storage, and the view gives
// the slots and the descriptors side by side.
ElementsView view_of(Heap& heap, Value array) {
  ElementsVector e = elements_of(heap, array);
  return elements_get_with_descriptors(heap.elements, e.index, e.cls, e.length);
}

TEST(TemplateObjects, BothArraysFrozenInTheClassOfTheirLength) {
  // Capacity classes: 2 for 1-2 elements, 3 for 3-4, 4 for 5-8, 5 for
  // 9-16, 7 for 65-256; more than 8 descriptors make a hash map.
  struct Case {
    std::uint32_t n;
    // Compared with the class's numeric value, so renumbering the classes changes these
    // expectations.
    std::uint8_t cls;
    bool table;
  };
  // Lengths 8 and 9 sit on either side of two limits at once: 8 is the last in class 4 and the
  // last without a map, 9 the first in class 5 and the first with one.
  for (Case c : {Case{1, 2, false}, Case{3, 3, false}, Case{8, 4, false}, Case{9, 5, true}, Case{70, 7, true}}) {
    // Each case has an agent of its own, so strings and arrays of one length cannot affect the
    // next.
    tools::ToolAgent tool;
    Agent& agent = *tool.agent;
    Heap& heap = agent.heap;
    testing_support::enter_realm(agent, tool.realm);
    std::vector<Value> cooked;
    std::vector<Value> raw;
    for (std::uint32_t i = 0; i < c.n; ++i) {
      cooked.push_back(string_from_text(heap, "part" + std::to_string(i)));
      raw.push_back(string_from_text(heap, "raw" + std::to_string(i)));
    }
    Value strings = create_template_object(agent, cooked, raw);
    Object strings_object = Object::make(Tag::Array, strings.handle());
    // The raw array is reached as a property of the strings array, the way a tag function would
    // read it.
    Value raw_array = object_internal_get(agent, strings_object, property_key_from_text(heap, "raw"), strings).value();
    testing_support::exit_realm(agent);
    // Stops the test here on a mismatch, because the loop below uses the handle as an array index.
    ASSERT_EQ(raw_array.tag(), Tag::Array) << c.n;
    // The prefixes tell the two arrays apart: index 0 must read "part0" in one and "raw0" in the
    // other, so swapping them fails.
    for (auto [array, prefix] : {std::pair{strings, "part"}, std::pair{raw_array, "raw"}}) {
      ElementsVector e = elements_of(heap, array);
      EXPECT_EQ(e.length, c.n);
      EXPECT_FALSE(e.length_writable);
      EXPECT_EQ(static_cast<std::uint8_t>(e.cls), c.cls) << c.n;
      ElementsView view = view_of(heap, array);
      ASSERT_NE(view.descriptors, nullptr);
      EXPECT_EQ(view.descriptors->is_table(), c.table) << c.n;
      for (std::uint32_t i = 0; i < c.n; ++i) {
        EXPECT_EQ(string_bytes(heap, view.slots[i]), prefix + std::to_string(i));
        EXPECT_EQ(view.descriptors->find(i)->kind, 5);  // read-only, not configurable
      }
    }
  }
}

// The strings array of the site in the top executable's constants.
std::vector<Value> cooked_strings(tools::ToolAgent& tool, const std::string& source) {
  tools::CompileOutcome out = tools::compile_source(tool, source, tools::CompileRequest{});
  EXPECT_FALSE(out.refused.has_value());
  EXPECT_FALSE(out.compile_error.has_value());
  Heap& heap = tool.agent->heap;
  const ExecutableRecord& r = heap.get(BaseIndex<ExecutableRecord>::from_raw(out.top));
  // Returns at the first array among the constants, so a source passed here should hold one
  // template site.
  for (Value v : r.code->constants) {
    if (v.tag() != Tag::Array) continue;
    ElementsView view = view_of(heap, v);
    // Copies the slots out, so the result does not depend on the view.
    return {view.slots.begin(), view.slots.end()};
  }
  ADD_FAILURE() << "no template object among the constants";
  return {};
}

TEST(TemplateArrays, CookedStringsOfASite) {
  tools::ToolAgent tool;
  Heap& heap = tool.agent->heap;
  // An invalid escape cooks to undefined; a lone surrogate is decoded into
  // its own index, after the other parts.
  std::vector<Value> cooked = cooked_strings(tool, "t`a\\u{41}${1}\\unicode${2}x\\ud800`;");
  // The three indexes below need this size, so a mismatch ends the test.
  ASSERT_EQ(cooked.size(), 3u);
  EXPECT_EQ(string_bytes(heap, cooked[0]), "aA");
  EXPECT_TRUE(cooked[1].is_undefined());
  // The bytes ED A0 80 are the lone surrogate U+D800 in WTF-8.
  EXPECT_EQ(string_bytes(heap, cooked[2]), "x\xED\xA0\x80");
}

// Past 60000 constants the template object takes the wide form.
TEST(TemplateArrays, ObjectLoadsWideInAFullPool) {
  std::string source = "var x, t;\n";
  // Each string differs, so each takes a constant of its own and none is shared.
  for (int i = 0; i < 60000; ++i) source += "x = 'k" + std::to_string(i) + "';\n";
  source += "t`x${1}`;\n";
  tools::ToolAgent tool;
  tools::CompileRequest request;
  request.kind = tools::SourceKind::FunctionBody;
  tools::CompileOutcome out = tools::compile_source(tool, source, request);
  ASSERT_FALSE(out.compile_error.has_value());
  DumpOptions options{true, tool.function_prototype};
  std::string listing =
      tools::listing_text(*tool.agent, tools::list_executables(*tool.agent, {{out.top, "script"}}), options, false,
                          [](std::uint32_t i) { return i; });
  // Two arguments: the strings array and the one substitution. The search runs from the end, since
  // the site is the last statement.
  std::size_t call = listing.rfind("EvaluateCall(2)");
  ASSERT_NE(call, std::string::npos);
  // Searches backwards from the call, so the load has to stand before it in the listing.
  EXPECT_NE(listing.rfind("LoadConstantWide([object Array])", call), std::string::npos)
      << listing.substr(call > 300 ? call - 300 : 0, 320);
}

}  // namespace
}  // namespace kelvo
