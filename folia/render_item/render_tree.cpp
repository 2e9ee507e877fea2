#include "folia/render_item/render_tree.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "cstd/cstd.h"
#include "folia/render_item/anonymous.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

constexpr std::int32_t kCounterMax = std::numeric_limits<std::int32_t>::max();

bool inline_level(Display d) {
  return d == Display::kInline || d == Display::kInlineBlock || d == Display::kInlineTable ||
         d == Display::kInlineText || d == Display::kInlineFlex || d == Display::kInlineGrid;
}

bool block_level(Display d) {
  return d == Display::kBlock || d == Display::kListItem || d == Display::kTable || d == Display::kFlex ||
         d == Display::kGrid;
}

// An absolutely positioned or fixed box: out of the flow, it splits no
// inline box and makes no line end.
bool out_of_flow_box(const Document& doc, ElementId e) {
  const Position p = document_element(doc, e).computed.read().position;
  return p == Position::kAbsolute || p == Position::kFixed;
}

bool is_table_display(Display d) {
  return d == Display::kInlineTable || (d >= Display::kTable && d <= Display::kTableRowGroup);
}

RenderItemKind kind_for(Display d) {
  switch (d) {
    case Display::kBlock:
    case Display::kInlineBlock:
    case Display::kListItem:
    case Display::kTableCaption:
    case Display::kTableCell: return RenderItemKind::kBlock;
    case Display::kInline: return RenderItemKind::kInline;
    case Display::kInlineTable:
    case Display::kTable: return RenderItemKind::kTable;
    case Display::kTableColumn:
    case Display::kTableColumnGroup:
    case Display::kTableFooterGroup:
    case Display::kTableHeaderGroup:
    case Display::kTableRowGroup: return RenderItemKind::kTablePart;
    case Display::kTableRow: return RenderItemKind::kTableRow;
    case Display::kInlineText: return RenderItemKind::kText;
    case Display::kFlex:
    case Display::kInlineFlex: return RenderItemKind::kFlex;
    case Display::kGrid:
    case Display::kInlineGrid: return RenderItemKind::kGrid;
    default: return RenderItemKind::kNone;
  }
}

// Element ids read from live items are always in the arena.
const ComputedStyle& style_of(const Document& doc, ElementId element) { return doc.elements[element].computed.read(); }
Display display_of(const Document& doc, ElementId element) { return style_of(doc, element).display; }

// A run of white space that layout collapses away.
bool collapsible_space(const Document& doc, ElementId element) {
  if (document_element(doc, element).kind != ElementKind::kSpace) return false;
  return white_space_collapses(style_of(doc, element).white_space);
}

// Where the last list item of one parent was numbered, so that the next
// one of the same parent continues from there instead of walking the
// parent's children from the first again.
struct ListMemo {
  std::optional<ElementId> parent;
  std::size_t position = 0;
  std::int32_t counter = 0;
};

class Builder {
 public:
  Builder(Document& doc, DocumentContainerHandle& handle) : doc_(doc), handle_(handle) {}

  RenderItemRef init(RenderItemRef item);
  void number(ElementId element);

 private:
  RenderItem* get(RenderItemRef r) { return doc_.render_items.get(r); }
  std::vector<RenderItemRef> children(RenderItemRef r) {
    const RenderItem* i = get(r);
    return i ? i->children.vector() : std::vector<RenderItemRef>{};
  }
  void set_parent(RenderItemRef child, RenderItemRef parent) {
    if (RenderItem* c = get(child)) c->parent = parent;
  }
  // Repairs every child in place.
  void init_children(RenderItemRef item) {
    for (std::size_t i = 0;; ++i) {
      const RenderItem* it = get(item);
      if (!it || i >= it->children.size()) break;
      const RenderItemRef child = it->children[i];
      if (!get(child)) continue;
      const RenderItemRef fresh = init(child);
      if (fresh != child) render_item_set_child(doc_, item, i, fresh);
    }
  }
  RenderItemRef init_block(RenderItemRef item);
  RenderItemRef init_flex_or_grid(RenderItemRef item);
  void flush_text_run(RenderItemRef container, ElementId element, std::vector<RenderItemRef>& run,
                      std::vector<RenderItemRef>& out);
  RenderItemRef wrap_item(RenderItemRef container, RenderItemRef child, ElementId child_element);

  Document& doc_;
  DocumentContainerHandle& handle_;
  ListMemo memo_;
  std::vector<RenderItemRef> scratch_kept_, scratch_run_, scratch_dropped_;
};

RenderItemRef Builder::init(RenderItemRef item) {
  const RenderItem* it = get(item);
  if (!it) return item;
  // Building writes children lists and parent links in place.
  ++doc_.render_items.tree_changes;
  switch (it->kind) {
    case RenderItemKind::kBlock:
    case RenderItemKind::kBlockContext:
    case RenderItemKind::kInlineContext: return init_block(item);
    case RenderItemKind::kFlex:
    case RenderItemKind::kGrid: return init_flex_or_grid(item);
    case RenderItemKind::kTable:
      return build_table_grid(doc_, handle_.container, item, [this](RenderItemRef child) { return init(child); });
    case RenderItemKind::kInline:
    case RenderItemKind::kText:
    case RenderItemKind::kReplaced:
    case RenderItemKind::kTablePart:
    case RenderItemKind::kTableRow:
      render_item_register(doc_, it->element, item);
      init_children(item);
      return item;
    case RenderItemKind::kNone: break;
  }
  return item;
}

RenderItemRef Builder::init_block(RenderItemRef item) {
  const ElementId element = get(item)->element;
  const ComputedStyle& s = style_of(doc_, element);
  if (s.display == Display::kListItem && s.list_style_type > ListStyleType::kDisclosureClosed) number(element);

  // Inline children holding a block are split around it. Only a split
  // makes items, which may move them: the item is looked up again after one.
  const RenderItem* it = get(item);
  for (std::size_t i = 0;;) {
    if (i >= it->children.size()) break;
    const RenderItemRef child = it->children[i];
    const RenderItem* c = get(child);
    if (!c || display_of(doc_, c->element) != Display::kInline || c->children.empty()) {
      ++i;
      continue;
    }
    const std::optional<BlockSplit> split = split_inline_around_block(doc_, handle_, child);
    it = get(item);
    if (!split) {
      ++i;
      continue;
    }
    RenderItem* owner = get(item);
    owner->children[i] = split->before;
    owner->children.insert(owner->children.begin() + static_cast<std::ptrdiff_t>(i) + 1, {split->block, split->after});
    for (RenderItemRef part : {split->before, split->block, split->after}) {
      RenderItem* p = get(part);
      ++p->refcount;
      p->parent = item;
    }
    render_item_release(doc_, child);
    it = get(item);
  }

  // Floats and absolutely positioned boxes sit in the inline content they
  // occur in; alone they keep the container a block container.
  bool saw_inline = false, saw_block = false, saw_out_of_flow = false;
  for (RenderItemRef child : get(item)->children) {
    const RenderItem* c = get(child);
    if (!c || style_of(doc_, c->element).float_ != Float::kNone) continue;
    if (out_of_flow_box(doc_, c->element)) {
      saw_out_of_flow = true;
      continue;
    }
    const Display d = display_of(doc_, c->element);
    saw_inline = saw_inline || inline_level(d);
    saw_block = saw_block || block_level(d);
    if (saw_inline && saw_block) break;
  }
  if (saw_out_of_flow && !saw_inline) saw_block = true;

  // The item becomes a fresh container in its own slot. Its children list
  // is taken out first with the references it holds.
  RenderItem* self = get(item);
  if (self->parent && !get(*self->parent)) self->parent.reset();
  std::vector<RenderItemRef> old = std::move(self->children);
  self->children.clear();
  const RenderItemRef fresh = item;
  render_item_change_kind(doc_, fresh, saw_block ? RenderItemKind::kBlockContext : RenderItemKind::kInlineContext);

  if (saw_block) {
    // Inline runs go into anonymous blocks, which take references of their
    // own; the entries of `old` that stay keep theirs. Floats join the run
    // they sit in, so that they are placed on the line where they occur; a
    // run without content keeps its floats as children of their own.
    // The lists are the builder's scratch, kept across calls: nothing in
    // this loop builds items of another container. Each kept entry stands
    // for at least one entry of `old`, so `old` holds the result without
    // growing.
    std::vector<RenderItemRef>& kept = scratch_kept_;
    std::vector<RenderItemRef>& run = scratch_run_;
    std::vector<RenderItemRef>& dropped = scratch_dropped_;
    kept.clear();
    run.clear();
    dropped.clear();
    bool content = false;
    const auto end_run = [&] {
      if (content) {
        const RenderItemRef block = wrap_run_in_anonymous_block(doc_, handle_, element, run, fresh);
        ++get(block)->refcount;
        kept.push_back(block);
        dropped.insert(dropped.end(), run.begin(), run.end());
      } else {
        for (RenderItemRef r : run) {
          if (style_of(doc_, get(r)->element).float_ != Float::kNone || out_of_flow_box(doc_, get(r)->element)) {
            set_parent(r, fresh);
            kept.push_back(r);
          } else {
            dropped.push_back(r);
          }
        }
      }
      run.clear();
      content = false;
    };
    for (RenderItemRef child : old) {
      const RenderItem* c = get(child);
      if (!c) continue;
      const bool floated = style_of(doc_, c->element).float_ != Float::kNone || out_of_flow_box(doc_, c->element);
      if (floated || inline_level(display_of(doc_, c->element))) {
        run.push_back(child);
        if (floated) continue;
        content = content || !collapsible_space(doc_, c->element);
        continue;
      }
      end_run();
      set_parent(child, fresh);
      kept.push_back(child);
    }
    end_run();
    old.assign(kept.begin(), kept.end());
    kept.clear();
    get(fresh)->children = std::move(old);
    // Releasing may free items, never build them: the scratch stays put.
    for (RenderItemRef r : dropped) render_item_release(doc_, r);
    dropped.clear();
  } else {
    std::erase_if(old, [&](RenderItemRef child) {
      RenderItem* c = get(child);
      if (c) c->parent = fresh;
      return c == nullptr;
    });
    get(fresh)->children = std::move(old);
  }
  render_item_register(doc_, element, fresh);
  init_children(fresh);
  return fresh;
}

RenderItemRef Builder::init_flex_or_grid(RenderItemRef item) {
  const ElementId element = get(item)->element;
  render_item_register(doc_, element, item);
  const std::vector<RenderItemRef> kids = children(item);
  std::vector<RenderItemRef> run, out;
  out.reserve(kids.size());  // each child gives at most one entry
  for (RenderItemRef child : kids) {
    const RenderItem* c = get(child);
    if (!c) continue;
    const ElementId ce = c->element;
    const Display d = display_of(doc_, ce);
    if (d == Display::kInlineText) {
      if (!run.empty() || !collapsible_space(doc_, ce)) run.push_back(child);
      continue;
    }
    flush_text_run(item, element, run, out);
    if (block_level(d)) {
      set_parent(child, item);
      out.push_back(init(child));
    } else {
      out.push_back(wrap_item(item, child, ce));
    }
  }
  flush_text_run(item, element, run, out);
  render_item_replace_children(doc_, item, std::move(out));
  return item;
}

void Builder::flush_text_run(RenderItemRef container, ElementId element, std::vector<RenderItemRef>& run,
                             std::vector<RenderItemRef>& out) {
  if (run.empty()) return;
  const auto is_space = [&](RenderItemRef r) {
    const RenderItem* i = get(r);
    return i && document_element(doc_, i->element).kind == ElementKind::kSpace;
  };
  std::size_t end = run.size();
  while (end > 0 && is_space(run[end - 1])) --end;
  if (end > 0) run.resize(end);  // a run of white space alone is kept whole
  const RenderItemRef block = wrap_run_in_anonymous_block(doc_, handle_, element, run, container);
  const RenderItemRef result = init(block);
  out.push_back(result);
  if (result != block) render_item_discard(doc_, block);
  run.clear();
}

RenderItemRef Builder::wrap_item(RenderItemRef container, RenderItemRef child, ElementId child_element) {
  const ElementId anon = create_anonymous_element(doc_, handle_, child_element, kAnonymousBlockStyle);
  const RenderItemRef block = render_item_new(doc_, handle_.container, RenderItemKind::kBlock, anon);
  render_item_append_child(doc_.render_items, block, init(child));
  get(block)->parent = container;
  const RenderItemRef result = init(block);
  if (result != block) render_item_discard(doc_, block);
  return result;
}

void Builder::number(ElementId element) {
  const Element& e = document_element(doc_, element);
  if (!e.parent) return;
  const ElementId parent = *e.parent;
  const Element& p = document_element(doc_, parent);
  const ChildList& siblings = p.children;
  const auto step = [](std::int32_t c) { return c == kCounterMax ? c : c + 1; };

  // An li's value attribute, when it reads as an integer, is its ordinal,
  // and the items after it count on from there.
  const auto ordinal = [&](ElementId item, std::int32_t next) {
    const Element& i = document_element(doc_, item);
    if (!i.is_tag() || i.tag_name != names::kLi) return next;
    const auto value = element_attribute_value(doc_, item, "value");
    if (!value) return next;
    const cstd::IntRead read = cstd::cstd_atoi(value->data(), value->size());
    return read.used > 0 ? read.value : next;
  };
  std::size_t from = 0;
  std::int32_t counter = 1;  // the ordinal of the next list item without a value
  if (memo_.parent == parent && memo_.position < siblings.size()) {
    from = memo_.position + 1;
    counter = step(memo_.counter);  // the item numbered last is a list item
  } else if (p.is_tag()) {
    if (auto start = element_attribute_value(doc_, parent, "start")) {
      counter = cstd::cstd_atoi(start->data(), start->size()).value;
    }
  }
  std::size_t at = from;
  for (; at < siblings.size() && siblings[at] != element; ++at) {
    if (display_of(doc_, siblings[at]) == Display::kListItem) counter = step(ordinal(siblings[at], counter));
  }
  if (at == siblings.size()) {
    if (from == 0) return;  // not among its parent's children
    memo_.parent.reset();
    number(element);
    return;
  }
  counter = ordinal(element, counter);
  memo_ = {parent, at, counter};
  element_set_attribute(doc_, handle_.names, element, "list_index", std::to_string(counter));
}

}  // namespace

Display element_display(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read().display;
}

namespace {

struct TagIds {
  std::optional<StringId> details, summary;
};

std::optional<RenderItemRef> create_items(Document& doc, DocumentContainerHandle& handle, const TagIds& tags,
                                          ElementId element, std::optional<RenderItemRef> parent) {
  ++doc.render_items.tree_changes;
  const Element& e = document_element(doc, element);
  if (e.kind == ElementKind::kImage || e.kind == ElementKind::kSvg) {
    const RenderItemRef item = render_item_new(doc, handle.container, RenderItemKind::kReplaced, element);
    doc.render_items.get(item)->parent = parent;
    return item;
  }
  const Display d = e.computed.read().display;
  const RenderItemKind kind = kind_for(d);
  if (e.kind == ElementKind::kComment || kind == RenderItemKind::kNone) return std::nullopt;
  const RenderItemRef item = render_item_new(doc, handle.container, kind, element);
  RenderItem* it = doc.render_items.get(item);
  it->parent = parent;
  if (is_table_display(d)) {
    ++it->refcount;
    doc.table_fixup_items.push_back(item);
  }

  it->children.reserve(e.children.size());

  // A closed details element shows only its first summary. Elements keep
  // their place in the arena, so `e` stays valid while items are made.
  const bool summary_only = e.is_tag() && tags.details && e.tag_name == *tags.details &&
                            !element_attribute_value(doc, element, "open");
  for (ElementId child : e.children) {
    if (summary_only) {
      const Element& c = document_element(doc, child);
      if (!c.is_tag() || !tags.summary || c.tag_name != *tags.summary) continue;
    }
    if (std::optional<RenderItemRef> sub = create_items(doc, handle, tags, child, item)) {
      render_item_append_child(doc.render_items, item, *sub);
    }
    if (summary_only) break;
  }
  return item;
}

// Rewrites the free list so that slots are taken in ascending order: a
// tree built depth first then lies in the arena in the order it is walked.
// The free slots are exactly the slots that are not live.
void reorder_free_slots(RenderArena& arena) {
  arena.free_slots.clear();
  for (std::size_t i = arena.slots.size(); i-- > 0;) {
    if (!arena.slots[i].live) arena.free_slots.push_back(static_cast<std::uint32_t>(i));
  }
}

}  // namespace

std::optional<RenderItemRef> create_render_items(Document& doc, DocumentContainerHandle& handle, ElementId element,
                                                 std::optional<RenderItemRef> parent) {
  const TagIds tags{handle.names.find("details"), handle.names.find("summary")};
  return create_items(doc, handle, tags, element, parent);
}

RenderItemRef render_item_init(Document& doc, DocumentContainerHandle& handle, RenderItemRef item) {
  return Builder(doc, handle).init(item);
}

void number_list_item(Document& doc, DocumentContainerHandle& handle, ElementId element) {
  Builder(doc, handle).number(element);
}

std::optional<BlockSplit> split_inline_around_block(Document& doc, DocumentContainerHandle& handle,
                                                    RenderItemRef item) {
  RenderArena& arena = doc.render_items;
  const RenderItem* it = arena.get(item);
  if (!it) return std::nullopt;
  ++arena.tree_changes;
  const RenderItemKind kind = it->kind;
  const ElementId element = it->element;
  // Nothing is made until the block is found, and making items leaves every
  // children list as it was: the list is read in place up to there.
  for (std::size_t i = 0; i < arena.get(item)->children.size(); ++i) {
    const RenderItemRef kid = arena.get(item)->children[i];
    const RenderItem* c = arena.get(kid);
    if (!c) continue;
    RenderItemRef block = kid;
    std::optional<BlockSplit> inner;
    if (out_of_flow_box(doc, c->element)) continue;
    if (!block_level(display_of(doc, c->element)) || style_of(doc, c->element).float_ != Float::kNone) {
      if (c->children.empty()) continue;
      inner = split_inline_around_block(doc, handle, kid);
      if (!inner) continue;
      block = inner->block;
    }
    const std::vector<RenderItemRef> kids = arena.get(item)->children;
    const std::uint8_t cut = arena.get(item)->cut_edges;
    const RenderItemRef before = render_item_new(doc, handle.container, kind, element);
    const RenderItemRef after = render_item_new(doc, handle.container, kind, element);
    // The part before the block ends at it, the part after starts there.
    arena.get(before)->cut_edges = static_cast<std::uint8_t>(cut | 2);
    arena.get(after)->cut_edges = static_cast<std::uint8_t>(cut | 1);
    for (std::size_t k = 0; k < i; ++k) render_item_append_child(arena, before, kids[k]);
    if (inner) {
      render_item_append_child(arena, before, inner->before);
      render_item_append_child(arena, after, inner->after);
    }
    for (std::size_t k = i + 1; k < kids.size(); ++k) render_item_append_child(arena, after, kids[k]);
    return BlockSplit{before, block, after};
  }
  return std::nullopt;
}

RenderItemRef wrap_run_in_anonymous_block(Document& doc, DocumentContainerHandle& handle, ElementId element,
                                          const std::vector<RenderItemRef>& run, RenderItemRef parent) {
  ++doc.render_items.tree_changes;
  const ElementId anon = create_anonymous_element(doc, handle, element, kAnonymousBlockStyle);
  const RenderItemRef block = render_item_new(doc, handle.container, RenderItemKind::kBlock, anon);
  doc.render_items.get(block)->children.reserve(run.size());
  for (RenderItemRef r : run) render_item_append_child(doc.render_items, block, r);
  doc.render_items.get(block)->parent = parent;
  return block;
}

void advance_layout_serial(Document& doc) {
  doc.layout_serial = doc.layout_serial == 0 || doc.layout_serial >= 0xFFFFFFFFu ? 1 : doc.layout_serial + 1;
}

void refresh_viewport_generation(Document& doc, const std::array<float, 4>& viewport) {
  LayoutCounters& counters = doc.render_items.layout;
  bool changed = counters.viewport_generation == 0;
  for (std::size_t i = 0; i < 4; ++i) changed = changed || !(std::fabs(viewport[i] - counters.viewport[i]) < 0.0001f);
  if (!changed) return;
  if (counters.viewport_generation == std::numeric_limits<std::uint64_t>::max()) {
    kelvo::fatal("viewport generation overflow");
  }
  ++counters.viewport_generation;
  counters.viewport = viewport;
}

void release_render_tree(Document& doc) {
  ++doc.render_items.tree_changes;
  std::vector<RenderItemRef> fixups = std::exchange(doc.table_fixup_items, {});
  for (RenderItemRef r : fixups) render_item_release(doc, r);
  if (std::optional<RenderItemRef> root = std::exchange(doc.root_item, std::nullopt)) render_item_release(doc, *root);
}

namespace {

// Marks the arena as in a build for the anonymous elements' declarations
// and the items' edges, and drops them when the build ends.
struct BuildScope {
  explicit BuildScope(RenderArena& arena) : arena_(arena) { arena_.in_build = 1; }
  ~BuildScope() {
    arena_.in_build = 0;
    arena_.anonymous_declarations.clear();
    arena_.edge_memo.entries = {};
    arena_.edge_memo.next = 0;
  }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  RenderArena& arena_;
};

}  // namespace

void build_render_tree(Document& doc, DocumentContainerHandle& handle) {
  if (!doc.root) return;
  const BuildScope scope(doc.render_items);
  ++doc.render_items.tree_changes;
  // The fix-up list holds the previous build's table items; nothing reads
  // them once the tree is rebuilt.
  // The previous tree goes first, so that the new one reuses its slots.
  release_render_tree(doc);
  reorder_free_slots(doc.render_items);
  // Most elements make one item, and anonymous boxes add some: room for them
  // up front, so that the first build does not move the arena's items as it
  // grows.
  if (doc.render_items.slots.empty()) doc.render_items.slots.reserve(doc.elements.size() + doc.elements.size() / 4);

  std::optional<RenderItemRef> root = create_render_items(doc, handle, *doc.root, std::nullopt);
  if (root) ++doc.render_items.get(*root)->refcount;
  doc.root_item = root;

  if (doc.render_tree_builds == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("render tree builds overflow");
  ++doc.render_tree_builds;
  doc.table_cells_used = 0;
  advance_layout_serial(doc);

  // Missing table parts; boxes added during the walk are repaired in turn.
  for (std::size_t i = 0; i < doc.table_fixup_items.size(); ++i) {
    const RenderItemRef entry = doc.table_fixup_items[i];
    const RenderItem* it = doc.render_items.get(entry);
    if (!it) continue;
    switch (display_of(doc, it->element)) {
      case Display::kInlineTable:
      case Display::kTable:
        wrap_children_in_table_box(doc, handle, entry, Display::kTableRowGroup, "table-row-group");
        break;
      case Display::kTableCell: ensure_table_parent(doc, handle, entry, Display::kTableRow, "table-row"); break;
      case Display::kTableFooterGroup:
      case Display::kTableHeaderGroup:
      case Display::kTableRowGroup: {
        const RenderItem* parent = it->parent ? doc.render_items.get(*it->parent) : nullptr;
        if (parent && display_of(doc, parent->element) != Display::kInlineTable) {
          ensure_table_parent(doc, handle, entry, Display::kTable, "table");
        }
        wrap_children_in_table_box(doc, handle, entry, Display::kTableRow, "table-row");
        break;
      }
      case Display::kTableCaption:
      case Display::kTableColumnGroup:
      case Display::kTableColumn: {
        // Outside a table (or, for a column, a column group) they get an anonymous table.
        const RenderItem* parent = it->parent ? doc.render_items.get(*it->parent) : nullptr;
        const Display have = parent ? display_of(doc, parent->element) : Display::kTable;
        const bool column_in_group =
            display_of(doc, it->element) == Display::kTableColumn && have == Display::kTableColumnGroup;
        if (have != Display::kInlineTable && !column_in_group) {
          ensure_table_parent(doc, handle, entry, Display::kTable, "table");
        }
        break;
      }
      case Display::kTableRow:
        ensure_table_parent(doc, handle, entry, Display::kTableRowGroup, "table-row-group");
        wrap_children_in_table_box(doc, handle, entry, Display::kTableCell, "table-cell");
        break;
      default: break;
    }
  }

  if (doc.root_item) {
    Builder builder(doc, handle);
    const RenderItemRef fresh = builder.init(*doc.root_item);
    ++doc.render_items.get(fresh)->refcount;
    const RenderItemRef previous = *std::exchange(doc.root_item, fresh);
    render_item_release(doc, previous);
  }
}

}  // namespace folia
