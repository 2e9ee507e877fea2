/*
 * Walks one table of a finished SemanticResult, chosen by a word, and appends its rows to the
 * caller's string. Rows follow index order, so an id printed in one table can be looked up as the
 * leading number of a row in another. Entries that come out of a map are sorted before printing,
 * which keeps the text independent of the map's internal order. The small helpers fix a shared
 * notation: `-` for an absent id or an empty flag set, and `start..end` for a span.
 */
#include "kelvo-safe/azu/azu_semantic/dump.h"

#include <algorithm>
#include <cstdio>

namespace kelvo::azu::semantic {

namespace {

// Joins the names of the set flags in the order of the table, not of the bit values. A bit without
// a row in `names` leaves no trace, so a value made up only of such bits also prints as `-`.
template <class Names>
std::string flag_names(uint32_t bits, const Names& names) {
  std::string out;
  for (auto& [bit, name] : names) {
    if (!(bits & bit)) continue;
    if (!out.empty()) out += '|';
    out += name;
  }
  return out.empty() ? "-" : out;
}

// Tests has() before index(), because an empty id has no index to print. Node 0 therefore prints
// as `0`, distinct from the `-` of no node.
template <class Tag>
std::string id_text(NonMaxId<Tag> id) {
  return id.has() ? std::to_string(id.index()) : "-";
}

// Expects every id in the list to be present, since it calls index() without the test id_text
// makes. Ids 3 and 7 give `[3,7]`, an empty list gives `[]`.
template <class List>
std::string id_list(const List& ids) {
  std::string out = "[";
  bool first = true;
  for (auto id : ids) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(id.index());
  }
  return out + "]";
}

std::string span_text(Span s) { return std::to_string(s.start) + ".." + std::to_string(s.end); }

}  // namespace

// Widens the 16-bit scope flags to the 32 bits flag_names works on. A new scope flag needs a row
// here to show up in the dump.
std::string scope_flag_names(uint16_t bits) {
  static const std::pair<uint32_t, const char*> names[] = {
      {scope_bits::StrictCode, "StrictCode"},       {scope_bits::ProgramScope, "ProgramScope"},
      {scope_bits::FunctionScope, "FunctionScope"}, {scope_bits::ArrowScope, "ArrowScope"},
      {scope_bits::StaticBlockScope, "StaticBlockScope"}, {scope_bits::ConstructorScope, "ConstructorScope"},
      {scope_bits::GetterScope, "GetterScope"},     {scope_bits::SetterScope, "SetterScope"},
      {scope_bits::CatchScope, "CatchScope"},       {scope_bits::HasDirectEval, "HasDirectEval"},
      {scope_bits::ResolvesByName, "ResolvesByName"}, {scope_bits::WithScope, "WithScope"}};
  return flag_names(bits, names);
}

std::string symbol_flag_names(uint32_t bits) {
  static const std::pair<uint32_t, const char*> names[] = {
      {symbol_bits::VarBinding, "VarBinding"},         {symbol_bits::LexicalBinding, "LexicalBinding"},
      {symbol_bits::ConstBinding, "ConstBinding"},     {symbol_bits::ClassBinding, "ClassBinding"},
      {symbol_bits::CatchBinding, "CatchBinding"},     {symbol_bits::FunctionBinding, "FunctionBinding"},
      {symbol_bits::ImportBinding, "ImportBinding"}};
  return flag_names(bits, names);
}

// Appends to `out` without clearing it, so several tables can be collected in one string.
// `precount` is read only for `counts`.
bool dump_semantic(const SemanticResult& result, const TableCounts& precount, std::string_view what,
                   std::string& out) {
  const SemanticTables& t = result.tables;
  const ScopingTables& s = t.scoping;
  char buf[64];
  if (what == "nodes") {
    // The parent column shows 0 for row 0, because the root is stored as its own parent.
    for (uint32_t i = 0; i < t.nodes.size(); ++i) {
      NodeId id = NodeId::from_index(i);
      std::snprintf(buf, sizeof buf, "0x%02x", t.nodes.node_bits(id));
      out += std::to_string(i) + " " + std::string(node_kind_name(t.nodes.kind(id))) +
             " parent=" + id_text(t.nodes.parent(id)) + " scope=" + id_text(t.nodes.scope(id)) + " bits=" + buf +
             " " + span_text(t.nodes.item(id)->span) + "\n";
    }
  } else if (what == "scopes") {
    // Indexes `bindings` with every scope id, so that column must hold at least scope_count
    // entries by now.
    for (uint32_t i = 0; i < s.scope_count; ++i) {
      ScopeId id = ScopeId::from_index(i);
      std::vector<SymbolId> symbols = collect_binding_symbols(s.bindings[i], s.symbol_names);
      std::sort(symbols.begin(), symbols.end(), [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
      std::string bindings;
      std::vector<std::pair<std::string_view, SymbolId>> named;
      // The map hands out bindings in its own order, so the pairs are gathered first and then
      // sorted by symbol id, which is the order of declaration. The views point at names held by
      // the tables and stay valid for the whole loop.
      s.bindings[i].for_each([&](std::string_view name, SymbolId sym) { named.emplace_back(name, sym); }, s.symbol_names);
      std::sort(named.begin(), named.end(), [](auto& a, auto& b) { return a.second.index() < b.second.index(); });
      for (auto& [name, sym] : named) {
        if (!bindings.empty()) bindings += ',';
        bindings += std::string(name) + ":" + std::to_string(sym.index());
      }
      out += std::to_string(i) + " parent=" + id_text(s.scope_parent(id)) + " node=" + id_text(s.scope_node(id)) +
             " flags=" + scope_flag_names(s.scope_flags(id)) + " bindings=" + bindings + "\n";
    }
  } else if (what == "symbols") {
    for (uint32_t i = 0; i < s.symbol_count; ++i) {
      SymbolId id = SymbolId::from_index(i);
      std::string redeclarations;
      // A symbol declared once has no list and prints `redeclarations=[]`. Otherwise the first
      // entry is the original declaration, put there by record_redeclaration, so one repeated
      // `var` shows two entries, such as `4..5:VarBinding:2;10..11:VarBinding:6`.
      if (const auto* list = s.symbol_redeclarations(id)) {
        for (const Redeclaration& r : *list) {
          if (!redeclarations.empty()) redeclarations += ';';
          redeclarations += span_text(r.span) + ":" + symbol_flag_names(r.bits) + ":" + id_text(r.node);
        }
      }
      out += std::to_string(i) + " " + std::string(s.symbol_name(id)) + " " + span_text(s.symbol_span(id)) +
             " flags=" + symbol_flag_names(s.symbol_bits_of(id)) + " scope=" + id_text(s.symbol_scope(id)) +
             " node=" + id_text(s.symbol_node(id)) + " refs=" + id_list(s.symbol_references(id)) +
             " redeclarations=[" + redeclarations + "]\n";
    }
  } else if (what == "references") {
    for (uint32_t i = 0; i < s.references.size(); ++i) {
      const ReferenceRecord& r = s.references[i];
      // The cast is unchecked: it relies on every reference record pointing at an
      // IdentifierReference node. The scope comes from the node table too, as the row takes only
      // node, symbol and flags from the record.
      auto* item = static_cast<const IdentifierReference*>(t.nodes.item(r.node));
      out += std::to_string(i) + " " + std::string(item->name) + " node=" + id_text(r.node) +
             " scope=" + id_text(t.nodes.scope(r.node)) + " symbol=" + id_text(r.symbol) + " flags=" + std::to_string(r.flags) +
             "\n";
    }
    // Names that found no symbol follow the reference rows. They are copied out and sorted because
    // the map's iteration order is not meant to reach the output; the later at() cannot miss, as
    // each name was just read from that map.
    std::vector<std::string_view> names;
    for (auto& [name, ids] : s.unresolved_names) names.push_back(name);
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) {
      out += "unresolved " + std::string(name) + " " + id_list(s.unresolved_names.at(name)) + "\n";
    }
    out += "unreferenced labels " + id_list(t.unreferenced_labels) + "\n";
  } else if (what == "classes") {
    const ClassTable& c = t.classes;
    for (ClassId id = 0; id < c.size(); ++id) {
      // A null pointer means the class is not nested in another one, which prints as
      // `enclosing=-`.
      const ClassId* outer = c.enclosing_class(id);
      std::string members, uses;
      for (const ClassMemberEntry& m : c.members[id]) {
        if (!members.empty()) members += ';';
        // Only the numeric tail goes through the fixed buffer; the name, whose length the source
        // decides, is appended as a string. A private, non-static member `x` of kind 1 becomes
        // `x:1:1:0`.
        std::snprintf(buf, sizeof buf, ":%x:%d:%d", m.kind, m.is_private ? 1 : 0, m.is_static ? 1 : 0);
        members += std::string(m.name) + buf;
      }
      for (const PrivateNameUse& u : c.uses[id]) {
        if (!uses.empty()) uses += ';';
        uses += std::string(u.name) + ":";
        // Only the first member_count slots of `members` hold data. A use of `x` with members 0
        // and 2 prints `x:0,2`, and one with no member prints `x:`.
        for (uint8_t k = 0; k < u.member_count; ++k) {
          if (k) uses += ',';
          uses += std::to_string(u.members[k]);
        }
      }
      out += std::to_string(id) + " node=" + id_text(c.nodes[id]) +
             " enclosing=" + (outer ? std::to_string(*outer) : std::string("-")) + " members=[" + members +
             "] uses=[" + uses + "]\n";
    }
  } else if (what == "counts") {
    auto line = [&](const char* label, const TableCounts& k) {
      out += std::string(label) + " nodes=" + std::to_string(k.nodes) + " scopes=" + std::to_string(k.scopes) +
             " symbols=" + std::to_string(k.symbols) + " references=" + std::to_string(k.references) + "\n";
    };
    // Both lines share one format so they can be compared by eye. Nodes, scopes and references are
    // expected to agree, while the symbol count of the tables may be lower than the pre-count,
    // which is an upper bound there.
    line("precount", precount);
    line("tables", {t.nodes.size(), s.scope_count, s.symbol_count, static_cast<uint32_t>(s.references.size())});
  } else {
    // An unknown word is refused with `out` left as it was.
    return false;
  }
  return true;
}

}  // namespace kelvo::azu::semantic
