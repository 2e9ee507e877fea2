/*
 * Turns renderer options into a list of queries and then answers them against one built and
 * laid-out document. read_renderer_option fills RendererOptions one option at a time;
 * run_renderer_queries builds the render tree, lays it out, indexes the node ids and takes the
 * queries in the order given. That order matters, because a pointer query changes the hover and
 * pressed state that later queries see, and the declared-value cache and the cursor document are
 * carried from one query to the next. Text runs come last, after the queries.
 */
#include "folia/testing/renderer_dump.h"

#include <charconv>
#include <cstdio>

#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/recording_container.h"
#include "folia/widget/cursor_document.h"
#include "folia/widget/declared_values.h"
#include "folia/widget/item_queries.h"
#include "folia/widget/node_index.h"
#include "folia/widget/layout_limit_text.h"
#include "folia/widget/pointer_states.h"
#include "folia/widget/queries.h"
#include "folia/widget/snapshot.h"

namespace folia::testing {
namespace {

// True only if the whole string is one decimal number in range: "12a", "+3", an empty string and
// an overflowing value are refused. "12a" still stores 12 in v, so look at the answer before using
// v.
bool read_i64(const std::string& s, std::int64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Empty items are kept: "a,,b" gives three items and "a," gives two, the last one empty. An empty
// string gives no items instead of one empty item.
std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t c = s.find(',', b);
    out.push_back(s.substr(b, c == std::string::npos ? std::string::npos : c - b));
    if (c == std::string::npos) return out;
    b = c + 1;
  }
}

// Six significant digits with trailing zeros dropped: 10.50 gives 10.5 and 1234567 gives
// 1.23457e+06.
std::string g(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

std::string element_text(std::optional<ElementId> id) { return id ? "#" + std::to_string(*id) : "none"; }

// The dump's own document as the cursor document's source.
class DumpSource final : public CursorSource {
 public:
  // Keeps references to html, sheet and names, so these must outlive the source. The height loses
  // its fraction here, 599.5 becoming 599, while the width keeps its own.
  DumpSource(const std::string& html, const std::string& sheet, float w, float h, float dpr, StringIdTable& names)
      : html_(html), sheet_(sheet), w_(w), h_(static_cast<std::int32_t>(h)), dpr_(dpr), names_(names) {}
  std::int32_t content_generation() override { return 1; }
  void run_pending_update() override {}
  cstd::SharedText current_html() override { return html_; }
  std::string_view base_sheet() override { return sheet_; }
  double width() override { return w_; }
  std::int32_t height() override { return h_; }
  double device_pixel_ratio() override { return dpr_; }
  StringIdTable& names() override { return names_; }
  const DocumentSettings& settings() override { return settings_; }

 private:
  const std::string& html_;
  const std::string& sheet_;
  double w_;
  std::int32_t h_;
  double dpr_;
  StringIdTable& names_;
  DocumentSettings settings_;
};

}  // namespace

bool read_renderer_option(int argc, char** argv, int& i, RendererOptions& o, std::string& error) {
  const std::string a = argv[i];
  auto values = [&](int n) -> std::optional<std::vector<std::string>> {
    // The last value, argv[i + n], must exist: with argc 3 and i 1, one value fits and two do not.
    if (i + n >= argc) {
      error = a + " needs " + std::to_string(n) + (n == 1 ? " value" : " values");
      return std::nullopt;
    }
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k) v.emplace_back(argv[i + k]);
    // i ends on the last value, not past it; the caller still has to step to the next argument.
    i += n;
    return v;
  };
  auto add = [&](int n) {
    const std::optional<std::vector<std::string>> v = values(n);
    // Still true: the option was recognised, and error tells the caller that its values are
    // missing.
    if (!v) return true;
    // The kind is the option without its two dashes, the text run_renderer_queries compares with.
    // The number of args is fixed here too, and the answers index args without counting them.
    o.queries.push_back({a.substr(2), *v});
    o.renderer = true;
    return true;
  };
  if (a == "--renderer") {
    o.renderer = true;
  } else if (a == "--node-map") {
    o.node_map = o.renderer = true;
  } else if (a == "--text-runs") {
    o.text_runs = o.renderer = true;
  } else if (a == "--viewport-units") {
    // Does not switch the renderer on, as the answer needs only the html text.
    o.viewport_units = true;
  } else if (a == "--box-limit") {
    const std::optional<std::vector<std::string>> v = values(1);
    if (!v) return true;
    std::int64_t n = 0;
    // Zero passes; a negative number is refused before the cast, which would turn -1 into a huge
    // limit.
    if (!read_i64((*v)[0], n) || n < 0) {
      error = "bad number for --box-limit: " + (*v)[0];
      return true;
    }
    o.box_limit = static_cast<std::uint64_t>(n);
    o.renderer = true;
  } else if (a == "--query" || a == "--pointer-events" || a == "--layer-flags" || a == "--touch-action" ||
             a == "--pointer" || a == "--snapshot") {
    return add(1);
  } else if (a == "--node-property") {
    return add(2);
  } else if (a == "--declared-values" || a == "--cursor") {
    return add(3);
  } else {
    return false;
  }
  return true;
}

std::string run_renderer_queries(Document& doc, DocumentContainerHandle& handle, const std::string& html,
                                 const std::string& sheet, float width, float height, float dpr,
                                 const RendererOptions& o) {
  std::string out;
  if (o.viewport_units) out += "# viewport-units " + std::to_string(int{text_uses_viewport_units(html)}) + "\n";
  if (!o.renderer) return out;
  StringIdTable& names = handle.names;
  build_render_tree(doc, handle);
  // A layout that fails adds one line and does not end the dump: the queries below are still
  // answered.
  if (!layout_document(doc, handle, width, height, o.box_limit)) {
    out += "# limit " + quote_text(layout_limit_diagnostic(doc.render_items.layout.box_count)) + " " +
           quote_text(kLayoutLimitFatal) + "\n";
  }
  NodeMap node_map;
  index_node_ids(doc, handle, node_map);
  if (o.node_map) {
    for (const auto& [node, element] : node_map) {
      out += "# node " + std::to_string(node) + " #" + std::to_string(element) + "\n";
    }
  }
  DeclaredValueCache declared;
  CursorDocument cursor_doc;
  DumpSource source(html, sheet, width, height, dpr, names);
  auto element_arg = [&](const std::string& s) -> std::optional<ElementId> {
    std::int64_t n = 0;
    // Only an id inside doc.elements gets through, so the code below may use it as an index.
    if (!read_i64(s, n) || n < 0 || static_cast<std::uint64_t>(n) >= doc.elements.size()) return std::nullopt;
    return static_cast<ElementId>(n);
  };
  auto node_arg = [](const std::string& s) {
    std::int64_t n = 0;
    // An unreadable number becomes 0, even where read_i64 has already stored some leading digits.
    return read_i64(s, n) ? n : 0;
  };
  for (const RendererQuery& q : o.queries) {
    const std::vector<std::string>& a = q.args;
    if (q.kind == "query") {
      out += "# query " + quote_text(a[0]);
      // A selector that does not parse, or a document without a root, leaves the line with no ids.
      if (const auto selector = parse_query_selector(names, doc, a[0]); selector && doc.root) {
        std::vector<ElementId> found;
        query_selector_all(query_match_context(doc, handle), *doc.root, *selector, found);
        for (ElementId e : found) out += " #" + std::to_string(e);
      }
      out += "\n";
    } else if (q.kind == "snapshot") {
      std::int64_t n = 0;
      if (!read_i64(a[0], n) || n < 0 || !o.snapshot) {
        out += "# snapshot #" + a[0] + " none\n";
      } else {
        out += o.snapshot(doc, handle, static_cast<std::uint64_t>(n));
      }
    } else if (q.kind == "pointer-events" || q.kind == "layer-flags") {
      const std::optional<ElementId> e = element_arg(a[0]);
      out += "# " + q.kind + " #" + a[0] + " ";
      if (!e) {
        out += "none\n";
      } else if (q.kind == "pointer-events") {
        out += quote_text(element_pointer_events(doc, names, *e)) + "\n";
      } else {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(element_layer_flags(doc, *e)));
        out += std::string(hex) + "\n";
      }
    } else if (q.kind == "node-property") {
      out += "# property " + a[0] + " " + a[1] + " " +
             quote_text(node_property_text(&doc, names, node_map, node_arg(a[0]), a[1])) + "\n";
    } else if (q.kind == "declared-values") {
      std::vector<std::int64_t> nodes;
      for (const std::string& n : split_commas(a[2])) nodes.push_back(node_arg(n));
      const DeclaredValues v =
          collect_declared_values(&doc, names, declared, split_commas(a[0]), split_commas(a[1]), nodes);
      out += "# declared serial " + std::to_string(v.serial) + "\n";
      for (const auto& [node, values] : v.by_node) {
        for (const auto& [name, text] : values) {
          out += "# declared " + std::to_string(node) + " " + name + " " + quote_text(text) + "\n";
        }
      }
    } else if (q.kind == "touch-action") {
      const std::optional<std::string> t = node_touch_action(&doc, names, node_map, node_arg(a[0]));
      // A bare none means no answer, while a touch-action whose text is none comes out in quotes.
      out += "# touch-action " + a[0] + " " + (t ? quote_text(*t) : std::string("none")) + "\n";
    } else if (q.kind == "cursor") {
      const int answer =
          cursor_document_query(cursor_doc, source, node_arg(a[0]), node_arg(a[1]), node_arg(a[2]));
      out += "# cursor " + a[0] + " " + a[1] + " " + a[2] + " " + std::to_string(answer) + "\n";
    } else if (q.kind == "pointer") {
      const std::vector<std::string> p = split_commas(a[0]);
      // The argument is kind,x,y,flag, such as 1,10,20,0; with another number of parts the line
      // says bad and no event is sent.
      if (p.size() != 4) {
        out += "# pointer " + a[0] + " bad\n";
        continue;
      }
      const int kind = static_cast<int>(node_arg(p[0]));
      const double x = std::strtod(p[1].c_str(), nullptr), y = std::strtod(p[2].c_str(), nullptr);
      RecordingContainer* recording = dynamic_cast<RecordingContainer*>(&handle.container);
      // Empties the record so that the cursor found below belongs to this event; lines recorded
      // earlier are lost.
      if (recording) recording->calls.clear();
      document_pointer_event(doc, handle, kind, node_arg(p[3]) != 0, x, y);
      std::string cursor = "\"\"";
      if (recording) {
        for (const std::string& call : recording->calls) {
          // The last cursor call wins. Dropping seven characters removes the word and its space
          // and leaves the text in the quotes it was recorded with.
          if (call.rfind("cursor ", 0) == 0) cursor = call.substr(7);
        }
      }
      out += "# pointer " + p[0] + " " + g(x) + "," + g(y) + " hover " + element_text(doc.hover_target) +
             " pressed " + element_text(doc.active_target) + " cursor " + cursor + "\n";
    }
  }
  if (o.text_runs) {
    document_text_runs(&doc, handle, [&](const TextRunPiece& r) {
      out += "# run " + std::to_string(r.node) + " " + std::to_string(r.counter) + " " + g(r.rect.x) + " " +
             g(r.rect.y) + " " + g(r.rect.width) + " " + g(r.rect.height) + " " + (r.selectable ? "1 " : "0 ") +
             quote_text(r.text) + "\n";
    });
  }
  return out;
}

}  // namespace folia::testing
