// The walk of class bodies, the class table and the private-name checks.
#include "kelvo-safe/azu/azu_semantic/class/builder.h"

#include "kelvo-safe/azu/azu_semantic/builder_state.h"
#include "kelvo-safe/azu/azu_semantic/checker/javascript.h"
#include "kelvo-safe/azu/azu_semantic/diagnostics.h"
#include "kelvo-safe/azu/azu_span/edit_distance.h"

namespace kelvo::azu::semantic {

namespace {

// Walks each class in two passes over its body: the first fills the class table with the
// statically named members, the second visits every member in order and records the private names
// used. Because an outer class finishes its first pass before any nested member is walked, the
// checks at the end of a nested class can already look up private names in all enclosing classes.
// Those checks run when a class ends, while duplicate private members are found by a separate pass
// over the finished table. The table's vectors run in parallel under one ClassId, and
// current_class names the innermost class body being walked.
constexpr uint32_t kClassConflicts =
    symbol_bits::VarBinding | symbol_bits::LexicalBinding | symbol_bits::ClassBinding;

// The name of a non-computed key known without running code.
std::optional<std::string_view> key_name(PropertyName key, bool computed, ClassTable& classes) {
  // A computed or absent key has no static name, so its member stays out of the table.
  if (computed || !key) return std::nullopt;
  switch (key.tag) {
    case expr_tag::PropertyIdentifier: return key.as<IdentifierName>()->name;
    case expr_tag::PropertyPrivate: return key.as<PrivateIdentifier>()->name;
    case expr_tag::StringLiteral: return key.as<StringLiteral>()->value;
    default: {
      std::optional<std::string> name = parser_property_key_static_name(key);
      if (!name) return std::nullopt;
      // The string is held through a unique_ptr because growing owned_names may move its elements:
      // a short std::string keeps its text inside itself, and a view of it would dangle after the
      // move.
      classes.owned_names.push_back(std::make_unique<std::string>(std::move(*name)));
      return std::string_view(*classes.owned_names.back());
    }
  }
}

struct MemberParts {
  bool computed = false;
  bool is_static = false;
  PropertyName key;
};

// Everything that is not a method is read as a FieldDefinition, auto accessors included, so
// callers must skip static blocks first.
MemberParts parts_of(ClassElement e) {
  if (e.tag == misc_tag::MethodDefinition) {
    auto* m = e.as<MethodDefinition>();
    return {m->computed, m->is_static, m->key};
  }
  auto* f = e.as<FieldDefinition>();
  return {f->computed, f->is_static, f->key};
}

}  // namespace

void SemanticBuildState::traverse_class(Class& c) {
  NodeId class_node = create_node(NodeKind::Class, c);
  current_node_bits |= node_bits::InClass;
  // A declaration binds its name before the class scope opens, so the name lands in the
  // surrounding scope. A named expression binds below, inside the class scope: in `x = class A
  // {}`, A is visible only within the class.
  if (c.kind == ClassKind::Declaration && c.id) {
    c.id->symbol_id = declare_binding(c.id->span, c.id->name, current_scope, symbol_bits::ClassBinding,
                                      kClassConflicts);
  }
  // Decorators are walked before the scope opens and so are resolved outside the class scope.
  traverse_decorators(c.decorators);
  open_scope(scope_bits::StrictCode, c.scope_id);
  if (c.kind == ClassKind::Expression && c.id) {
    c.id->symbol_id = declare_binding(c.id->span, c.id->name, current_scope, symbol_bits::ClassBinding,
                                      kClassConflicts);
  }
  if (c.id) record_binding_identifier(*c.id);
  // The superclass is walked inside the strict class scope but before current_class changes, so a
  // private name in it belongs to the enclosing class, not to this one.
  traverse_expression(c.super_class);

  // The id is the size before the pushes below. All four vectors must grow together, or later ids
  // would index the wrong class. A class without a body gets no entry, and its id must not be
  // used.
  ClassId id = classes.size();
  bool has_body = c.body && !halted();
  if (has_body) {
    create_node(NodeKind::ClassBody, *c.body);
    classes.nodes.push_back(class_node);
    classes.members.emplace_back();
    classes.uses.emplace_back();
    classes.private_index.emplace_back();
    // The link to the outer class has to be stored before current_class is overwritten; it is also
    // what restores current_class at the end.
    if (current_class) classes.enclosing[id] = *current_class;
    current_class = id;

    // First pass: the named members, so that a private name may be used
    // before the member that declares it.
    for (ClassElement e : c.body->body) {
      if (e.tag == misc_tag::ClassStaticBlock) continue;
      MemberParts parts = parts_of(e);
      uint8_t kind;
      if (e.tag == misc_tag::MethodDefinition) {
        auto* m = e.as<MethodDefinition>();
        // Constructors and methods without a body, such as overload signatures, are not entered,
        // so an overload does not count as a second declaration of its name.
        if (m->kind == MethodKind::Constructor || !m->value || !m->value->body) continue;
        // A getter or setter keeps the Method bit as well: a getter is 0x2 | 0x10 = 0x12, a setter
        // 0x2 | 0x8 = 0x0a.
        kind = m->kind == MethodKind::Get   ? member_kind::Method | member_kind::Getter
               : m->kind == MethodKind::Set ? member_kind::Method | member_kind::Setter
                                            : member_kind::Method;
      } else {
        kind = e.tag == misc_tag::AutoAccessorDefinition ? member_kind::Accessor : member_kind::Field;
      }
      std::optional<std::string_view> name = key_name(parts.key, parts.computed, classes);
      if (!name) continue;
      bool is_private = parts.key.tag == expr_tag::PropertyPrivate;
      auto& members = classes.members[id];
      // The size before the push is the index the new entry will get, so this line must come
      // before the push_back.
      if (is_private) classes.private_index[id][*name].push_back(static_cast<uint32_t>(members.size()));
      members.push_back({*name, parts.key.node->span, is_private, parts.is_static, kind});
    }

    // Second pass: every member in order.
    for (ClassElement e : c.body->body) {
      if (halted()) break;
      switch (e.tag) {
        case misc_tag::ClassStaticBlock: {
          auto& block = *e.as<ClassStaticBlock>();
          create_node(NodeKind::StaticBlock, block);
          open_scope(scope_bits::StaticBlockScope, block.scope_id);
          traverse_statements(block.body);
          close_scope();
          break;
        }
        case misc_tag::MethodDefinition: {
          auto& m = *e.as<MethodDefinition>();
          create_node(NodeKind::MethodDefinition, m);
          traverse_decorators(m.decorators);
          traverse_property_key(m.key);
          uint16_t bits = scope_bits::FunctionScope;
          if (m.kind == MethodKind::Constructor) bits |= scope_bits::ConstructorScope;
          if (m.kind == MethodKind::Get) bits |= scope_bits::GetterScope;
          if (m.kind == MethodKind::Set) bits |= scope_bits::SetterScope;
          if (m.value && !halted()) traverse_function(*m.value, bits);
          break;
        }
        default: {
          auto& f = *e.as<FieldDefinition>();
          create_node(e.tag == misc_tag::AutoAccessorDefinition ? NodeKind::AccessorProperty
                                                                : NodeKind::PropertyDefinition,
                      f);
          traverse_decorators(f.decorators);
          traverse_property_key(f.key);
          traverse_expression(f.value);
          break;
        }
      }
      // Closes the node that the switch opened for this member; each case creates exactly one.
      leave_node();
    }
    leave_node();  // the class body
  }
  close_scope();
  // These checks need the table entry and c.body, hence the has_body test. They must also run
  // before the class node is left, since they read the parent of current_node.
  if (has_body && checks_on) end_of_class_checks(c, id);
  if (checks_on) checker::verify_class(*this, c);
  leave_node();
  current_node_bits &= static_cast<uint8_t>(~node_bits::InClass);
  if (has_body) {
    const ClassId* outer = classes.enclosing_class(id);
    current_class = outer ? std::optional<ClassId>(*outer) : std::nullopt;
  }
}

void SemanticBuildState::traverse_private_identifier(PrivateIdentifier& p) {
  NodeId node = create_node(NodeKind::PrivateIdentifier, p);
  NodeKind parent = nodes.kind(nodes.parent(node));
  // Only a member access or an `#x in obj` test counts as a use. Under any other parent the name
  // is not recorded, though outside a class it is still reported.
  bool access_position = parent == NodeKind::ComputedMemberAccess || parent == NodeKind::DottedMemberAccess ||
                         parent == NodeKind::PrivateMemberAccess || parent == NodeKind::PrivateNameInTest;
  if (access_position && current_class) {
    ClassId id = *current_class;
    PrivateNameUse use;
    use.name = p.name;
    use.span = p.span;
    use.node = node;
    auto it = classes.private_index[id].find(p.name);
    if (it != classes.private_index[id].end()) {
      for (uint32_t index : it->second) {
        use.members[use.member_count++] = index;
        uint8_t kind = classes.members[id][index].kind;
        // A field or auto accessor settles the lookup, while a getter may be followed by its
        // setter. For `get #a` at index 0 and `set #a` at index 1, members becomes {0, 1}.
        // Stopping at two also keeps the writes within the array.
        if ((kind & (member_kind::Field | member_kind::Accessor)) || use.member_count == 2) break;
      }
    }
    // The use is stored even with no member found, because the name may belong to an enclosing
    // class. A member_count of 0 therefore does not mean undeclared.
    classes.uses[id].push_back(use);
  } else if (!current_class && checks_on) {
    push_diagnostic(diagnostic_private_identifier_outside_class(p.name, p.span));
  }
  leave_node();
}

void SemanticBuildState::end_of_class_checks(Class& c, ClassId id) {
  // 1. Every private name used in the class is declared by it or by an
  // enclosing class.
  std::vector<std::string_view> candidates;
  bool candidates_built = false;
  for (const PrivateNameUse& use : classes.uses[id]) {
    if (interrupted) break;
    bool found = false;
    for (const ClassId* k = &id; k; k = classes.enclosing_class(*k)) {
      // An interrupted search has proved nothing, so the test after the loop skips the report for
      // it.
      if (charge(1)) break;
      if (classes.private_index[*k].count(use.name)) {
        found = true;
        break;
      }
    }
    if (found || interrupted) continue;
    // The candidate list is built once, at the first undeclared name, and serves the remaining
    // ones; a class without such names never pays for it.
    if (!candidates_built) {
      for (const ClassId* k = &id; k; k = classes.enclosing_class(*k)) {
        for (const ClassMemberEntry& m : classes.members[*k]) {
          if (m.is_private) candidates.push_back(m.name);
        }
      }
      candidates_built = true;
    }
    if (charge(candidates.size())) break;
    push_diagnostic(diagnostic_undeclared_private_field(use.name, suggest_similar_name(use.name, candidates),
                                                        use.span));
  }

  // 2. A class declaration needs a name unless it is the default export.
  if (c.kind == ClassKind::Declaration && !c.id &&
      nodes.kind(nodes.parent(current_node)) != NodeKind::ExportDefaultDeclaration) {
    // The label covers the first five characters of the class, the length of `class`, as there is
    // no name to point at.
    push_diagnostic(diagnostic_class_name_required({c.span.start, c.span.start + 5}));
  }

  // 3. At most one constructor with a body.
  const MethodDefinition* first = nullptr;
  for (ClassElement e : c.body->body) {
    if (e.tag != misc_tag::MethodDefinition) continue;
    auto* m = e.as<MethodDefinition>();
    // Overload signatures have no body and are not counted.
    if (m->kind != MethodKind::Constructor || !m->value || !m->value->body) continue;
    if (!first) {
      first = m;
      continue;
    }
    auto label_span = [](const MethodDefinition* md) {
      uint8_t t = md->key.tag;
      bool named = t == expr_tag::PropertyIdentifier || t == expr_tag::IdentifierReference ||
                   t == expr_tag::StringLiteral;
      return named ? md->key.node->span : md->span;
    };
    push_diagnostic(diagnostic_multiple_constructors(label_span(first), label_span(m)));
    // One report per class is enough: with three constructors, only the first and second are
    // labelled.
    break;
  }

  // 4. A class name after a function of the same name.
  if (c.id && c.id->symbol_id.has()) {
    // kClassConflicts does not include FunctionBinding, so a function declared earlier under this
    // name is looked for here, in the entry before the last.
    const std::vector<Redeclaration>* list = scoping.symbol_redeclarations(c.id->symbol_id);
    if (list && list->size() >= 2) {
      const Redeclaration& earlier = (*list)[list->size() - 2];
      if (earlier.bits & symbol_bits::FunctionBinding) report_redeclaration(c.id->name, earlier.span, c.id->span);
    }
  }
}

// Compares each private member with the latest earlier one of the same name in the same class. The
// map is fresh per class, so a nested class may reuse an outer name.
void SemanticBuildState::duplicate_private_members() {
  for (ClassId id = 0; id < classes.size(); ++id) {
    NameMap<uint32_t> latest;
    const auto& members = classes.members[id];
    for (uint32_t i = 0; i < members.size(); ++i) {
      const ClassMemberEntry& m = members[i];
      if (!m.is_private) continue;
      auto [it, fresh] = latest.try_emplace(m.name, i);
      if (fresh) continue;
      const ClassMemberEntry& p = members[it->second];
      it->second = i;
      constexpr uint8_t kAccessorPair = member_kind::Getter | member_kind::Setter;
      // One getter and one setter may share a name if both are static or both are not. `get #a`
      // with `set #a` passes, while `static get #a` with `set #a` is reported.
      bool pair = p.kind != m.kind && (p.kind & kAccessorPair) && (m.kind & kAccessorPair) &&
                  p.is_static == m.is_static;
      if (pair) continue;
      // The name is cut from the source at the key, since the entry's own name lacks the '#'.
      std::string_view name = source.substr(p.key_span.start, p.key_span.size());
      report_redeclaration(name, p.key_span, m.key_span);
    }
  }
}

}  // namespace kelvo::azu::semantic
