#include "folia/css/var.h"

#include "folia/css/style.h"

namespace folia {

constexpr int kMaxVarDepth = 32;

std::uint64_t css_count_component_values(const CssTokens& values, std::uint64_t limit) {
  if (values.empty()) return 0;
  std::uint64_t total = values.size();
  if (total > limit) return total;
  for (const CssToken& t : values) {
    if (t.kind > tok::kFunction) continue;
    total += css_count_component_values(t.children, limit - total);
    if (total > limit) break;
  }
  return total;
}

bool css_substitute_var(StringIdTable& names, CssTokens& values, const VarResolver& resolver,
                        std::set<StringId>& visiting, int depth, VarBudget& budget) {
  if (depth > kMaxVarDepth) return false;
  for (std::size_t i = 0; i < values.size();) {
    CssToken& t = values[i];
    bool is_var = t.kind == tok::kFunction && css_ascii_lower(t.name) == "var";
    if (!is_var) {
      if (t.kind <= tok::kFunction && !css_substitute_var(names, t.children, resolver, visiting, depth + 1, budget)) {
        return false;
      }
      ++i;
      continue;
    }
    CssTokens args = t.children;
    if (args.empty()) return false;
    std::string name = css_token_ident_text(args[0]);
    if (!(name.size() > 2 && name.starts_with("--"))) return false;
    if (args.size() > 1) {
      if (!args[1].is_delim(',')) return false;
      CssTokens fallback(args.begin() + 2, args.end());
      if (!css_custom_value_ok(fallback)) return false;
    }
    StringId id = names.intern(name);
    if (visiting.count(id)) return false;
    CssTokens replacement;
    bool stop = false;
    if (!resolver(id, replacement, stop)) {
      if (args.size() == 1) {
        budget.failed = stop;
        return false;
      }
      replacement.assign(args.begin() + 2, args.end());
    }
    std::uint64_t count = css_count_component_values(replacement, budget.remaining);
    if (budget.remaining < count) {
      budget.failed = true;
      budget.exhausted = true;
      return false;
    }
    if (budget.document) {
      if (budget.document->remaining < count) {
        budget.failed = true;
        budget.exhausted = true;
        return false;
      }
      budget.document->remaining -= count;
    }
    budget.remaining -= count;
    visiting.insert(id);
    bool ok = css_substitute_var(names, replacement, resolver, visiting, depth + 1, budget);
    visiting.erase(id);
    if (!ok) return false;
    std::size_t n = replacement.size();
    values.erase(values.begin() + static_cast<long>(i));
    values.insert(values.begin() + static_cast<long>(i), std::make_move_iterator(replacement.begin()),
                  std::make_move_iterator(replacement.end()));
    i += n;
  }
  return true;
}

}  // namespace folia
