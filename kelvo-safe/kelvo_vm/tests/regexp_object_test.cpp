// RegExp objects: lastIndex held by the record while it is a 32-bit index,
// handed to the backing object otherwise; the last subject's UTF-16 buffer.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

class RegExpObjectTest : public FullRealmTest {
 protected:
  Object regexp() { return regexp_record_from_literal(a, str("a"), kRegExpGlobal); }
  RegExpRecord& record(Object r) { return heap.get(BaseIndex<RegExpRecord>::from_raw(r.handle())); }
  bool has_backing(Object r) { return object_get_backing_object(a, r).has_value(); }
  // The backing object's own "lastIndex", printed with its attributes.
  std::string backing_last_index(Object r) {
    auto b = object_get_backing_object(a, r);
    if (!b) return "no backing";
    auto d = object_internal_get_own_property(a, Object::make(Tag::Object, b->raw()), key("lastIndex"));
    if (d.is_throw() || !d.value()) return "absent";
    const PropertyDescriptor& p = *d.value();
    return show(p.value) + (p.writable == kFlagTrue ? " w" : " -") +
           (p.enumerable == kFlagTrue ? "e" : "-") + (p.configurable == kFlagTrue ? "c" : "-");
  }
  std::string show(Value v) {
    if (v.is_undefined()) return "undefined";
    if (v.is_string()) return "\"" + text(v) + "\"";
    return text(number_to_string_value(heap, v));
  }
  bool set_last_index(Object r, Value v) {
    auto s = object_internal_set(a, r, key("lastIndex"), v, r.value());
    EXPECT_FALSE(s.is_throw());
    return !s.is_throw() && s.value();
  }
};

// What a store keeps in the record, and when it makes the backing object.
TEST_F(RegExpObjectTest, LastIndexStaysInTheRecordWhileItIsAnIndex) {
  struct Case {
    Value value;
    std::uint32_t stored;
    const char* backing;
  } cases[] = {
      {Value::integer(5), 5, "no backing"},
      {Value::integer(4294967294), 4294967294u, "no backing"},
      {Value::undefined(), kRegExpLastIndexElsewhere, "no backing"},
      {Value::integer(-1), kRegExpLastIndexElsewhere, "-1 w--"},
      {Value::integer(4294967295), kRegExpLastIndexElsewhere, "4294967295 w--"},
      {number_from_f64(heap, 1.5), kRegExpLastIndexElsewhere, "1.5 w--"},
  };
  for (const Case& c : cases) {
    Object r = regexp();
    EXPECT_TRUE(set_last_index(r, c.value));
    EXPECT_EQ(record(r).last_index, c.stored);
    EXPECT_EQ(backing_last_index(r), c.backing);
  }
  // A string goes to the backing object too.
  Object s = regexp();
  EXPECT_TRUE(set_last_index(s, str("x")));
  EXPECT_EQ(record(s).last_index, kRegExpLastIndexElsewhere);
  EXPECT_TRUE(has_backing(s));
}

// A backing object made for another reason starts with the record's
// lastIndex (undefined for the marker); from then on stores go through it
// and the record follows, a read-only lastIndex refuses them.
TEST_F(RegExpObjectTest, TheBackingObjectTakesLastIndexOver) {
  Object held = regexp();
  EXPECT_TRUE(set_last_index(held, Value::integer(3)));
  put(held, "x", Value::integer(1));
  EXPECT_EQ(backing_last_index(held), "3 w--");
  EXPECT_EQ(own_keys(held), (std::vector<std::string>{"lastIndex", "x"}));

  Object marker = regexp();
  EXPECT_TRUE(set_last_index(marker, Value::undefined()));
  put(marker, "x", Value::integer(1));
  EXPECT_EQ(backing_last_index(marker), "undefined w--");
  EXPECT_TRUE(set_last_index(marker, Value::integer(7)));
  EXPECT_EQ(record(marker).last_index, 7u);
  EXPECT_EQ(backing_last_index(marker), "7 w--");

  // A definition with a value refreshes the record; a read-only lastIndex
  // refuses later stores.
  PropertyDescriptor d;
  d.value = str("s");
  d.writable = kFlagFalse;
  auto defined = object_internal_define_own_property(a, marker, key("lastIndex"), d);
  ASSERT_FALSE(defined.is_throw());
  EXPECT_TRUE(defined.value());
  EXPECT_EQ(record(marker).last_index, kRegExpLastIndexElsewhere);
  EXPECT_FALSE(set_last_index(marker, Value::integer(1)));
  EXPECT_EQ(backing_last_index(marker), "\"s\" ---");
  // lastIndex is permanent.
  PropertyDescriptor configurable;
  configurable.configurable = kFlagTrue;
  auto refused = object_internal_define_own_property(a, held, key("lastIndex"), configurable);
  ASSERT_FALSE(refused.is_throw());
  EXPECT_FALSE(refused.value());
}

// The UTF-16 buffer is refilled only for another subject.
TEST_F(RegExpObjectTest, TheLastSubjectsBufferIsReused) {
  Object r = regexp();
  Value long_subject = string_from_wtf8_bytes(heap, "a subject of some length \xc3\xa9");
  auto units = regexp_subject_utf16(a, r, long_subject);
  ASSERT_EQ(units.size(), 26u);
  EXPECT_EQ(units[25], 0xE9);
  record(r).utf16.data()[0] = 'X';  // a reused buffer keeps this mark
  EXPECT_EQ(regexp_subject_utf16(a, r, long_subject)[0], 'X');
  Value small = str("abc");
  auto refilled = regexp_subject_utf16(a, r, small);
  ASSERT_EQ(refilled.size(), 3u);
  EXPECT_EQ(refilled[0], 'a');
  EXPECT_EQ(record(r).last_subject, small);
  EXPECT_EQ(regexp_subject_utf16(a, r, long_subject)[0], 'a');
}

}  // namespace
}  // namespace kelvo::testing_support
