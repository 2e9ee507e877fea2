// String.prototype.normalize over the normalization engine, and the
// canonical-equivalence order localeCompare uses.
#include <cstring>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/unicode-normalization/normalization.h"

namespace kelvo {

namespace {

bool is_ascii(std::string_view t) {
  for (char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

int compare_bytes(std::string_view x, std::string_view y) {
  const std::size_t n = std::min(x.size(), y.size());
  int c = n == 0 ? 0 : std::memcmp(x.data(), y.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

}  // namespace

namespace {

// The NFC form of a text under the agent's limits (the growth and the work
// charged as normalize charges them); the text itself when it is in NFC.
// None with `*error` set when a limit stopped it.
std::optional<NormalizeResult> normalize_charged(Agent& agent, std::string_view text, NormalizationForm form,
                                                 std::optional<Value>& error) {
  NormalizeResult r = normalize_string(
      text, form, std::uint64_t{1} << 30,
      [&](std::uint64_t bytes) {
        error = agent_check_allocation(agent, bytes);
        return !error.has_value();
      },
      [&](std::uint32_t steps) {
        error = agent_charge(agent, steps);
        return !error.has_value();
      });
  if (r.status == NormalizeStatus::Refused || r.status == NormalizeStatus::Stopped) return std::nullopt;
  return r;
}

}  // namespace

// Canonically equivalent texts compare equal: both are compared in NFC,
// by code point. The checks do not collect, so the texts' bytes stay put.
Completion<int> string_locale_compare(Agent& agent, Value x, Value y) {
  std::string_view a = string_bytes(agent.heap, x), b = string_bytes(agent.heap, y);
  if (auto e = agent_charge(agent, static_cast<std::uint32_t>(std::min<std::size_t>(a.size() + b.size(), 1u << 30)))) {
    return Thrown{*e};
  }
  if (is_ascii(a) && is_ascii(b)) return compare_bytes(a, b);
  // Texts already in NFC (the quick check) are compared as they are.
  std::optional<Value> error;
  std::optional<NormalizeResult> na = normalize_charged(agent, a, NormalizationForm::Nfc, error);
  if (!na) return Thrown{*error};
  std::optional<NormalizeResult> nb = normalize_charged(agent, b, NormalizationForm::Nfc, error);
  if (!nb) return Thrown{*error};
  return compare_bytes(na->status == NormalizeStatus::Changed ? std::string_view(na->text) : a,
                       nb->status == NormalizeStatus::Changed ? std::string_view(nb->text) : b);
}

namespace behaviours {

Completion<Value> String_prototype_normalize(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord form_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(s, this_to_string(agent, this_value));
  RootWord s_root = scoped_root_value_word(agent, s);
  NormalizationForm form = NormalizationForm::Nfc;
  Value form_value = scoped_value_get(agent, form_root);
  if (!form_value.is_undefined()) {
    QW_TRY(name_value, to_string(agent, form_value));
    std::string_view name = string_bytes(agent.heap, name_value);
    if (name == "NFC") {
      form = NormalizationForm::Nfc;
    } else if (name == "NFD") {
      form = NormalizationForm::Nfd;
    } else if (name == "NFKC") {
      form = NormalizationForm::Nfkc;
    } else if (name == "NFKD") {
      form = NormalizationForm::Nfkd;
    } else {
      return Thrown{error_from_static_message(agent, ErrorKind::RangeError,
                                              "The normalization form should be one of NFC, NFD, NFKC, NFKD.")};
    }
  }
  Value text = scoped_value_get(agent, s_root);
  std::optional<Value> refusal;
  std::optional<NormalizeResult> charged = normalize_charged(agent, string_bytes(agent.heap, text), form, refusal);
  if (!charged) return Thrown{*refusal};
  NormalizeResult& r = *charged;
  switch (r.status) {
    case NormalizeStatus::Unchanged: return text;
    case NormalizeStatus::Changed: return string_from_owned(agent.heap, std::move(r.text));
    case NormalizeStatus::TooLong:
      return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
    case NormalizeStatus::Refused:
    case NormalizeStatus::Stopped: return Thrown{*refusal};
  }
  return text;
}

}  // namespace behaviours

}  // namespace kelvo
