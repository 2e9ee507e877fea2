/*
 * Parses the command line, builds a widget document from a script's or a file's page, and writes
 * the results as sections headed "==". run_layout_dump keeps this order: arguments, script and
 * files, first build, optional second layout, optional rebuild, then boxes, node map, paint and
 * optional destruction. The fake client's log grows through all of it, with notes marking the
 * passes, so the requests section is written near the end. Layout lines and diagnostics are
 * gathered in strings during the passes and written after them.
 */
#include "document/testing/layout_dump.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "document/testing/display_list_lines.h"
#include "document/testing/fake_client.h"
#include "document/document_entry.h"
#include "document/widget_document.h"
#include "folia/document/document_from_html.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/recording_container.h"
#include "folia/widget/geometry.h"
#include "shadow/testing/document_script.h"

namespace document::testing {
namespace {

// An empty file succeeds with an empty text; a file that can't be opened answers false and leaves
// `text` alone.
bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// The whole word must be a number, so "320px" and an empty word fail.
bool read_number(std::string_view s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct Options {
  double width = 0, height = 50, dpr = 1;
  std::string page_path, ua_path, script_path;
  bool twice = false, rebuild = false, destroy = false, check = false, boxes = false, display_list = false,
       requests = false, node_map = false;
};

// The elements with a data-qwid, in document order, and their border boxes.
std::string box_lines(WidgetDocument& wd) {
  std::string out;
  const folia::Document& doc = *wd.document;
  if (!doc.root) return out;
  std::vector<folia::ElementId> stack{*doc.root};
  while (!stack.empty()) {
    const folia::ElementId id = stack.back();
    stack.pop_back();
    const folia::Element& e = folia::document_element(doc, id);
    const auto qwid = e.attributes.find("data-qwid");
    if (e.is_tag() && qwid != e.attributes.end()) {
      const folia::RenderRect r = folia::element_bounding_rect(doc, wd.handle, id);
      out += "#" + qwid->second + " " + float_text(r.x) + " " + float_text(r.y) + " " + float_text(r.width) + " " +
             float_text(r.height) + "\n";
    }
    // Pushed last to first so that the stack gives document order: of children A and B, A and
    // everything under it come out before B.
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back(*c);
  }
  return out;
}

}  // namespace

bool is_layout_dump(const std::vector<std::string_view>& args) {
  for (std::string_view a : args) {
    if (a == "--width") return true;
  }
  return false;
}

int run_layout_dump(const std::vector<std::string_view>& args, std::string& out, std::string& err) {
  Options o;
  bool width_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // A value option that ends the list matches no branch that takes it and, as it starts with
    // "--", falls through to the usage error. So does a second word without dashes once the script
    // path is set.
    const bool has_value = i + 1 < args.size();
    bool ok = true;
    if (a == "--width" && has_value) {
      ok = read_number(args[++i], o.width);
      width_given = true;
    } else if (a == "--height" && has_value) {
      ok = read_number(args[++i], o.height);
    } else if (a == "--dpr" && has_value) {
      ok = read_number(args[++i], o.dpr);
    } else if (a == "--page" && has_value) {
      o.page_path = args[++i];
    } else if (a == "--ua" && has_value) {
      o.ua_path = args[++i];
    } else if (a == "--twice") {
      o.twice = true;
    } else if (a == "--rebuild") {
      o.rebuild = true;
    } else if (a == "--destroy") {
      o.destroy = true;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--boxes") {
      o.boxes = true;
    } else if (a == "--display-list") {
      o.display_list = true;
    } else if (a == "--requests") {
      o.requests = true;
    } else if (a == "--node-map") {
      o.node_map = true;
    } else if (!a.starts_with("--") && o.script_path.empty()) {
      o.script_path = a;
    } else {
      ok = false;
    }
    if (!ok) {
      err += kLayoutDumpUsage;
      return 2;
    }
  }
  if (!width_given || (o.script_path.empty() && o.page_path.empty())) {
    err += kLayoutDumpUsage;
    return 2;
  }
  auto cannot = [&](const std::string& path) {
    err += "widget_document_dump: cannot read " + path + '\n';
    return 2;
  };
  shadow::testing::DocumentScript script;
  if (!o.script_path.empty()) {
    std::string text;
    if (!read_file(o.script_path, text)) return cannot(o.script_path);
    // The script's error goes to the standard output text with its own exit code, unlike usage and
    // file errors, which go to err with 2.
    if (auto error = script.run_script(text, o.check, out)) {
      out += error->message + '\n';
      return error->exit_code;
    }
  }
  std::string page, ua;
  // A page file replaces the script's page, but the script's canvases are still handed to the
  // document.
  if (!o.page_path.empty()) {
    if (!read_file(o.page_path, page)) return cannot(o.page_path);
  } else {
    page = script.page();
  }
  if (!o.ua_path.empty() && !read_file(o.ua_path, ua)) return cannot(o.ua_path);

  // Declared before the document so that it is destroyed after it: messages sent while the
  // document goes away still find the client behind the sink.
  FakeClient client;
  std::unique_ptr<WidgetDocument> wd =
      new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()));
  // Set before build(), which lays the page out. A height of 50.9 becomes 50.
  wd->container.viewport_width = o.width;
  wd->container.viewport_height = static_cast<std::int32_t>(o.height);
  wd->container.device_pixel_ratio = o.dpr;
  std::string layouts, diagnostics;
  const float width = static_cast<float>(o.width);
  auto lay_out = [&] {
    const LayoutOutcome r = container_layout_document(*wd, width);
    layouts += "layout " + std::to_string(wd->layout_count) + " over_budget=" + (r.over_budget ? "true" : "false") +
               " boxes=" + std::to_string(r.boxes) + "\n";
    std::vector<std::string> taken;
    container_take_diagnostics(*wd, taken);
    for (const std::string& d : taken) diagnostics += "diagnostic " + folia::testing::quote_text(d) + "\n";
  };
  // Built and laid out as the renderer does, through the document entry.
  DocumentBuildState state;
  state.base_sheet = ua;
  auto build = [&] {
    // Emptied first, since build() runs twice under --rebuild and would otherwise list each canvas
    // twice.
    wd->container.live_canvases.clear();
    for (const auto& [id, canvas] : script.document.canvases) {
      wd->container.live_canvases.push_back({static_cast<std::int32_t>(canvas.number), canvas.width, canvas.height});
    }
    // The state outlives a build, so a rebuild must clear this to start as the first one did.
    state.built = false;
    widget_document_sync(state, *wd, page, static_cast<std::int32_t>(o.height), nullptr, o.width);
    // The box figures come from the document's own counters, as this path has no LayoutOutcome to
    // take them from.
    const folia::LayoutCounters& counters = wd->document->render_items.layout;
    layouts += "layout " + std::to_string(wd->layout_count) +
               " over_budget=" + (counters.box_limit_exceeded ? "true" : "false") +
               " boxes=" + std::to_string(counters.box_count) + "\n";
    std::vector<std::string> taken;
    container_take_diagnostics(*wd, taken);
    for (const std::string& d : taken) diagnostics += "diagnostic " + folia::testing::quote_text(d) + "\n";
  };
  build();
  if (o.twice) {
    client.note("-- layout 2");
    lay_out();
  }
  if (o.rebuild) {
    client.note("-- rebuild");
    // The old document is released before the new build, so anything the release sends is logged
    // between the note and the build's requests.
    container_release_document(*wd);
    build();
  }
  out += "== layout\n" + layouts;
  if (o.boxes) out += "== boxes\n" + box_lines(*wd);
  if (o.node_map) {
    out += "== node-map\n";
    for (const auto& [node, element] : wd->node_map) {
      out += "node " + std::to_string(node) + " #" + std::to_string(element) + "\n";
    }
  }
  out += "== diagnostics\n" + diagnostics;
  if (o.display_list) {
    out += "== display-list\n";
    for (const std::string& l : display_list_lines(container_paint_document(*wd))) out += l + "\n";
  }
  // Copied before --destroy moves the document away, since the remote end is reached through it.
  // Painting comes earlier, so a failure during it is included.
  const std::string failure = remote::first_failure(*wd->container.remote);
  // Comes before the log is printed so that messages sent by the destruction are in it.
  if (o.destroy) {
    client.note("-- destroy");
    widget_document_destroy(std::move(wd));
  }
  if (o.requests) {
    out += "== requests\n";
    for (const std::string& l : client.log()) out += l + "\n";
  }
  out += "== remote\nfailure " + folia::testing::quote_text(failure) + "\n";
  return 0;
}

}  // namespace document::testing
