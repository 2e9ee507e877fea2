/*
 * Makes iterator objects that walk the matches of a regexp: a record is filled with the regexp,
 * the string and two flags, then moved into the heap and wrapped in a tagged object for the
 * running realm.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/regexp_objects/regexp_string_iterator_objects.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

Object heap_create_regexp_string_iterator(Heap& heap, RegExpStringIteratorRecord record) {
  BaseIndex<RegExpStringIteratorRecord> i =
      heap_push_counted(heap, std::move(record), sizeof(RegExpStringIteratorRecord), "RegExpStringIterator");
  // The raw index becomes the object's handle, from which the iterator's next step finds this
  // record again.
  return Object::make(Tag::RegExpStringIterator, i.raw());
}

Value create_regexp_string_iterator(Agent& agent, Object regexp, Value string, bool global, bool full_unicode) {
  RegExpStringIteratorRecord r;
  r.regexp = regexp;
  r.string = string;
  r.global = global ? 1 : 0;
  r.full_unicode = full_unicode ? 1 : 0;
  return object_made_in_running_realm(agent, heap_create_regexp_string_iterator(agent.heap, std::move(r))).value();
}

}  // namespace kelvo
