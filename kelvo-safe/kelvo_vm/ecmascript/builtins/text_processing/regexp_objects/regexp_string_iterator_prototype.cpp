// %RegExpStringIteratorPrototype%.next: one RegExpExec per step; a global
// iterator steps past empty matches, a non-global one is done after its
// first match.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// The handle is used without a look at the tag, so the caller must have tested it first, as next
// does.
RegExpStringIteratorRecord& iterator_record(Heap& heap, Value it) {
  return heap.get(BaseIndex<RegExpStringIteratorRecord>::from_raw(it.handle()));
}

}  // namespace

namespace behaviours {

Completion<Value> RegExpStringIteratorPrototype_next(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::RegExpStringIterator) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be RegExp String Iterator")};
  }
  BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  // A finished iterator answers here, so its regexp is not executed again.
  if (iterator_record(agent.heap, this_value).done) {
    return create_iter_result_object(agent, realm, Value::undefined(), true);
  }
  RootScope scope(agent);
  RootWord it_root = scoped_root_value_word(agent, this_value);
  Object regexp = iterator_record(agent.heap, this_value).regexp;
  Value subject = iterator_record(agent.heap, this_value).string;
  QW_TRY(match, regexp_exec(agent, regexp, subject));
  RootWord match_root = scoped_root_value_word(agent, match);
  // The exec can run script and collect, so the record is looked up afresh through the rooted
  // iterator.
  RegExpStringIteratorRecord& r = iterator_record(agent.heap, scoped_value_get(agent, it_root));
  if (match.is_null()) {
    r.done = 1;
    return create_iter_result_object(agent, realm, Value::undefined(), true);
  }
  // The record is marked done while the match goes out with done false; the following call then
  // reports the end.
  if (!r.global) {
    r.done = 1;
    return create_iter_result_object(agent, realm, match, false);
  }
  QW_TRY(matched, regexp_match_text(agent, object_of_value(match)));
  // An empty match leaves lastIndex in place, and without the step the next exec would find it
  // again forever. An empty pattern over "ab" thus matches at 0, 1 and 2, then fails.
  if (string_byte_len(agent.heap, matched) == 0) {
    const RegExpStringIteratorRecord& now = iterator_record(agent.heap, scoped_value_get(agent, it_root));
    QW_TRY_VOID(regexp_step_past_empty_match(agent, now.regexp, now.string, now.full_unicode != 0));
  }
  // Reading the match text and stepping can also run script, hence the match comes from its root.
  return create_iter_result_object(agent, realm, scoped_value_get(agent, match_root), false);
}

}  // namespace behaviours

}  // namespace kelvo
