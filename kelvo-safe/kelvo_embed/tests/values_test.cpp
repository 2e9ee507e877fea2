// Host functions: argument conversion, the binary flag, result kinds, the
// repair of host text and script completions as host values.
#include "kelvo-safe/kelvo_embed/tests/embed_fixture.h"
#include "kelvo-safe/kelvo_embed/values.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"

namespace kelvo::embed_test {
namespace {

// Scripts reach host functions through the trampolines in kHostTrampolines. Adding an entry to the
// record yields an index, and the trampoline at that index finds its entry when called, through
// the record on top of the stack.
class HostValueTest : public EmbedEngineTest {
 protected:
  // Defines global `name` as the host function `id` on the next trampoline.
  void install(std::string_view name, std::uint32_t id, std::uint8_t flags) {
    std::optional<std::uint32_t> index = embed_add_host_function(record(), HostFunctionEntry{id, flags});
    ASSERT_TRUE(index);
    // No script is running here, so the realm is entered by hand before the function object is
    // made.
    EngineRealmScope realm(agent());
    PropertyKey key = property_key_from_text(agent().heap, name);
    BuiltinFunctionDescription description;
    description.name = name;
    auto f = create_builtin_function(agent(), kHostTrampolines[*index], description);
    Object global = realm_global_object(agent(), engine_realm(agent()));
    Completion<bool> ok = object_internal_define_own_property(
        agent(), global, key, PropertyDescriptor::data(Object::make(Tag::BuiltinFunction, f.raw()).value(), true, true, true));
    ASSERT_TRUE(!ok.is_throw() && ok.value());
  }
  // Needs at least one recorded call. The reference points into the log's vector, so a later host
  // call may invalidate it.
  const std::vector<HostValue>& last_arguments() { return log->calls.back().second; }
};

std::string hex(std::string_view bytes) {
  std::string out;
  // Taken as unsigned so that a byte such as 0xFF prints as "ff" and is not sign-extended to a
  // longer number, which would not fit in b.
  for (unsigned char c : bytes) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

TEST_F(HostValueTest, ArgumentsArriveConverted) {
  install("h", 77, 0);
  ASSERT_FALSE(run("h(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)").is_throw());
  ASSERT_EQ(log->calls.size(), 1u);
  EXPECT_EQ(log->calls[0].first, 77u);
  // Ten arguments were passed and eight arrive; the ninth and tenth are dropped, so index 7 holds
  // the number 8.
  ASSERT_EQ(last_arguments().size(), 8u);
  EXPECT_EQ(last_arguments()[7].number, 8.0);

  ASSERT_FALSE(run("h(true, null, {}, 42, 1.5, 'caf\\u00e9', 'x\\ud800', 'longer than seven', undefined)").is_throw());
  const std::vector<HostValue>& a = last_arguments();
  ASSERT_EQ(a.size(), 8u);
  // A boolean, null and a plain object have no host form and arrive as Undefined, each keeping its
  // position.
  for (int k : {0, 1, 2}) EXPECT_EQ(a[k].kind, HostValue::Kind::Undefined) << k;
  EXPECT_EQ(a[3].kind, HostValue::Kind::Number);
  EXPECT_EQ(a[3].number, 42.0);
  EXPECT_EQ(a[4].number, 1.5);
  EXPECT_EQ(a[5].kind, HostValue::Kind::Text);
  EXPECT_EQ(a[5].bytes, "caf\xC3\xA9");
  // The lone surrogate U+D800 is not replaced on the way to the host: it arrives as its three-byte
  // form ED A0 80.
  EXPECT_EQ(a[6].bytes, "x\xED\xA0\x80");
  EXPECT_EQ(a[7].bytes, "longer than seven");
  // The this value is ignored and the host's undefined is the result.
  EXPECT_EQ(text_of("h.call(5)"), "undefined");
}

TEST_F(HostValueTest, TypedArraysAsBytesOnlyWithTheBinaryFlag) {
  install("plain", 1, 0);
  install("binary", 2, kHostFunctionBinary);
  ASSERT_FALSE(run("var buffer = new ArrayBuffer(8); new Uint8Array(buffer).set([0, 1, 2, 3, 4, 5, 6, 7]);"
                   "var view = new Uint8Array(buffer, 2, 4);"
                   "binary(view, new DataView(buffer), buffer, new Int16Array(buffer, 4), plain(view));")
                  .is_throw());
  ASSERT_EQ(log->calls.size(), 2u);
  // plain is called while the arguments of binary are still being evaluated, so its call is logged
  // first. The same view that binary receives as bytes is Undefined here.
  EXPECT_EQ(log->calls[0].second[0].kind, HostValue::Kind::Undefined);
  const std::vector<HostValue>& a = log->calls[1].second;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].kind, HostValue::Kind::Bytes);
  EXPECT_EQ(a[0].element_kind, 2);
  // The view starts at offset 2 and is 4 long, so only bytes 2 to 5 of the buffer are passed.
  EXPECT_EQ(hex(a[0].bytes), "02030405");
  // A DataView and a bare ArrayBuffer are not typed arrays, so the flag does not turn them into
  // bytes.
  EXPECT_EQ(a[1].kind, HostValue::Kind::Undefined);
  EXPECT_EQ(a[2].kind, HostValue::Kind::Undefined);
  EXPECT_EQ(a[3].element_kind, 4);
  // From offset 4 to the end of 8 bytes there are two 16-bit elements, passed as four bytes in
  // buffer order.
  EXPECT_EQ(hex(a[3].bytes), "04050607");
  // A detached buffer's view arrives as Undefined.
  Completion<Value> view = run("new Float64Array(buffer)");
  ASSERT_FALSE(view.is_throw());
  // Checked before detaching, so that the empty answer afterwards can only come from the detach.
  ASSERT_TRUE(typed_array_bytes(agent(), view.value()));
  array_buffer_detach(agent().heap, typed_array_buffer(agent().heap, Object::make(view.value().tag(), view.value().handle())));
  EXPECT_FALSE(typed_array_bytes(agent(), view.value()));
}

TEST_F(HostValueTest, ResultKinds) {
  install("h", 0, 0);
  struct Case {
    HostResult result;
    const char* probe;
    const char* expected;
  } cases[] = {
      {HostResult{0, "", 0}, "String(h())", "undefined"},
      {HostResult{1, "", 0}, "String(h())", "null"},
      {HostResult{2, "text", 0}, "h() + '!'", "text!"},
      {HostResult{3, "\xED\xA0\xBD\xED\xB8\x80", 0}, "h() === '\\u{1F600}'", "true"},
      {HostResult{3, "\xFF", 0}, "h() === '\\uFFFD'", "true"},
      {HostResult{4, "", 2.5}, "h() * 2", "5"},
      {HostResult{5, "", 0}, "(b => b instanceof ArrayBuffer && b.byteLength)(h())", "0"},
      {HostResult{5, std::string("a\0c", 3), 0}, "(a => [a[0], a[1], a[2], a.length].join())(new Uint8Array(h()))", "97,0,99,3"},
      {HostResult{6, "boom: exactly", 0}, "(() => { try { h() } catch (e) { return e instanceof RangeError && e.message } })()",
       "boom: exactly"},
      {HostResult{9, "any kind above", 0}, "(() => { try { h() } catch (e) { return e.name + ': ' + e.message } })()",
       "RangeError: any kind above"},
  };
  // Kinds 0 to 5 become values, and 6 and 9 throw a RangeError with the host's text as its
  // message. Text of kind 3 is repaired first: a surrogate pair in two three-byte halves becomes
  // U+1F600, and the stray byte FF becomes U+FFFD. Kind 5 copies bytes with their length, so the
  // zero in the middle of "a\0c" survives.
  for (const Case& c : cases) {
    log->result = c.result;
    EXPECT_EQ(text_of(c.probe), c.expected) << c.probe;
  }
}

TEST_F(HostValueTest, WithoutRecordOrEntryTheCallAnswersUndefined) {
  install("h", 0, 0);
  log->result = HostResult{2, "host", 0};
  Value args[1] = {Value::integer(1)};
  // The function has its entry, but no record is on the stack to look it up in.
  Completion<Value> r = kHostTrampolines[0](agent(), Value::undefined(), ArgumentsList(args));
  ASSERT_FALSE(r.is_throw());
  EXPECT_TRUE(r.value().is_undefined());
  EmbedScope scope(state().record());
  // Now the record is there, but install used only index 0, so the trampoline at 5 finds no entry.
  Completion<Value> missing = kHostTrampolines[5](agent(), Value::undefined(), ArgumentsList(args));
  ASSERT_FALSE(missing.is_throw());
  EXPECT_TRUE(missing.value().is_undefined());
  // Neither call reached the embedder, which would have answered "host".
  EXPECT_TRUE(log->calls.empty());
}

TEST_F(HostValueTest, LargeArgumentsAreCheckedAgainstTheHeapLimit) {
  install("h", 0, 0);
  EmbedScope scope(state().record());
  EngineRealmScope realm(agent());
  // Made while there is no limit, so the refusal below concerns the copy for the host and not the
  // string itself.
  Value args[1] = {string_from_owned(agent().heap, std::string(200000, 'x'))};
  // A copy that alone would pass the limit.
  agent().heap_limit = 150000;
  // 200,000 bytes do not fit under 150,000, so the call throws before the host sees anything.
  Completion<Value> r = kHostTrampolines[0](agent(), Value::undefined(), ArgumentsList(args));
  EXPECT_TRUE(r.is_throw());
  EXPECT_TRUE(log->calls.empty());
  // The same call passes once the limit is lifted, which shows that the limit alone caused the
  // throw.
  agent().heap_limit = 0;
  EXPECT_FALSE(kHostTrampolines[0](agent(), Value::undefined(), ArgumentsList(args)).is_throw());
  EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(HostValueTest, CompletionsAsHostValues) {
  // The scope inside run has ended by the time its result is converted, so the conversion works
  // with no record on the stack.
  auto host_value = [&](const std::string& source) { return completion_to_host_value(agent(), run(source)); };
  auto text = host_value("'abc' + 'defghij'");
  ASSERT_TRUE(std::holds_alternative<HostValue>(text));
  EXPECT_EQ(std::get<HostValue>(text).bytes, "abcdefghij");
  EXPECT_EQ(std::get<HostValue>(host_value("6 * 7")).number, 42.0);
  // Script results follow the rule for arguments: booleans and objects become Undefined.
  EXPECT_EQ(std::get<HostValue>(host_value("true")).kind, HostValue::Kind::Undefined);
  EXPECT_EQ(std::get<HostValue>(host_value("({})")).kind, HostValue::Kind::Undefined);
  auto thrown = host_value("throw new TypeError('bad')");
  ASSERT_TRUE(std::holds_alternative<FailureRecord>(thrown));
  EXPECT_EQ(std::get<FailureRecord>(thrown).text, "TypeError: bad");
}

// Bytes that form no character become U+FFFD, while a surrogate without its partner is kept in its
// three-byte form.
TEST(HostText, RepairWalk) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\xED\xA0\xBD" "b", "a\xED\xA0\xBD" "b"},
      {"\xED\xB8\x80", "\xED\xB8\x80"},
      {"\xED\xA0\xBD\xED\xA0\xBD", "\xED\xA0\xBD\xED\xA0\xBD"},
      {"\xED\xA0\xBD" "a\xED\xB8\x80", "\xED\xA0\xBD" "a\xED\xB8\x80"},
      {"x\xE2\x82", "x\xEF\xBF\xBD"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82y", "\xEF\xBF\xBDy"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
      // A three-byte lead before a byte that is no continuation: U+FFFD, then
      // the two-byte character the rest makes (never a surrogate).
      {"\xED\xDB\xA5", "\xEF\xBF\xBD\xDB\xA5"},
      {"\xED\xC2\x80" "a", "\xEF\xBF\xBD\xC2\x80" "a"},
      {"\xED\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\x41", "\xEF\xBF\xBD\xEF\xBF\xBD\x41"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // ED A0 BD is U+D83D and ED B8 80 is U+DE00; together they make 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600, written F0 9F 98 80. A cut character such as E2 82 gives one U+FFFD for both bytes,
  // but C0 80 gives two, because neither byte can begin a character. Hex keeps failures readable
  // when the text is not valid UTF-8.
  for (const Case& c : cases) EXPECT_EQ(hex(host_text_to_wtf8(c.in)), hex(c.out)) << hex(c.in);
}

}  // namespace
}  // namespace kelvo::embed_test
