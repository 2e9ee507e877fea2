/*
 * Drives one live document through a line-based script and checks that updating it in place gives
 * the same result as building it anew. The page is styled, given a render tree and laid out once;
 * `hole` lines then queue texts that a `patch` line applies, while `markup` and `pseudo` lines
 * change the document directly. `sections` turns a document into text lines for tree, styles,
 * render items, boxes, template, totals and paint, and `compare` builds a second document from the
 * live one's current markup and matches the two line lists by position. Elements are named by
 * their path from the root, because ids belong to one document.
 */
#include "folia/testing/patch_script.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <sstream>
#include <tuple>

#include "folia/element/tree_ops.h"
#include "folia/patch/markup_update.h"
#include "folia/patch/patch.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/layout_lines.h"
#include "folia/testing/page_tool.h"
#include "folia/testing/paint_driver.h"
#include "folia/testing/paint_recorder.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/style_lines.h"

namespace folia::testing {

namespace {

// Returns a pointer into `o`, so it is valid as long as `o` is. An unknown name gives null;
// `build` dereferences the result unchecked and relies on `run_patch_script` having tested the
// option names first.
std::uint8_t* option_field(PatchOptions& o, const std::string& name) {
  static const std::map<std::string, std::uint8_t PatchOptions::*> kFields = {
      {"template_updates", &PatchOptions::template_updates},
      {"diff_updates", &PatchOptions::diff_updates},
      {"class_only_restyle", &PatchOptions::class_only_restyle},
      {"rule_match_cache", &PatchOptions::rule_match_cache},
      {"class_patches", &PatchOptions::class_patches},
      {"class_style_cache", &PatchOptions::class_style_cache},
      {"style_compositor_changes", &PatchOptions::style_compositor_changes},
      {"style_same_declarations", &PatchOptions::style_same_declarations},
      {"text_child_repaint", &PatchOptions::text_child_repaint},
      {"text_refresh_on_words", &PatchOptions::text_refresh_on_words},
      {"text_hole_word_patch", &PatchOptions::text_hole_word_patch},
      {"shallow_restyle", &PatchOptions::shallow_restyle},
      {"same_size_keeps_layout", &PatchOptions::same_size_keeps_layout},
      {"text_refresh_lists", &PatchOptions::text_refresh_lists},
      {"word_patch_keeps_layout", &PatchOptions::word_patch_keeps_layout}};
  const auto it = kFields.find(name);
  return it == kFields.end() ? nullptr : &(o.*(it->second));
}

// Keeps any text on one printable ASCII line in a form `unquote` reads back. It works on bytes,
// not characters: the two UTF-8 bytes of é come out as \xc3\xa9.
std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed. Without the cast a byte such as 0xc3 would be negative, fail the
    // 0x7f test and print with extra leading f digits.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A quoted text at `pos` with its escapes; false when malformed.
bool unquote(const std::string& line, std::size_t& pos, std::string& out) {
  // On success `pos` ends just past the closing quote, which is where the `hole` command looks for
  // its repeat count. On failure `pos` and `out` may already have moved, so callers give up on the
  // line.
  if (pos >= line.size() || line[pos] != '"') return false;
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= line.size()) return false;
    const char e = line[pos];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 't') {
      // Needs two more characters after the x and takes exactly two, so \x41B reads as A followed
      // by B. In \x4g strtol stops after one digit, `end` falls short and the text is refused.
      out += '\t';
    } else if (e == 'x' && pos + 2 < line.size()) {
      const std::string hex = line.substr(pos + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (end != hex.c_str() + 2) return false;
      out += static_cast<char>(v);
      pos += 2;
    } else {
      return false;
    }
  }
  // The line ended before a closing quote.
  return false;
}

// The tests run in order and the first match wins, so a flagged hole that also has a recorded name
// is still reported by its flag. Style is what remains when nothing else matches.
const char* hole_kind(const TemplateHole& h) {
  if (h.is_class) return "class";
  if (h.is_text) return "text";
  if (h.is_src) return "src";
  if (!h.recorded_name.empty()) return "attribute";
  return "style";
}

// A styled page whose container also records the drawing calls of a paint.
struct Built {
  StyledPageIn<PaintRecordingContainer> page;
  // Lives beside its page, so the fresh build in a comparison styles with a cache object of its
  // own and not with the live document's.
  DeclarationCache cache;
};

// Element keys: the root "html:0", then per child "/TAG:I" (or text, space,
// comment, before, after), I its position among all the parent's children.
std::vector<std::pair<ElementId, std::string>> keys_in_order(const Document& doc, const StringIdTable& names) {
  // Walks with an explicit stack instead of recursion, so deep documents don't use up the call
  // stack. The result is in document order, parents before children; a text directly under the
  // second child of the root might be "html:0/body:1/text:0". Without a root the list is empty.
  std::vector<std::pair<ElementId, std::string>> keys;
  if (!doc.root) return keys;
  std::vector<std::pair<ElementId, std::string>> work{{*doc.root, "html:0"}};
  while (!work.empty()) {
    // Copies the entry, since a reference into `work` would dangle after the pop.
    auto [id, key] = work.back();
    work.pop_back();
    keys.emplace_back(id, key);
    const ChildList& children = document_element(doc, id).children;
    // Pushed last to first, so that the first child is popped next.
    for (std::size_t i = children.size(); i-- > 0;) {
      const Element& c = document_element(doc, children[i]);
      std::string tag;
      switch (c.kind) {
        case ElementKind::kText: tag = "text"; break;
        case ElementKind::kSpace: tag = "space"; break;
        case ElementKind::kComment: tag = "comment"; break;
        case ElementKind::kBefore: tag = "before"; break;
        case ElementKind::kAfter: tag = "after"; break;
        default: tag = element_tag_name(doc, names, children[i]);
      }
      work.emplace_back(children[i], key + "/" + tag + ":" + std::to_string(i));
    }
  }
  return keys;
}

// The same keys for lookup by id. A map iterates in id order, so code that needs document order
// calls `keys_in_order` instead. The result is a snapshot and must be taken again after the tree
// changes.
std::map<ElementId, std::string> keys_of(const Document& doc, const StringIdTable& names) {
  const std::vector<std::pair<ElementId, std::string>> ordered = keys_in_order(doc, names);
  return std::map<ElementId, std::string>(ordered.begin(), ordered.end());
}

// An id can be held by a list or a render item without being reachable through the root's
// children; it then prints as "#unreached" rather than failing.
std::string key_or(const std::map<ElementId, std::string>& keys, ElementId id) {
  const auto it = keys.find(id);
  return it == keys.end() ? "#unreached" : it->second;
}

// Keys parted by single spaces in the order of `ids`; an empty list gives "[]".
std::string key_list(const std::map<ElementId, std::string>& keys, const std::vector<ElementId>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? " " : "") + key_or(keys, ids[i]);
  return out + "]";
}

// A value that matches no case leaves the switch and prints as "?".
const char* item_kind(RenderItemKind kind) {
  switch (kind) {
    case RenderItemKind::kNone: return "none";
    case RenderItemKind::kBlock: return "block";
    case RenderItemKind::kBlockContext: return "block-context";
    case RenderItemKind::kInlineContext: return "inline-context";
    case RenderItemKind::kInline: return "inline";
    case RenderItemKind::kText: return "text";
    case RenderItemKind::kReplaced: return "replaced";
    case RenderItemKind::kTable: return "table";
    case RenderItemKind::kTablePart: return "table-part";
    case RenderItemKind::kTableRow: return "table-row";
    case RenderItemKind::kFlex: return "flex";
    case RenderItemKind::kGrid: return "grid";
  }
  return "?";
}

// The render tree depth first: depth, kind and the element's key; an
// anonymous item is keyed by its nearest named ancestor item.
void render_lines(const Document& doc, const std::map<ElementId, std::string>& keys, std::vector<std::string>& out) {
  if (!doc.root_item) return;
  // The third part is the key of the nearest named ancestor item. It starts as "#none", so an
  // anonymous root item prints as "#none/anon".
  std::vector<std::tuple<RenderItemRef, std::size_t, std::string>> work{{*doc.root_item, 0, "#none"}};
  while (!work.empty()) {
    auto [ref, depth, outer] = work.back();
    work.pop_back();
    // A reference that no longer resolves gets a "stale" line at its depth, which makes it show up
    // as a difference. Its children can't be walked, but its siblings still are.
    const RenderItem* item = doc.render_items.get(ref);
    if (!item) {
      out.push_back("render " + std::to_string(depth) + " stale");
      continue;
    }
    // The range test comes first because the element index is used directly on `doc.elements`.
    const bool anonymous = item->element < doc.elements.size() && doc.elements[item->element].is_anonymous;
    const std::string key = anonymous ? outer + "/anon" : key_or(keys, item->element);
    out.push_back("render " + std::to_string(depth) + " " + item_kind(item->kind) + " " + key);
    // An anonymous item hands on its ancestor's key unchanged, so the suffix doesn't pile up: two
    // nested anonymous items under html:0/body:1 both print html:0/body:1/anon and differ in
    // depth.
    const std::string inner = anonymous ? outer : key;
    for (std::size_t i = item->children.size(); i-- > 0;) work.emplace_back(item->children[i], depth + 1, inner);
  }
}

// One full paint of the root through the recording container, its lines
// keyed by element.
void paint_lines(Document& doc, DocumentContainerHandle& ctx, PaintRecordingContainer& container,
                 const std::map<ElementId, std::string>& keys, std::vector<std::string>& out) {
  // Holds `keys` by reference although the container outlives this call, so the function must be
  // cleared again before returning.
  container.element_key = [&keys](std::uint32_t id) {
    const auto it = keys.find(id);
    return it == keys.end() ? std::string() : it->second;
  };
  container.reset();
  advance_paint_stamp(doc);
  paint_document(doc, ctx, nullptr, RenderRect{0, 0, container.viewport_width, container.viewport_height});
  // Has to run before `unbalanced` is read, as it adds whatever is still open. Its result can be
  // ignored because those entries are printed below.
  container.finish();
  for (const std::string& l : container.lines) out.push_back("paint " + l);
  for (const std::string& u : container.unbalanced) out.push_back("paint unbalanced " + u);
  container.element_key = nullptr;
  container.reset();
}

// The sections that a patched document and a fresh build must share.
std::vector<std::string> sections(Document& doc, DocumentContainerHandle& ctx, StringIdTable& names,
                                  PaintRecordingContainer& container) {
  // The order of the sections is part of the comparison, which pairs lines by index. Both
  // documents must pass through this one function.
  std::vector<std::string> out;
  const std::map<ElementId, std::string> keys = keys_of(doc, names);
  for (const auto& [id, key] : keys_in_order(doc, names)) {
    const Element& e = doc.elements[id];
    std::string line = "tree " + key + " k" + std::to_string(static_cast<int>(e.kind));
    for (const auto& [k, v] : e.attributes) line += " " + k + "=" + escaped(v);
    for (const StringId c : e.class_ids) line += " ." + *names.name(c);
    for (const StringId p : e.pseudo_classes) line += " :" + *names.name(p);
    if (!e.text.empty()) line += " " + escaped(e.text);
    for (const MatchedRule& m : e.matched_rules) {
      // A rule prints as origin:order, with "!" when it matched but was not applied, such as
      // 1:12!. Entries with a null rule are skipped.
      if (m.rule) line += " " + std::to_string(m.rule->origin) + ":" + std::to_string(m.rule->order) + (m.applied ? "" : "!");
    }
    out.push_back(line);
    // Comments and other kinds that are neither tags, texts nor spaces end with their tree line
    // and print no style.
    if (!e.is_tag() && e.kind != ElementKind::kText && e.kind != ElementKind::kSpace) continue;
    std::istringstream lines(computed_style_dump(e.computed.read(), names));
    for (std::string l; std::getline(lines, l);) {
      // The style_serial line is dropped and the font handle cut off, so neither can make two
      // documents differ.
      if (l.find("style_serial") == std::string::npos) out.push_back("style " + key + " " + style_line_without_handles(l));
    }
  }
  render_lines(doc, keys, out);
  std::istringstream boxes(layout_lines(doc, names, container, container.viewport_width, container.viewport_height));
  for (std::string l; std::getline(boxes, l);) out.push_back("boxes " + l);
  std::string t = "template ready " + std::to_string(int{doc.template_ready}) + " literals";
  for (const TemplateLiteral& l : doc.template_literals) t += " " + std::to_string(l.length);
  out.push_back(t);
  for (const TemplateHole& h : doc.template_holes) {
    // A text hole is named by the first of its elements, or "none" when it has none at the moment;
    // other holes carry a single element.
    const std::string key = h.is_text ? (h.element_ids.empty() ? "none" : key_or(keys, h.element_ids.front()))
                                      : key_or(keys, h.element);
    out.push_back("template hole " + std::string(hole_kind(h)) + " " + escaped(h.text) + " " + key);
  }
  out.push_back("totals " + std::to_string(doc.generated_pieces) + " " + std::to_string(doc.generated_bytes) + " " +
                std::to_string(int{doc.limit_hit}));
  paint_lines(doc, ctx, container, keys, out);
  return out;
}

// Literals and hole texts alternate, starting and ending with a literal: two holes go with three
// literals, as literal 0, hole 0, literal 1, hole 1, literal 2. At least one literal must exist
// for the last index to be valid; `compare` calls this when `template_ready` is set.
std::string markup_of(const Document& doc) {
  std::string out;
  for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
    out += document_template_literal(doc, i);
    out += doc.template_holes[i].text;
  }
  return out += document_template_literal(doc, doc.template_literals.size() - 1);
}

}  // namespace

// Cuts the first field inside the braces: "font: {7,16}" becomes "font: {16}". Lines that don't
// start with "font: {" or have no comma come back unchanged.
std::string style_line_without_handles(std::string line) {
  if (!line.starts_with("font: {")) return line;
  const std::size_t comma = line.find(',');
  return comma == std::string::npos ? line : "font: {" + line.substr(comma + 1);
}

// Returns 2 for an unreadable file, an unknown option or a bad script line, which ends the run at
// once with earlier output already written. Otherwise it returns 1 if any comparison differed and
// 0 if none did.
int run_patch_script(const PatchScriptOptions& options, const std::string& page_path,
                     const std::optional<std::string>& script_path, std::ostream& out, std::ostream& err) {
  std::string html, ua, script;
  if (!read_file(page_path, html)) {
    err << "folia-patch-dump: cannot read " << page_path << '\n';
    return 2;
  }
  if (!options.ua_path.empty() && !read_file(options.ua_path, ua)) {
    err << "folia-patch-dump: cannot read " << options.ua_path << '\n';
    return 2;
  }
  if (script_path && !read_file(*script_path, script)) {
    err << "folia-patch-dump: cannot read " << *script_path << '\n';
    return 2;
  }
  // Shared by the first build, rebuilds and comparisons, so they get the same options, viewport
  // and user-agent sheet. The options are set before styling starts; the render tree needs the
  // styles, and layout needs the render tree.
  auto build = [&](Built& b, const std::string& text) {
    open_page(b.page.container, page_path, text, options.viewport);
    for (const auto& [name, value] : options.options) *option_field(b.page.ctx.patch, name) = value ? 1 : 0;
    if (options.no_cache) b.page.ctx.release_option = 0;
    b.page.style(b.cache, text, options.ua_path.empty() ? nullptr : &ua);
    build_render_tree(b.page.doc, b.page.ctx);
    layout_document(b.page.doc, b.page.ctx, b.page.container.viewport_width, b.page.container.viewport_height);
  };
  // Checks the names on a throwaway object before the first build, which is what allows `build` to
  // dereference `option_field` directly.
  for (const auto& [name, value] : options.options) {
    PatchOptions probe;
    if (!option_field(probe, name)) {
      err << "folia-patch-dump: unknown option " << name << '\n';
      return 2;
    }
  }
  Built built;
  build(built, html);
  // These references stay bound for the whole run, even when a markup line rebuilds the page: the
  // new object is made in the same storage.
  Document& doc = built.page.doc;
  DocumentContainerHandle& ctx = built.page.ctx;
  StringIdTable& names = built.page.names;
  PaintRecordingContainer& container = built.page.container;
  if (options.holes) {
    for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
      const TemplateHole& h = doc.template_holes[i];
      out << "# hole " << i << ' ' << hole_kind(h) << ' ' << h.start << ' ' << h.end << ' ' << escaped(h.text) << '\n';
    }
    out << "# template ready " << int{doc.template_ready} << " literals " << doc.template_literals.size() << " holes "
        << doc.template_holes.size() << '\n';
  }

  // Filled by `hole` lines and emptied by the next `patch` line, whatever its outcome.
  std::vector<PatchEntry> entries;
  // The key and name of each pseudo-class given so far, replayed on every fresh build. Cleared
  // when the live document is rebuilt, kept when it is updated in place.
  std::vector<std::pair<std::string, std::string>> pseudos;
  std::optional<std::string> last_markup;
  int status = 0;
  auto compare = [&] {
    Built fresh;
    // A ready template gives the markup with the current hole texts, so patches are included.
    // Otherwise the last markup line's text is used, or the original page if there was none.
    build(fresh, doc.template_ready ? markup_of(doc) : last_markup ? *last_markup : html);
    for (const auto& [key, name] : pseudos) {
      // Looked up by key, since the live document's ids mean nothing in the fresh one. Restyle and
      // layout then follow for each entry, the same steps the `pseudo` command took on the live
      // document.
      for (const auto& [id, k] : keys_of(fresh.page.doc, fresh.page.names)) {
        if (k == key) add_pseudo_class_chain(fresh.page.doc, id, fresh.page.names.intern(name));
      }
      if (fresh.page.doc.root) restyle_subtree(fresh.page.doc, fresh.page.ctx, *fresh.page.doc.root, {});
      layout_document(fresh.page.doc, fresh.page.ctx, fresh.page.container.viewport_width,
                      fresh.page.container.viewport_height);
    }
    // A kept layout leaves layout-written style fields to the next layout.
    layout_document(doc, ctx, container.viewport_width, container.viewport_height);
    const std::vector<std::string> a = sections(doc, ctx, names, container);
    const std::vector<std::string> b = sections(fresh.page.doc, fresh.page.ctx, fresh.page.names, fresh.page.container);
    std::vector<std::string> diff;
    std::size_t differing = 0;
    // Pairs by index without realigning, so one extra line shifts all that follow. For live lines
    // p q r and fresh lines p x q r, positions 1, 2 and 3 differ: the count is 3, not 1. Past the
    // end of the shorter list the absent side is null.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string* x = i < a.size() ? &a[i] : nullptr;
      const std::string* y = i < b.size() ? &b[i] : nullptr;
      if (x && y && *x == *y) continue;
      ++differing;
      // At most 20 lines are kept, "-" for the live document and "+" for the fresh one, while
      // `differing` goes on counting every position.
      if (diff.size() < 20 && x) diff.push_back("- " + *x);
      if (diff.size() < 20 && y) diff.push_back("+ " + *y);
    }
    if (differing == 0) {
      out << "# equal\n";
      return;
    }
    out << "# differ " << differing << '\n';
    for (const std::string& l : diff) out << l << '\n';
    // Never set back, so a later equal comparison doesn't hide an earlier difference.
    status = 1;
  };

  std::istringstream lines(script);
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counted before blank and comment lines are skipped, so that messages give the real line
    // number.
    ++number;
    auto bad = [&](const std::string& what) {
      err << "folia-patch-dump: " << *script_path << ':' << number << ": " << what << '\n';
      return 2;
    };
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "hole") {
      std::uint64_t key = 0;
      if (!(words >> key)) return bad("hole needs a key");
      // When the key ends the line, the stream is at its end and `tellg` gives -1. The cast turns
      // that into a huge position, which the loop below leaves alone and `unquote` refuses.
      std::size_t pos = static_cast<std::size_t>(words.tellg());
      while (pos < line.size() && line[pos] == ' ') ++pos;
      std::string text;
      if (!unquote(line, pos, text)) return bad("hole needs a quoted text");
      std::istringstream rest(line.substr(pos));
      std::string star;
      std::size_t times = 1;
      if (rest >> star) {
        // The star and the count must be separate words: "ab" * 3 queues ababab, while *3 is
        // refused. A count of 0 queues an empty text.
        if (star != "*" || !(rest >> times)) return bad("expected * N after the text");
      }
      std::string repeated;
      for (std::size_t i = 0; i < times; ++i) repeated += text;
      entries.push_back({key, std::move(repeated)});
    } else if (command == "patch") {
      // Counters run for the document's lifetime, so they are saved here to print what this patch
      // alone added. The image counter is saved to detect new requests; its line prints the
      // running total.
      const std::uint64_t restyles = doc.restyle_count, computations = doc.style_computations;
      const std::uint64_t rebuilds = doc.render_tree_builds, images = container.image_requests;
      // Cleared first, so that a value set by an earlier update can't be taken for this patch's.
      doc.no_layout_needed = false;
      bool changed = false;
      std::int32_t outcome = 0;
      {
        // The inner block ends the scope before `patch_finish` runs and before the lists and
        // counters are read.
        UpdateScope scope(doc);
        outcome = apply_patch(doc, ctx, entries, changed);
      }
      patch_finish(doc);
      entries.clear();
      // Taken after the patch, so elements it created have keys too.
      const std::map<ElementId, std::string> keys = keys_of(doc, names);
      out << "# patch " << outcome << " changed " << int{changed} << " kept " << int{doc.no_layout_needed}
          << " clean " << int{doc.layout_clean} << " repaint " << int{doc.repaint_listed} << ' '
          << key_list(keys, doc.repaint_list) << " refresh " << int{doc.text_refresh_listed} << ' '
          << key_list(keys, doc.text_refresh_list) << '\n';
      out << "# counts restyles " << doc.restyle_count - restyles << " computations "
          << doc.style_computations - computations << " rebuilds " << doc.render_tree_builds - rebuilds << '\n';
      // Layout is skipped on two grounds: the update said the old one still holds, or nothing was
      // applied or changed. The printed line tells them apart as "kept" and "none".
      if (outcome == kPatchApplied && changed && doc.no_layout_needed) {
        out << "# layout kept\n";
      } else if (outcome == kPatchApplied && changed) {
        layout_document(doc, ctx, container.viewport_width, container.viewport_height);
        out << "# layout boxes " << doc.render_items.layout.box_count << '\n';
      } else {
        out << "# layout none\n";
      }
      if (container.image_requests != images) out << "# images " << container.image_requests << '\n';
    } else if (command == "markup" || command == "markup-file") {
      std::string text;
      if (command == "markup") {
        std::size_t pos = static_cast<std::size_t>(words.tellg());
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (!unquote(line, pos, text)) return bad("markup needs a quoted text");
      } else {
        std::string path;
        if (!(words >> path)) return bad("markup-file needs a path");
        // Relative to the script's folder, as the corpus keeps its pages.
        const std::string beside = (std::filesystem::path(*script_path).parent_path() / path).string();
        // The path as given is tried first, and the one beside the script when that can't be read.
        if (!read_file(path, text) && !read_file(beside, text)) return bad("cannot read " + path);
      }
      // Saved before the update, because the path taken is told from whether this number moved:
      // unchanged means "template", changed means "diff". A failed update is "rebuild" either way.
      const std::uint64_t generation = doc.rule_cache_generation;
      bool changed = false;
      bool updated = false;
      {
        UpdateScope scope(doc);
        updated = update_document_markup(doc, ctx, text, changed);
      }
      const char* path = !updated ? "rebuild" : doc.rule_cache_generation == generation ? "template" : "diff";
      out << "# markup " << int{updated} << " changed " << int{changed} << " path " << path << '\n';
      // Kept even when the update failed, since the rebuild below uses the same text.
      last_markup = text;
      if (!updated) {
        // The old page must be destroyed before a new one is constructed in its place; `doc`,
        // `ctx`, `names` and `container` then refer to the new parts. `text` is a separate string,
        // so it survives this.
        std::destroy_at(&built);
        std::construct_at(&built);
        build(built, text);
        pseudos.clear();  // the new document has no pointer state
        out << "# layout boxes " << doc.render_items.layout.box_count << '\n';
      } else if (changed && doc.no_layout_needed) {
        out << "# layout kept\n";
      } else if (changed) {
        layout_document(doc, ctx, container.viewport_width, container.viewport_height);
        out << "# layout boxes " << doc.render_items.layout.box_count << '\n';
      } else {
        out << "# layout none\n";
      }
    } else if (command == "pseudo") {
      std::string key, name;
      if (!(words >> key >> name)) return bad("pseudo needs a key and a name");
      bool found = false;
      for (const auto& [id, k] : keys_of(doc, names)) {
        if (k != key) continue;
        add_pseudo_class_chain(doc, id, names.intern(name));
        found = true;
      }
      if (!found) return bad("no element " + key);
      // Prints as 0 when there is no root as well as when the restyle reports false. Layout runs
      // in both cases.
      const bool restyled = doc.root && restyle_subtree(doc, ctx, *doc.root, {});
      layout_document(doc, ctx, container.viewport_width, container.viewport_height);
      // Recorded after the element was found and changed, so that comparisons repeat it in script
      // order.
      pseudos.emplace_back(key, name);
      out << "# pseudo " << key << ' ' << name << " restyled " << int{restyled} << '\n';
    } else if (command == "dump") {
      // Prints the document as it stands, without the layout that `compare` does first, so after a
      // kept layout the two can see different style fields.
      for (const std::string& l : sections(doc, ctx, names, container)) out << l << '\n';
    } else if (command == "compare") {
      compare();
    } else {
      return bad("unknown command " + command);
    }
  }
  // Also runs when no script was given, which then checks the first build against a second one.
  if (options.compare_at_end) compare();
  return status;
}

}  // namespace folia::testing
