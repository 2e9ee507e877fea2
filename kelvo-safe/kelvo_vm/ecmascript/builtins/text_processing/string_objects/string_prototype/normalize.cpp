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

// Canonically equivalent texts compare equal: both are compared in NFC,
// by code point.
int string_locale_compare(Heap& heap, Value x, Value y) {
  std::string_view a = string_bytes(heap, x), b = string_bytes(heap, y);
  if (is_ascii(a) && is_ascii(b)) return compare_bytes(a, b);
  // Texts already in NFC (the quick check) are compared as they are.
  NormalizeResult na = normalize_string(a, NormalizationForm::Nfc);
  NormalizeResult nb = normalize_string(b, NormalizationForm::Nfc);
  return compare_bytes(na.status == NormalizeStatus::Changed ? std::string_view(na.text) : a,
                       nb.status == NormalizeStatus::Changed ? std::string_view(nb.text) : b);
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
  NormalizeResult r = normalize_string(string_bytes(agent.heap, text), form, std::uint64_t{1} << 30,
                                       [&](std::uint64_t bytes) {
                                         refusal = agent_check_allocation(agent, bytes);
                                         return !refusal.has_value();
                                       });
  switch (r.status) {
    case NormalizeStatus::Unchanged: return text;
    case NormalizeStatus::Changed: return string_from_owned(agent.heap, std::move(r.text));
    case NormalizeStatus::TooLong:
      return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
    case NormalizeStatus::Refused: return Thrown{*refusal};
  }
  return text;
}

}  // namespace behaviours

}  // namespace kelvo
