// folia-doc-dump: the element tree of an HTML text (standard input) with its
// queued declarations, declared values, computed styles, states and container
// calls. By default the document is created and styled; --tree stops after
// building the tree (with --sheet applied as the user-agent sheet). --layout
// builds the render tree and lays it out at --width x --height; --hit,
// --hover, --rect and --offset then query it, one line each.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cstd/cstd.h"
#include "folia/document/document_from_html.h"
#include "folia/document/template_index.h"
#include "folia/hit/hit_test.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/element/style_subtree.h"
#include "folia/names/string_id.h"
#include "folia/patch/attribute_refill.h"
#include "folia/patch/selector_deps.h"
#include "folia/testing/doc_dump.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/renderer_dump.h"
#include "folia/testing/style_driver.h"
#include "folia/widget/geometry.h"
#ifdef FOLIA_DOC_DUMP_SNAPSHOTS
#include "computed_style/testing/snapshot_lines.h"
#endif

namespace {

// Parses the whole command line first, refuses options that don't fit together, and only then
// reads the HTML and builds one document, either as a bare tree or through document_from_html. The
// optional steps run in a fixed order: resize, pseudo-classes, refills, layout, queries,
// dependencies, renderer queries. They all work on the same document, context and container, so
// each step sees what the earlier ones left there. Their report lines collect in a head and a tail
// around the dump. main writes to standard output once, at its end, so a run that stops in fail
// has printed no partial dump.
int fail(const std::string& what) {
  std::cerr << "folia-doc-dump: " << what << '\n';
  return 1;
}

// One --pseudo request. The element number is checked against the document only once that has been
// built, since parsing comes first.
struct Pseudo {
  folia::ElementId element = 0;
  std::string name;
};

// One --refill-class request: the text replaces the whole class attribute, it is not added to the
// old one.
struct Refill {
  folia::ElementId element = 0;
  std::string text;
};

// A set of names sorted by their bytes: "[a b]".
std::string name_set(const folia::StringIdTable& names, const std::set<folia::StringId>& ids) {
  // The set is ordered by id, which is no alphabetical order, so the texts are sorted again. Each
  // id must come from this table, because the looked-up name is dereferenced unchecked. An empty
  // set prints as "[]".
  std::vector<std::string> texts;
  for (folia::StringId id : ids) texts.push_back(*names.name(id));
  std::sort(texts.begin(), texts.end());
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
  return out + "]";
}

// Accepts a text only if the number takes up all of it: "12" passes, while "12px" leaves two
// characters over and fails. An empty text uses 0 of 0 characters, which is why used == 0 has its
// own test. On failure out keeps its value.
bool read_number(const char* text, float& out) {
  std::string s(text);
  cstd::FloatRead r = cstd::cstd_strtod(s.data(), s.size());
  if (r.used == 0 || r.used != s.size()) return false;
  out = r.value;
  return true;
}

// A query of the laid-out document, printed after the tree.
struct Query {
  std::string kind;  // hit, hover, rect, offset
  std::string text;  // the argument as given
  // Filled for hit and hover only; rect and offset use the element number instead.
  float x = 0, y = 0;
  folia::ElementId element = 0;
};

// Splits at the first comma: "10,20.5" gives 10 and 20.5, while "1,2,3" fails because "2,3" is no
// number. When only the second half is bad, x has already been overwritten.
bool read_point(const std::string& text, float& x, float& y) {
  const std::size_t comma = text.find(',');
  return comma != std::string::npos && read_number(text.substr(0, comma).c_str(), x) &&
         read_number(text.substr(comma + 1).c_str(), y);
}

// Reads the number as a float and compares it with its own whole part, so "3" passes and "2.5"
// fails against 2. Whether the element exists is for the callers to check.
bool read_element(const std::string& text, folia::ElementId& out) {
  float id = 0;
  if (!read_number(text.c_str(), id) || id < 0 || id != static_cast<float>(static_cast<std::uint32_t>(id))) {
    return false;
  }
  out = static_cast<folia::ElementId>(id);
  return true;
}

std::string element_text(std::optional<folia::ElementId> id) {
  return id ? "#" + std::to_string(*id) : std::string("none");
}

// Returns the line without its newline. Queries are not independent: a hover updates the document
// and empties the container's call list, so they must run in the order given.
std::string query_line(folia::Document& doc, folia::DocumentContainerHandle& ctx,
                       folia::testing::RecordingContainer& container, const Query& q) {
  const auto g = [](double v) { return cstd::cstd_format_g(v); };
  if (q.kind == "hit") {
    const folia::HitContext hc{doc, container, {}, {}};
    std::optional<folia::ElementId> hit;
    // The one point fills both coordinate pairs. Without a root item the answer stays "none".
    if (doc.root_item) hit = folia::hit_test_item(hc, *doc.root_item, {q.x, q.y, q.x, q.y});
    return "# hit " + q.text + " " + element_text(hit);
  }
  if (q.kind == "hover") {
    std::uint8_t changed = 0;
    // Emptied so that the loop below finds only cursor calls made by this update; main puts the
    // list back after the last query.
    container.calls.clear();
    folia::update_hover(doc, ctx, changed, q.x, q.y, q.x, q.y);
    // Printed as an empty pair of quotes when the update set no cursor. With several cursor calls
    // the last one wins, and substr(7) cuts off the leading "cursor ".
    std::string cursor = "\"\"";
    for (const std::string& call : container.calls) {
      if (call.rfind("cursor ", 0) == 0) cursor = call.substr(7);
    }
    return "# hover " + q.text + " " + element_text(doc.hover_target) + " changed=" + std::to_string(int{changed}) +
           " cursor " + cursor;
  }
  // Only rect and offset get this far. The bound is tested here because the number was parsed
  // before there was a document.
  if (q.element >= doc.elements.size()) return "# " + q.kind + " #" + q.text + " none";
  if (q.kind == "rect") {
    const folia::RenderRect r = folia::element_bounding_rect(doc, ctx, q.element);
    return "# rect #" + q.text + " " + g(r.x) + " " + g(r.y) + " " + g(r.width) + " " + g(r.height);
  }
  // Returns at the first reference that still leads to an item, so an element with several items
  // reports one position. If none does, the "none" line below is used.
  for (folia::RenderItemRef ref : doc.elements[q.element].render_items) {
    if (!doc.render_items.get(ref)) continue;
    const folia::OffsetPosition p = folia::element_offset_position(doc, ctx, ref);
    return "# offset #" + q.text + " " + g(p.x) + " " + g(p.y) + " " + std::to_string(p.node);
  }
  return "# offset #" + q.text + " none";
}

}  // namespace

int main(int argc, char** argv) {
  folia::testing::DumpOptions options;
  folia::testing::RecordingContainer container;
  bool tree = false;
  const char* sheet = nullptr;
  // Optional rather than a zero size, because 0 by 0 is an accepted size.
  std::optional<std::pair<float, float>> resize;
  std::vector<Pseudo> pseudo;
  std::vector<Query> queries;
  std::vector<Refill> refills;
  bool deps = false;
  folia::testing::RendererOptions renderer;
#ifdef FOLIA_DOC_DUMP_SNAPSHOTS
  // Compiled in only with FOLIA_DOC_DUMP_SNAPSHOTS. The check further down for a missing hook
  // turns snapshot queries away in other builds.
  renderer.snapshot = computed_style::testing::element_snapshot_dump;
#endif
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string renderer_error;
    // A true result means the argument was a renderer option, even a malformed one; the error text
    // tells the two apart. This test has to come first so the chain below sees only the other
    // options.
    if (folia::testing::read_renderer_option(argc, argv, i, renderer, renderer_error)) {
      if (!renderer_error.empty()) return fail(renderer_error);
    } else if (a == "--hit" || a == "--hover" || a == "--rect" || a == "--offset") {
      if (i + 1 >= argc) return fail(a + " needs a value");
      // Dropping the two dashes turns the option into the query's kind, so "--hit" becomes "hit",
      // the word query_line compares with.
      Query q{a.substr(2), argv[++i]};
      const bool point = q.kind == "hit" || q.kind == "hover";
      if (point ? !read_point(q.text, q.x, q.y) : !read_element(q.text, q.element)) {
        return fail("bad " + std::string(point ? "point" : "element number") + " for " + a + ": " + q.text);
      }
      queries.push_back(q);
    } else if (a == "--layout") {
      options.layout = true;
    } else if (a == "--tree") {
      tree = true;
    } else if (a == "--pending") {
      options.pending = true;
    } else if (a == "--declared") {
      options.declared = true;
    } else if (a == "--state") {
      options.state = true;
    } else if (a == "--calls") {
      options.calls = true;
    } else if (a == "--matched") {
      options.matched = true;
    } else if (a == "--deps") {
      deps = true;
    } else if (a == "--refill-class") {
      // Both values must be present before either is read; i moves past them only at the end of
      // the branch.
      if (i + 2 >= argc) return fail("--refill-class needs an element number and a class text");
      Refill r;
      if (!read_element(argv[i + 1], r.element)) {
        return fail(std::string("bad element number for --refill-class: ") + argv[i + 1]);
      }
      r.text = argv[i + 2];
      refills.push_back(std::move(r));
      i += 2;
    } else if (a == "--template") {
      options.templ = true;
    } else if (a == "--stats") {
      options.stats = true;
    } else if (a == "--computed") {
      options.computed = true;
    } else if (a == "--resize") {
      float w = 0, h = 0;
      if (i + 2 >= argc) return fail("--resize needs a width and a height");
      if (!read_number(argv[i + 1], w) || !read_number(argv[i + 2], h) || w < 0 || h < 0) {
        return fail(std::string("bad size for --resize: ") + argv[i + 1] + " " + argv[i + 2]);
      }
      i += 2;
      resize = {w, h};
    } else if (a == "--pseudo") {
      if (i + 2 >= argc) return fail("--pseudo needs an element number and a name");
      float id = 0;
      if (!read_number(argv[i + 1], id) || id < 0 || id != static_cast<float>(static_cast<std::uint32_t>(id))) {
        return fail(std::string("bad element number for --pseudo: ") + argv[i + 1]);
      }
      if (std::string_view(argv[i + 2]).empty()) return fail("--pseudo needs a name");
      pseudo.push_back({static_cast<folia::ElementId>(id), argv[i + 2]});
      i += 2;
    } else if (a == "--sheet" || a == "--width" || a == "--height" || a == "--dpr") {
      if (i + 1 >= argc) return fail(a + " needs a value");
      const char* value = argv[++i];
      if (a == "--sheet") {
        sheet = value;
      } else {
        // Written straight into the container, so these sizes are in place before the document is
        // created, unlike --resize.
        float& target = a == "--width" ? container.width : a == "--height" ? container.height : container.dpr;
        if (!read_number(value, target)) return fail("bad number for " + a + ": " + value);
      }
    } else {
      return fail("unknown argument " + a);
    }
  }
  std::string sheet_text;
  // Read in binary mode and in pieces, so the sheet's bytes arrive unchanged whatever its length.
  if (sheet) {
    std::FILE* f = std::fopen(sheet, "rb");
    if (!f) return fail(std::string("cannot read ") + sheet);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) sheet_text.append(buffer, n);
    std::fclose(f);
  }
  // The --tree path stops before styling, so options that need styles are refused rather than
  // ignored.
  if (tree && (options.computed || resize || !pseudo.empty())) {
    return fail("--computed, --resize and --pseudo need the styled document, not --tree");
  }
  if (tree && options.layout) return fail("--layout needs the styled document, not --tree");
  if (renderer.renderer && (tree || options.layout)) return fail("the renderer options need neither --tree nor --layout");
  if (tree && (deps || !refills.empty())) return fail("--deps and --refill-class need the styled document, not --tree");
  // Queries look at render items and positions, which only the --layout step produces.
  if (!queries.empty() && !options.layout) return fail("--hit, --hover, --rect and --offset need --layout");
  if (!renderer.snapshot && std::any_of(renderer.queries.begin(), renderer.queries.end(),
                                        [](const folia::testing::RendererQuery& q) { return q.kind == "snapshot"; })) {
    return fail("--snapshot needs the computed-style snapshot, which this build leaves out");
  }
  // Standard input is read only after every argument check has passed.
  std::string html((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  folia::StringIdTable names;
  // The table is seeded before the document is built, since the context shares it with all later
  // steps.
  folia::seed_name_table(names);
  folia::Document doc;
  folia::DocumentContainerHandle ctx{names, container};
  std::string head;
  if (tree) {
    // document_from_html is not used on this path, so the media features are filled in here, ahead
    // of the tree.
    doc.media = container.get_media_features();
    // A null pointer means no --sheet was given, which stays distinct from a sheet file that is
    // empty.
    folia::testing::build_tree_document(doc, ctx, html, sheet ? &sheet_text : nullptr);
    if (options.templ) folia::document_build_template_index(doc);
  } else {
    doc = folia::document_from_html(html, sheet_text, names, ctx);
    // The size changes only after the document was created at the old one; that difference is what
    // document_media_changed is asked about.
    if (resize) {
      container.width = resize->first;
      container.height = resize->second;
      head += "# media_changed " + std::to_string(int{folia::document_media_changed(doc, ctx)}) + "\n";
    }
    if (!pseudo.empty()) {
      // All chains are added before a single restyle from the root, so several --pseudo options
      // give one "# restyled" line. A document without a root reports 0.
      for (const Pseudo& p : pseudo) {
        if (p.element >= doc.elements.size()) return fail("no element #" + std::to_string(p.element));
        folia::testing::add_pseudo_class_chain(doc, p.element, names.intern(p.name));
      }
      const bool restyled = doc.root && folia::restyle_subtree(doc, ctx, *doc.root, {});
      head += "# restyled " + std::to_string(int{restyled}) + "\n";
    }
    for (const Refill& r : refills) {
      if (r.element >= doc.elements.size()) return fail("no element #" + std::to_string(r.element));
      // Works on a copy in which only class is replaced or added, so the refill receives the
      // element's other attributes unchanged.
      std::map<std::string, std::string> attributes = doc.elements[r.element].attributes;
      attributes.insert_or_assign("class", r.text);
      std::uint32_t level = 0;
      const bool light = folia::element_refill_attributes(doc, ctx, r.element, attributes, true, &level);
      // Runs after each refill whether or not it was light, so the next refill starts from a
      // restyled element.
      folia::style_subtree(doc, ctx, r.element, true);
      head += "# refill #" + std::to_string(r.element) + " light " + std::to_string(int{light}) + " level " +
              std::to_string(level) + "\n";
    }
  }
  if (options.layout) {
    // Comes after resize, pseudo-classes and refills, so that the boxes are built from the final
    // styles and the final container size.
    folia::build_render_tree(doc, ctx);
    // Hitting the limit adds a line to the head but does not end the run; the dump and the queries
    // still follow.
    if (!folia::testing::layout_document(doc, ctx, container.width, container.height)) head += "# box_limit 1\n";
  }
  // The calls made while the document was created, before the queries add theirs.
  const std::vector<std::string> creation_calls = container.calls;
  std::string tail;
  for (const Query& q : queries) tail += query_line(doc, ctx, container, q) + "\n";
  // Undoes what hover queries did to the list, so the dump shows the calls from before the
  // queries.
  container.calls = creation_calls;
  if (deps) {
    // The document is handed over for this call, so its summary is read afterwards, not before.
    const std::int32_t flags = folia::selector_dependency_flags(doc, names);
    const folia::SelectorDependencySummary& summary = doc.dependency_summary;
    // Put in front of the query lines, although it is computed after them.
    tail = "# deps flags " + std::to_string(flags) + " classes " + name_set(names, summary.classes) + " ids " +
           name_set(names, summary.ids) + " attributes " + name_set(names, summary.attributes) + "\n" + tail;
  }
  // The viewport units option works without a renderer, and unlike a renderer it may be combined
  // with --tree or --layout.
  if (renderer.renderer || renderer.viewport_units) {
    tail += folia::testing::run_renderer_queries(doc, ctx, html, sheet_text, container.width, container.height,
                                                 container.dpr, renderer);
  }
  std::cout << head << folia::testing::dump_document(doc, names, container, options) << tail;
  return 0;
}
