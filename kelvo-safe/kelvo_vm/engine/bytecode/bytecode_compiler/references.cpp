/*
 * Builds the ExpressionResult variants and turns them into read, write and throw instructions. A
 * reference is emitted late, so the consumer can choose a plain read, a read that keeps the
 * reference for a later write, or a write. Local slots, binding sites, global sites and property
 * caches each get their own instruction, with the value passing through the result register. Once
 * ctx.stopped() holds, reads and writes emit nothing and report AlwaysThrows, and callers have to
 * pass that outcome on.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

#include <limits>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace msg = compile_messages;

// The name is not needed to reach the slot; it is kept for the message when a const binding is
// assigned.
ExpressionResult ExpressionResult::index(std::uint32_t slot, bool is_mutable, Value name) {
  ExpressionResult r;
  r.kind = ResultKind::IndexReference;
  r.slot = slot;
  r.mutable_binding = is_mutable;
  r.name = name;
  return r;
}
ExpressionResult ExpressionResult::stack(Value name) {
  ExpressionResult r;
  r.kind = ResultKind::StackReference;
  r.name = name;
  return r;
}
// kept_slot has a meaning only when kept is true; emit_get_binding_at_site ignores it otherwise.
ExpressionResult ExpressionResult::site_binding(Value name, std::uint16_t site, bool kept, std::uint16_t kept_slot) {
  ExpressionResult r;
  r.kind = ResultKind::SiteBindingReference;
  r.name = name;
  r.site = site;
  r.kept_flag = kept ? 1 : 0;
  r.kept_slot = kept_slot;
  return r;
}
ExpressionResult ExpressionResult::site_global(Value name, std::uint16_t site, bool lexical) {
  ExpressionResult r;
  r.kind = ResultKind::SiteGlobalReference;
  r.name = name;
  r.site = site;
  r.lexical = lexical;
  return r;
}
ExpressionResult ExpressionResult::site_resolved(Value name, std::uint16_t site) {
  ExpressionResult r;
  r.kind = ResultKind::SiteResolvedReference;
  r.name = name;
  r.site = site;
  return r;
}
ExpressionResult ExpressionResult::cached_binding(Value name) {
  ExpressionResult r;
  r.kind = ResultKind::CachedBindingReference;
  r.name = name;
  return r;
}
// An empty key is allowed and means that reads and writes use the plain instructions without a
// cache.
ExpressionResult ExpressionResult::cached_property(std::optional<PropertyKey> key) {
  ExpressionResult r;
  r.kind = ResultKind::CachedPropertyReference;
  r.key = key;
  return r;
}
// Holds only a view, so the text must outlive the result until the read or write has built its
// message.
ExpressionResult ExpressionResult::uninitialized(std::string_view name_text) {
  ExpressionResult r;
  r.kind = ResultKind::UninitializedBindingReference;
  r.name_text = name_text;
  return r;
}
ExpressionResult ExpressionResult::value(KnownConstant constant) {
  ExpressionResult r;
  r.kind = ResultKind::ResultValue;
  r.constant = constant;
  return r;
}
ExpressionResult ExpressionResult::always_throws() {
  ExpressionResult r;
  r.kind = ResultKind::AlwaysThrows;
  return r;
}

namespace {

PropertyKey key_of(Value name) { return PropertyKey::from_value_unchecked(name); }

std::string_view text_of(CompileContext& ctx, const Value& name) { return string_bytes(ctx.agent->heap, name); }

// Stands in for both the read and the write of a binding that is known to be uninitialised: no
// access is emitted, only the throw.
Outcome emit_uninitialized(const ExpressionResult& r, CompileContext& ctx) {
  return emit_throw_message(
      ctx, std::string(msg::kBeforeInitializationPrefix) + std::string(r.name_text) + std::string(msg::kBeforeInitializationSuffix),
      4);
}

void emit_with_cache_of(CompileContext& ctx, Op op, PropertyKey key) {
  emit_instruction_with_cache(ctx, op, property_lookup_cache_for_key(*ctx.agent, key));
}

}  // namespace

// The message travels as a constant through the result register, and the error kind sits in the
// operand of ThrowError. The fixed return value lets callers end with `return
// emit_throw_message(...)`.
Outcome emit_throw_message(CompileContext& ctx, std::string message, std::uint16_t kind) {
  emit_instruction_with_constant(ctx, Op::StoreConstant, string_from_owned(ctx.agent->heap, std::move(message)));
  emit_instruction_with_index(ctx, Op::ThrowError, kind);
  return Outcome::AlwaysThrows;
}

void emit_get_binding_at_site(CompileContext& ctx, Value name, std::uint16_t site, std::uint16_t kept_flag,
                              std::uint16_t kept_slot) {
  // Bit 0 of the flag asks for a read whose value is kept in a slot. Without it the ordinary site
  // read is enough.
  if ((kept_flag & 1) == 0) {
    emit_instruction_with_site(ctx, Op::GetBindingAtSite, key_of(name), site);
    return;
  }
  if (ctx.stopped()) return;
  bool filled = false;
  // The first read for a kept slot records where its instruction starts; a later one finds that
  // record and sets repeat_marker to its own start. Both take ctx.length() before anything is
  // emitted, which is what makes it the start of this read.
  for (const KeptSlotRecord& k : ctx.kept_slots) filled = filled || k.slot == kept_slot;
  if (filled) {
    ctx.repeat_marker = ctx.length();
  } else {
    ctx.kept_slots.push_back(KeptSlotRecord{kept_slot, ctx.length()});
    ctx.repeat_marker.reset();
  }
  std::uint32_t index = name_constant(ctx, key_of(name));
  binding_site_record_name(ctx, site, index);
  emit_raw(ctx, Op::GetBindingAtSiteOnce, limit_field(ctx, index, msg::kTooManyConstants), site, kept_slot, 0);
}

namespace {

// The read of a reference; `keep` leaves a reference in the reference
// register for a following write (and never folds a global name).
Outcome emit_read(const ExpressionResult& r, CompileContext& ctx, bool keep) {
  if (ctx.stopped()) return Outcome::AlwaysThrows;
  Op plain = keep ? Op::GetValueKeepReference : Op::GetValue;
  Op cached = keep ? Op::GetValueWithCacheKeepReference : Op::GetValueWithCache;
  switch (r.kind) {
    case ResultKind::IndexReference: emit_instruction_with_index(ctx, Op::GetValueFromIndex, r.slot); break;
    case ResultKind::StackReference:
    case ResultKind::SiteResolvedReference: emit_instruction(ctx, plain); break;
    case ResultKind::SiteBindingReference: emit_get_binding_at_site(ctx, r.name, r.site, r.kept_flag, r.kept_slot); break;
    case ResultKind::SiteGlobalReference: {
      std::string_view text = text_of(ctx, r.name);
      // As globals these three names are fixed by the language and cannot be reassigned, so a
      // plain read becomes a constant. With keep set a write follows, as in `undefined++`, and the
      // real global access has to be emitted.
      if (!keep && text == "NaN") {
        emit_instruction_with_constant(ctx, Op::StoreConstant, kNaN);
      } else if (!keep && text == "Infinity") {
        emit_instruction_with_constant(ctx, Op::StoreConstant,
                                       number_from_f64(ctx.agent->heap, std::numeric_limits<double>::infinity()));
      } else if (!keep && text == "undefined") {
        emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
      } else {
        emit_instruction_with_site(ctx, Op::GetGlobalAtSite, key_of(r.name), r.site);
      }
      break;
    }
    case ResultKind::CachedBindingReference: emit_with_cache_of(ctx, cached, key_of(r.name)); break;
    case ResultKind::CachedPropertyReference:
      if (r.key) {
        emit_with_cache_of(ctx, cached, *r.key);
      } else {
        // Without a key there is no cache entry to name, so the read goes through the reference
        // register alone.
        emit_instruction(ctx, plain);
      }
      break;
    case ResultKind::UninitializedBindingReference: return emit_uninitialized(r, ctx);
    // A value has nothing left to read, so callers must test for ResultValue and AlwaysThrows
    // before coming here.
    case ResultKind::ResultValue:
    case ResultKind::AlwaysThrows: fatal_unreachable();
  }
  // Done after the read has been emitted, so that the position belongs to it. The uninitialised
  // case has returned by then and gets none.
  if (ctx.pending_read_place) note_source_position(ctx, *ctx.pending_read_place);
  return Outcome::Normal;
}

}  // namespace

Outcome emit_get_value(const ExpressionResult& r, CompileContext& ctx) { return emit_read(r, ctx, false); }

Outcome emit_get_value_keep_reference(const ExpressionResult& r, CompileContext& ctx) {
  return emit_read(r, ctx, true);
}

Outcome emit_put_value(const ExpressionResult& r, CompileContext& ctx) {
  if (ctx.stopped()) return Outcome::AlwaysThrows;
  switch (r.kind) {
    case ResultKind::IndexReference:
      // Refused at compile time, but the throw sits where the write would be, so the code for the
      // assigned value still runs first.
      if (!r.mutable_binding) {
        return emit_throw_message(ctx,
                                  std::string(msg::kConstAssignmentPrefix) + std::string(text_of(ctx, r.name)) +
                                      std::string(msg::kConstAssignmentSuffix),
                                  6);
      }
      emit_instruction_with_index(ctx, Op::PutValueToIndex, r.slot);
      break;
    case ResultKind::StackReference: emit_instruction(ctx, Op::PutValue); break;
    case ResultKind::SiteBindingReference: emit_instruction_with_site(ctx, Op::PutBindingAtSite, key_of(r.name), r.site); break;
    case ResultKind::SiteGlobalReference:
      if (r.lexical) {
        emit_instruction_with_site(ctx, Op::PutGlobalAtSite, key_of(r.name), r.site);
      } else {
        // A global not marked lexical is resolved at the moment of the write, then written through
        // that reference. The two instructions must stay in this order. The lexical form above
        // needs only one.
        emit_instruction_with_site(ctx, Op::ResolveGlobalAtSite, key_of(r.name), r.site);
        emit_instruction_with_site(ctx, Op::PutValueAtSite, key_of(r.name), r.site);
      }
      break;
    // The reference was resolved earlier and is only written through here, unlike the global case,
    // which resolves first.
    case ResultKind::SiteResolvedReference: emit_instruction_with_site(ctx, Op::PutValueAtSite, key_of(r.name), r.site); break;
    case ResultKind::CachedBindingReference: emit_with_cache_of(ctx, Op::PutValueWithCache, key_of(r.name)); break;
    case ResultKind::CachedPropertyReference:
      if (r.key) {
        emit_with_cache_of(ctx, Op::PutValueWithCache, *r.key);
      } else {
        emit_instruction(ctx, Op::PutValue);
      }
      break;
    case ResultKind::UninitializedBindingReference: return emit_uninitialized(r, ctx);
    case ResultKind::ResultValue:
    case ResultKind::AlwaysThrows: fatal_unreachable();
  }
  return Outcome::Normal;
}

// Merges what is known where two paths meet. A path that always throws adds nothing, so the other
// side wins, and two such paths stay always-throws. An unknown side makes the result unknown:
// joining true with true gives true, true with false gives none.
KnownConstant join_known_constants(const KnownConstant& a, const KnownConstant& b) {
  using K = KnownConstant::Kind;
  if (a.kind == K::AlwaysThrows) return b;
  if (b.kind == K::AlwaysThrows) return a;
  if (a.kind == K::None || b.kind == K::None) return KnownConstant::none();
  // Values of different types never count as the same constant, so the comparison below only sees
  // equal tags.
  if (a.value.tag() != b.value.tag()) return KnownConstant::none();
  // Same tag: undefined and null carry nothing more; booleans, heap handles
  // and inline payloads all sit in the word. Objects compare by handle too,
  // so two different objects never join into one known constant.
  return a.value == b.value ? a : KnownConstant::none();
}

}  // namespace kelvo
