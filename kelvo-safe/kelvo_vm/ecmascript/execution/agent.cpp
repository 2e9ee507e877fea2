/*
 * Builds the errors the engine raises from fixed messages, and joins strings under a length cap
 * and a heap limit. The check functions return an empty optional when an operation may go on and
 * an error value when it may not; they build no string. concat_strings joins a list of parts,
 * running those checks before each join once the byte sum passes 4096. The errors are returned as
 * plain values, so a caller has to test for them and pass them on.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

// Nothing is queued here: the job goes straight to its release.
void HostHooks::enqueue_finalization_cleanup_job(Agent& agent, const FinalizationCleanupJob& job) {
  finalization_cleanup_job_release(agent, job);
}

Value throw_stack_overflow_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::RangeError, "Maximum call stack size exceeded");
}
Value throw_not_a_function_error(Agent& a) { return error_from_static_message(a, ErrorKind::TypeError, "not a function"); }
Value throw_new_target_or_super_unavailable_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::SyntaxError, "new.target or super is not available here");
}
Value throw_index_out_of_range_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::RangeError, "Index is out of range");
}
Value throw_constructor_not_object_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::TypeError, "constructor property value is not an object");
}
Value throw_species_not_constructor_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::TypeError, "species constructor is not a constructor");
}
Value throw_too_many_arguments_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::RangeError, "Too many arguments in function call (only 65535 allowed)");
}

namespace {

// Counted in bytes and compared with >=, so the longest string that passes has 2^30 - 1 bytes.
constexpr std::uint64_t kStringLimit = 1ull << 30;

Value invalid_length(Agent& a) { return error_from_static_message(a, ErrorKind::RangeError, "Invalid string length"); }

std::optional<Value> allocation_check(Agent& a, std::uint64_t bytes) { return agent_check_allocation(a, bytes); }

// A wrapped sum is smaller than either operand, which the comparison detects. Sticking at the
// maximum keeps an overflowing total above kStringLimit, so it is rejected instead of passing as a
// small number.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? ~0ull : a + b; }

// Null means a value that is not a heap String, or a record that is neither a concat nor shared;
// callers may then treat the part as flat bytes.
StringRecord* concat_record(Agent& a, Value s) {
  if (s.tag() != Tag::String) return nullptr;
  StringRecord& r = a.heap.string_record(s.handle());
  return r.is_concat_or_shared() ? &r : nullptr;
}

}  // namespace

// The tests run from cheap to costly. Totals up to 4096 bytes pass without consulting the heap
// limit, and a heap_limit of 0 skips everything after the length cap.
std::optional<Value> string_concat_check_length(Agent& a, Value left, Value right) {
  if (left == kEmptyString || right == kEmptyString) return std::nullopt;
  std::uint64_t l = string_byte_len(a.heap, left), r = string_byte_len(a.heap, right);
  std::uint64_t total = sat_add(l, r);
  if (total <= 4096) return std::nullopt;
  if (total >= kStringLimit) return invalid_length(a);
  if (a.heap_limit == 0) return std::nullopt;
  if (a.heap_limit < total) return error_from_static_message(a, ErrorKind::RangeError, "Out of memory: allocation over the heap limit");
  // The pieces are read without freezing a shared buffer, which would keep
  // the join from growing it in place.
  if (StringRecord* lr = concat_record(a, left)) {
    // A trail surrogate at the start of right may pair with a lead at the end of left, and WTF-8
    // must then re-encode the two as one sequence. The full total is charged in that case instead
    // of the shared estimate.
    std::uint64_t est = string_starts_with_trail(a.heap, right) ? sat_add(total, 120)
                                                                 : shared_concat_estimate(a.heap, *lr, right, true);
    if (est <= 4096) return std::nullopt;
    return allocation_check(a, est);
  }
  StringRecord* rr = concat_record(a, right);
  if (!rr) return allocation_check(a, total);
  std::uint64_t est = wtf8_ends_with_lead(string_bytes(a.heap, left)) ? sat_add(total, 120)
                                                                      : shared_concat_estimate(a.heap, *rr, left, false);
  if (est <= 4096) return std::nullopt;
  return allocation_check(a, est);
}

// Two parts take the pairwise check with its estimates; any other number is charged the full sum,
// even below 4096 bytes.
std::optional<Value> string_concat_check_lengths(Agent& a, std::span<const Value> parts) {
  if (parts.empty()) return allocation_check(a, 0);
  if (parts.size() == 2) return string_concat_check_length(a, parts[0], parts[1]);
  std::uint64_t total = 0;
  for (Value p : parts) total = sat_add(total, string_byte_len(a.heap, p));
  if (total >= kStringLimit) return invalid_length(a);
  return allocation_check(a, total);
}

std::optional<Value> string_check_length(Agent& a, std::uint64_t n) {
  if (n >= kStringLimit) return invalid_length(a);
  return allocation_check(a, n);
}

std::optional<Value> string_check_repeat_length(Agent& a, std::uint64_t u, std::uint64_t b) {
  if (u >= kStringLimit) return invalid_length(a);
  // Only u is held to the length cap, while the larger of the two is charged: u = 10 and b = 5000
  // checks 5000 bytes.
  return allocation_check(a, std::max(u, b));
}

ConcatOutcome concat_strings(Agent& a, std::span<const Value> parts, bool checks_done) {
  Heap& heap = a.heap;
  std::uint64_t sum = 0;
  bool any_shared = false;
  for (Value p : parts) {
    sum = sat_add(sum, string_byte_len(heap, p));
    if (concat_record(a, p)) any_shared = true;
  }
  // Leaves before anything is built, so the caller can still take another route. Two 3000-byte
  // parts give NotDone here unless checks_done is set, and with it set each join below is checked.
  if (!checks_done && sum > 4096) return {ConcatOutcome::Kind::NotDone, Value()};
  bool checks = sum > 4096;
  if (sum <= kInternedBuiltBytes && !any_shared) {
    // Joined on the stack, so that a text found interned allocates nothing.
    char buf[kInternedBuiltBytes];
    std::size_t used = 0;
    bool seam = false;
    for (Value p : parts) {
      std::string_view b = string_bytes(heap, p);
      if (b.empty()) continue;
      // A surrogate pair split across two parts cannot be joined by copying bytes, so the buffer
      // is abandoned and the general path starts over from the first part.
      if (wtf8_seam_joins(std::string_view(buf, used), b)) {
        seam = true;
        break;
      }
      std::memcpy(buf + used, b.data(), b.size());
      used += b.size();
    }
    if (!seam) {
      const std::string_view joined(buf, used);
      // No seam: the joined bytes are whole WTF-8 as they stand.
      if (used > 7) return {ConcatOutcome::Kind::Done, heap.intern_copy(joined)};
      // The optional is dereferenced untested, which relies on the branch above having taken every
      // text longer than 7 bytes.
      return {ConcatOutcome::Kind::Done, Value::small_string(*SmallString::from_text(joined))};
    }
  }
  std::optional<Value> acc;
  std::size_t i = 0;
  while (i < parts.size()) {
    // Neighbouring flat parts are gathered into one run and joined at once, while a concat or
    // shared part stands alone. With C shared, the parts x, y, C, z become xy, then xyC, then
    // xyCz.
    std::size_t j = i;
    while (j < parts.size() && !concat_record(a, parts[j])) ++j;
    Value run;
    if (j == i) {
      run = parts[i];
      i += 1;
    } else {
      std::span<const Value> r = parts.subspan(i, j - i);
      if (checks) {
        if (auto e = string_concat_check_lengths(a, r)) return {ConcatOutcome::Kind::Thrown, *e};
      }
      run = r.size() == 2 ? string_concat(heap, r[0], r[1]) : string_build(heap, r);
      i = j;
    }
    if (!acc) {
      acc = run;
    } else {
      if (checks) {
        // string_concat has no way to report failure, so the check must come first.
        if (auto e = string_concat_check_length(a, *acc, run)) return {ConcatOutcome::Kind::Thrown, *e};
      }
      acc = string_concat(heap, *acc, run);
    }
  }
  return {ConcatOutcome::Kind::Done, acc ? *acc : kEmptyString};
}

}  // namespace kelvo
