// The renderer's incremental paths against fresh builds: seeded random
// sequences of ops over pages whose sheets read structure, attributes,
// classes, the pointer's states and generated content, with the pointer
// resting in one place. After each sequence the picture, layered and flat,
// must equal that of the final markup drawn fresh with the pointer in the
// same place. A failure prints its seed and a shrunk sequence.
//
// In the environment: QM_RESTYLE_SEQUENCES sets the number of sequences per
// page (the default is what CI runs), QM_RESTYLE_SEED the first seed,
// QM_RESTYLE_FAILURES how many failures end the run (3), QM_RESTYLE_MODE
// "layered" or "flat" one drawing mode only, QM_RESTYLE_TAP a press and
// release after the pointer comes to rest, QM_RESTYLE_QUOTES=1 the quotes
// page too (its nested quotes, left out of CI's run), QM_RESTYLE_PICTURES a
// folder for the pictures of a mismatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tools/paint_png/tests/layer_fixture.h"

namespace {

using paint_png::test_support::draw;
using renderer::test_support::Fixture;
std::string esc(const std::string& s) { return renderer::test_support::quoted(s); }

// The page as the shadow tree holds it: elements with attributes and
// inline declarations, texts, child lists.
struct Node {
  std::string tag;  // empty for a text
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes, style;
  std::vector<int> children;
  int parent = 0;
  bool fixed = false;  // neither moved nor removed: the pointer's targets and the page's frame
};

struct Tree {
  std::map<int, Node> nodes;

  bool attached(int id) const {
    for (int at = id; at != 0;) {
      if (at == 3) return true;
      const auto it = nodes.find(at);
      if (it == nodes.end()) return false;
      at = it->second.parent;
    }
    return false;
  }
  bool inside(int id, int ancestor) const {
    for (int at = id; at != 0; at = nodes.at(at).parent) {
      if (at == ancestor) return true;
    }
    return false;
  }
  void detach(int id) {
    Node& n = nodes.at(id);
    if (n.parent != 0) std::erase(nodes.at(n.parent).children, id);
    n.parent = 0;
  }
  void drop(int id) {
    for (const int c : std::vector<int>(nodes.at(id).children)) drop(c);
    detach(id);
    nodes.erase(id);
  }
};

// One op, in the model's terms and as the JSON the widget sends.
struct Op {
  enum Kind { kElement, kText, kInsert, kRemove, kAttr, kRemoveAttr, kStyle, kData } kind;
  int id = 0, parent = 0;
  std::optional<int> before;
  std::string name, value;
};

std::string json_of(const Op& op) {
  const std::string id = std::to_string(op.id);
  switch (op.kind) {
    case Op::kElement:
      return R"({"op":"el","id":)" + id + R"(,"tag":")" + op.name + R"("})";
    case Op::kText:
      return R"({"op":"text","id":)" + id + R"(,"data":")" + esc(op.value) + R"("})";
    case Op::kInsert:
      return R"({"op":"ins","id":)" + id + R"(,"parent":)" + std::to_string(op.parent) +
             (op.before ? R"(,"before":)" + std::to_string(*op.before) : std::string()) + "}";
    case Op::kRemove:
      return R"({"op":"rm","id":)" + id + "}";
    case Op::kAttr:
      return R"({"op":"attr","id":)" + id + R"(,"name":")" + op.name + R"(","value":")" + esc(op.value) + R"("})";
    case Op::kRemoveAttr:
      return R"({"op":"rattr","id":)" + id + R"(,"name":")" + op.name + R"("})";
    case Op::kStyle:
      return R"({"op":"style","id":)" + id + R"(,"name":")" + op.name + R"(","value":")" + esc(op.value) + R"("})";
    case Op::kData:
      return R"({"op":"data","id":)" + id + R"(,"data":")" + esc(op.value) + R"("})";
  }
  return {};
}

// The op applied to the model as the shadow tree applies it; ops on nodes
// that are gone do nothing.
void apply(Tree& t, const Op& op) {
  const auto found = t.nodes.find(op.id);
  switch (op.kind) {
    case Op::kElement:
    case Op::kText:
      if (found == t.nodes.end()) {
        Node n;
        n.tag = op.kind == Op::kElement ? op.name : "";
        n.text = op.value;
        t.nodes.emplace(op.id, n);
      }
      return;
    case Op::kInsert: {
      if (found == t.nodes.end() || !t.nodes.contains(op.parent) || t.nodes.at(op.parent).tag.empty() ||
          t.inside(op.parent, op.id)) {
        return;
      }
      t.detach(op.id);
      std::vector<int>& children = t.nodes.at(op.parent).children;
      auto at = op.before ? std::find(children.begin(), children.end(), *op.before) : children.end();
      children.insert(at, op.id);
      found->second.parent = op.parent;
      return;
    }
    case Op::kRemove:
      if (found != t.nodes.end()) t.drop(op.id);
      return;
    default:
      break;
  }
  if (found == t.nodes.end()) return;
  Node& n = found->second;
  auto set = [](std::vector<std::pair<std::string, std::string>>& list, const std::string& name,
                const std::string& value, bool remove) {
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == name; });
    if (remove) {
      if (at != list.end()) list.erase(at);
    } else if (at != list.end()) {
      at->second = value;
    } else {
      list.emplace_back(name, value);
    }
  };
  if (op.kind == Op::kAttr && !n.tag.empty()) set(n.attributes, op.name, op.value, false);
  if (op.kind == Op::kRemoveAttr && !n.tag.empty()) set(n.attributes, op.name, "", true);
  if (op.kind == Op::kStyle && !n.tag.empty()) set(n.style, op.name, op.value, op.value.empty());
  if (op.kind == Op::kData && n.tag.empty()) n.text = op.value;
}

// The attached tree written as the ops that build it at once.
std::string fresh_ops(const Tree& t, const std::string& sheet) {
  std::string out = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
                    R"({"op":"css","id":4,"text":")" + esc(sheet) + R"("},{"op":"ins","id":4,"parent":3})";
  std::function<void(int)> walk = [&](int parent) {
    for (const int id : t.nodes.at(parent).children) {
      const Node& n = t.nodes.at(id);
      const std::string sid = std::to_string(id);
      if (n.tag.empty()) {
        out += R"(,{"op":"text","id":)" + sid + R"(,"data":")" + esc(n.text) + R"("})";
      } else {
        out += R"(,{"op":"el","id":)" + sid + R"(,"tag":")" + n.tag + R"(","attrs":[)";
        std::string attrs;
        for (const auto& [name, value] : n.attributes) {
          attrs += (attrs.empty() ? "" : ",") + std::string(R"([")") + name + R"(",")" + esc(value) + R"("])";
        }
        std::string style;
        for (const auto& [name, value] : n.style) style += name + ":" + value + ";";
        if (!style.empty()) attrs += (attrs.empty() ? "" : ",") + std::string(R"(["style",")") + esc(style) + R"("])";
        out += attrs + "]}";
      }
      out += R"(,{"op":"ins","id":)" + sid + R"(,"parent":)" + std::to_string(parent) + "}";
      if (!n.tag.empty()) walk(id);
    }
  };
  walk(3);
  return out + "]";
}

// A page to change: its sheet, the ops of its first markup (applied to the
// model too), the places the pointer may rest, the parents whose child
// lists change, and what the ops may set.
struct Page {
  const char* name;
  std::string sheet;
  std::vector<Op> markup;
  std::vector<int> fixed;  // the nodes never moved nor removed
  std::vector<std::pair<double, double>> pointers;
  std::vector<int> lists;
  std::vector<std::string> classes, tags;
  std::vector<std::pair<std::string, std::vector<std::string>>> attributes, properties;
  int height = 200;
};

struct Builder {
  std::vector<Op> ops;
  int el(int id, int parent, const std::string& tag, std::vector<std::pair<std::string, std::string>> attrs = {}) {
    ops.push_back({Op::kElement, id, 0, {}, tag, {}});
    for (const auto& [n, v] : attrs) {
      if (n == "style") {
        // Inline declarations go one by one, as the model keeps them.
        std::string rest = v;
        while (!rest.empty()) {
          const std::size_t semi = rest.find(';');
          const std::string decl = rest.substr(0, semi);
          rest = semi == std::string::npos ? "" : rest.substr(semi + 1);
          const std::size_t colon = decl.find(':');
          if (colon != std::string::npos) ops.push_back({Op::kStyle, id, 0, {}, decl.substr(0, colon), decl.substr(colon + 1)});
        }
      } else {
        ops.push_back({Op::kAttr, id, 0, {}, n, v});
      }
    }
    ops.push_back({Op::kInsert, id, parent, {}, {}, {}});
    return id;
  }
  void text(int id, int parent, const std::string& data) {
    ops.push_back({Op::kText, id, 0, {}, {}, data});
    ops.push_back({Op::kInsert, id, parent, {}, {}, {}});
  }
};

// A stage of fixed height holding the pointer's targets, absolutely placed
// so that no change moves them from under the pointer, beside changing
// in-flow content; a list and a row of quotes below it.
Page settings_page() {
  Page p;
  p.name = "settings";
  p.sheet =
      "body{margin:0;font:10px/14px sans-serif;color:#111}"
      "[data-role=stage]{position:relative;height:70px;overflow:hidden;background:#eee;counter-reset:c}"
      "[data-role=t]{position:absolute;top:10px;width:70px;height:40px;box-sizing:border-box;padding:2px;background:var(--c,#fff)}"
      "[data-role=t]:hover{background:#2563eb;color:#fff}"
      "[data-role=stage]:hover{box-shadow:inset 0 0 0 2px #f59e0b}"
      ".on [data-role=t]{border-left:6px solid #16a34a}"
      ".on + [data-role=t]{border-top:4px solid #a3a}"
      "[aria-checked=true] ~ [data-role=t]{border-right:5px solid #0a0}"
      "[data-role=t]:hover ~ [data-role=t]{border-bottom:3px solid #f00}"
      ".on [data-role=t]:hover{background:#7c3aed}"
      "[data-k=a] [data-role=t]:hover::after{content:'*' counter(c)}"
      "[data-role=t]::before{content:counter(c) '. ';counter-increment:c}"
      ".hl::after{content:' [' attr(data-k) ']'}"
      "[data-role=stage] > :first-child{color:#c00}"
      "[data-role=stage] > :last-child{text-decoration:underline}"
      "details{position:absolute;left:170px;top:10px;width:90px;background:#fff}"
      "summary{display:block;height:20px;list-style:none}"
      "summary:hover{background:#2563eb;color:#fff}"
      "details[open] summary{border-left:4px solid #0a0}"
      "[data-role=stage]:hover + ul li:first-child{background:#cfc}"
      "ul{margin:0;padding:0 0 0 20px;list-style:none;counter-reset:li}"
      "li{counter-increment:li}li::before{content:counter(li) ') '}"
      "li:nth-child(2n){background:#ddd}li:nth-last-child(1){font-weight:bold}li:empty{min-height:4px;background:#f0f}"
      "q{quotes:'«' '»' '<' '>'}.n{quotes:none}.cq{quotes:'[' ']' '(' ')'}"
      ".n q{color:#00a}.big{font-size:13px}.on{background:#fee}"
      ".row q:first-child::before{color:#c00}.row:hover q{color:#0a0}";
  Builder b;
  b.el(10, 3, "div", {{"data-role", "stage"}});
  b.text(11, 10, "flow");
  b.el(12, 10, "div", {{"data-role", "t"}, {"style", "left:10px"}});
  b.text(13, 12, "one");
  b.el(14, 10, "div", {{"data-role", "t"}, {"style", "left:90px"}});
  b.text(15, 14, "two");
  b.el(16, 10, "details");
  b.el(17, 16, "summary");
  b.text(18, 17, "more");
  b.el(19, 16, "div");
  b.text(20, 19, "shown");
  b.el(30, 3, "ul");
  b.el(31, 30, "li");
  b.text(32, 31, "first");
  b.el(33, 30, "li", {{"class", "hl"}, {"data-k", "b"}});
  b.el(34, 33, "q");
  b.text(35, 34, "said");
  b.el(40, 3, "div", {{"class", "row"}});
  b.el(41, 40, "q");
  b.text(42, 41, "a");
  b.el(43, 41, "q");
  b.text(44, 43, "b");
  b.el(45, 40, "span");
  b.text(46, 45, "tail");
  p.markup = b.ops;
  p.fixed = {10, 12, 13, 14, 15, 16, 17, 18, 30, 40};
  p.pointers = {{40, 30}, {120, 30}, {200, 20}, {290, 60}};
  p.lists = {10, 30, 31, 33, 40, 41, 45, 19};
  p.classes = {"on", "hl", "n", "cq", "big", "on hl", "n big", ""};
  p.tags = {"li", "q", "span", "em", "div"};
  p.attributes = {{"aria-checked", {"true", "false"}}, {"data-k", {"a", "b", ""}}, {"open", {""}}, {"title", {"x"}}};
  p.properties = {{"--c", {"#fde68a", "#bbf7d0", ""}}, {"color", {"#b91c1c", ""}},
                  {"padding-left", {"6px", ""}}, {"quotes", {"none", "'{' '}'", ""}}};
  return p;
}

// Structural selectors and counters over lists, with a hovered list item
// that no change moves (the first of a fixed list at the top).
Page lists_page() {
  Page p;
  p.name = "lists";
  p.sheet =
      "body{margin:0;font:10px/14px sans-serif}"
      "[data-role=top]{position:relative;height:40px;background:#f3f4f6}"
      "[data-role=h]{position:absolute;left:0;top:0;width:120px;height:30px;background:#fff}"
      "[data-role=h]:hover{background:#1d4ed8;color:#fff}[data-role=top]:hover ~ ol > :first-child{background:#fca5a5}"
      "[data-role=h]:hover + [data-role=s]{background:#fcd34d}[data-role=s]{position:absolute;left:140px;top:0;width:60px;height:30px}"
      ".x [data-role=h]{border-left:5px solid #0f0}[data-m] > [data-role=s]::after{content:attr(data-m)}"
      "ol{margin:0;padding:0;list-style:none;counter-reset:n 3}"
      "ol > *{counter-increment:n 2}ol > *::before{content:counter(n) '-'}"
      "ol > :nth-child(odd){background:#e0e7ff}ol > :nth-child(3n+1)::after{content:'!'}"
      ":last-child > b{color:#c00}b:only-child{font-style:italic}"
      ".x ol > *{border-top:1px solid #999}.x ~ * li{color:#070}"
      "li:first-child:last-child{background:#fee}.rev{counter-increment:n -1}"
      "q{quotes:'<' '>'}.q2 q{quotes:'{' '}'}q.q2{quotes:none}";
  Builder b;
  b.el(10, 3, "div", {{"data-role", "top"}});
  b.el(11, 10, "div", {{"data-role", "h"}});
  b.text(12, 11, "hover");
  b.el(13, 10, "div", {{"data-role", "s"}});
  b.text(14, 13, "s");
  b.el(20, 3, "ol");
  for (int i = 0; i < 3; ++i) {
    b.el(21 + 3 * i, 20, "li");
    b.el(22 + 3 * i, 21 + 3 * i, "b");
    b.text(23 + 3 * i, 22 + 3 * i, "item");
  }
  b.el(40, 3, "div");
  b.el(41, 40, "q");
  b.text(42, 41, "q");
  p.markup = b.ops;
  p.fixed = {10, 11, 12, 13, 20, 40};
  p.pointers = {{40, 15}, {160, 15}};
  p.lists = {20, 21, 24, 27, 40, 41, 13};
  p.classes = {"x", "rev", "q2", ""};
  p.tags = {"li", "b", "q", "span"};
  p.attributes = {{"data-m", {"m", ""}}, {"class", {"x"}}};
  p.properties = {{"--k", {"1", ""}}, {"background-color", {"#ccc", ""}}, {"quotes", {"none", "'/' '/'", ""}}};
  return p;
}

// Quotes given by classes that only their subjects read.
Page quotes_page() {
  Page p;
  p.name = "quotes";
  p.sheet = "body{margin:0;font:10px/14px sans-serif}q{background:#fde68a}.n{quotes:none}.b{quotes:'<' '>'}";
  Builder b;
  b.el(10, 3, "div");
  b.el(11, 10, "q");
  b.text(12, 11, "What saw");
  b.el(13, 3, "div");
  b.el(14, 13, "q");
  b.text(15, 14, "What saw");
  b.el(16, 14, "q");
  b.text(17, 16, "inner");
  p.markup = b.ops;
  p.fixed = {10, 13};
  p.pointers = {{300, 150}};
  p.lists = {10, 11, 13, 14, 16};
  p.classes = {"n", "b", ""};
  p.tags = {"q", "span"};
  p.attributes = {{"data-k", {"a"}}};
  p.properties = {{"quotes", {"none", "'/' '/'", ""}}};
  return p;
}

// A table of relatively placed rows whose cells take border colours, offsets
// and sizes one by one, its borders separate or collapsed by a class, a
// hovered cell in its first row for the known sequences; rows and cells
// come, go and move.
Page table_page() {
  Page p;
  p.name = "table";
  p.sheet =
      "body{margin:0;font:10px/14px sans-serif}"
      "table{border-spacing:2px;background:#f3f4f6}table.c{border-collapse:collapse}"
      "td{border:2px solid #888;padding:1px 3px}tr{position:relative}"
      "td:hover{background:#1d4ed8;color:#fff}tr:hover + tr td{border-top-color:#f59e0b}"
      ".w td{border-width:4px}.hl{background:#fde68a}td:first-child{border-left-style:dashed}";
  Builder b;
  b.el(10, 3, "table", {{"class", "c"}});
  b.el(11, 10, "tbody");
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  for (int r = 0; r < 4; ++r) {
    const int tr = 20 + r * 10;
    b.el(tr, 11, "tr", r == 2 ? Attributes{{"style", "top:3px"}} : Attributes{});
    for (int c = 1; c <= 3; ++c) {
      b.el(tr + c, tr, "td", r == 1 && c == 2 ? Attributes{{"style", "border-color:#0a0"}} : Attributes{});
      b.text(tr + c + 4, tr + c, "r" + std::to_string(r) + "c" + std::to_string(c));
    }
  }
  p.markup = b.ops;
  p.fixed = {10, 11, 20, 21, 25};
  // On cells that offsets, removals and moves take from under the pointer
  // or bring under it, and beside the table.
  p.pointers = {{12, 8}, {50, 30}, {80, 62}, {20, 50}, {300, 150}};
  p.lists = {11, 20, 30, 40, 50};
  p.tags = {"td", "tr"};
  p.classes = {"c", "w", "hl", "c w", ""};
  p.attributes = {{"title", {"x"}}, {"colspan", {"2"}}};
  p.properties = {{"border-color", {"#c33", "#33c", ""}}, {"border-top-color", {"#0c0", ""}}, {"top", {"5px", "-2px", ""}},
                  {"left", {"4px", ""}}, {"background-color", {"#ccc", ""}}, {"color", {"#b91c1c", ""}},
                  {"padding-left", {"8px", ""}}, {"width", {"40px", ""}}, {"position", {"static", ""}}};
  return p;
}

// A random op sequence over the page, in batches, made against the model.
std::vector<std::vector<Op>> random_sequence(const Page& page, Tree tree, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto one_of = [&](const auto& list) -> const auto& { return list[pick(list.size())]; };
  int next_id = 1000;
  std::vector<std::vector<Op>> batches(1 + pick(6));
  for (std::vector<Op>& batch : batches) {
    const std::size_t count = 1 + pick(3);
    for (std::size_t k = 0; k < count; ++k) {
      std::vector<int> elements, texts, movable;
      for (const auto& [id, n] : tree.nodes) {
        if (!tree.attached(id) || id == 3) continue;
        (n.tag.empty() ? texts : elements).push_back(id);
        if (!n.fixed) movable.push_back(id);
      }
      std::vector<int> lists;
      for (const int id : page.lists) {
        if (tree.nodes.contains(id) && tree.attached(id)) lists.push_back(id);
      }
      std::vector<Op> made;
      switch (pick(9)) {
        case 0:
        case 1: {  // a new element or text at either end of a list
          if (lists.empty()) break;
          const int parent = one_of(lists);
          const int id = next_id++;
          const std::vector<int>& children = tree.nodes.at(parent).children;
          const std::optional<int> before =
              pick(2) == 0 && !children.empty() ? std::optional<int>(children.front()) : std::nullopt;
          if (pick(3) == 0) {
            made.push_back({Op::kText, id, 0, {}, {}, one_of(std::vector<std::string>{"w", "new text", "x y"})});
          } else {
            made.push_back({Op::kElement, id, 0, {}, one_of(page.tags), {}});
            if (pick(2) == 0) made.push_back({Op::kAttr, id, 0, {}, "class", one_of(page.classes)});
            made.push_back({Op::kInsert, id, parent, before, {}, {}});
            const int text = next_id++;
            if (pick(3) != 0) {
              made.push_back({Op::kText, text, 0, {}, {}, "n"});
              made.push_back({Op::kInsert, text, id, {}, {}, {}});
            }
            break;
          }
          made.push_back({Op::kInsert, id, parent, before, {}, {}});
          break;
        }
        case 2: {  // the first or last child of a list removed
          if (lists.empty()) break;
          const std::vector<int>& children = tree.nodes.at(one_of(lists)).children;
          if (children.empty()) break;
          const int id = pick(2) == 0 ? children.front() : children.back();
          if (!tree.nodes.at(id).fixed) made.push_back({Op::kRemove, id, 0, {}, {}, {}});
          break;
        }
        case 3: {  // a node moved to either end of a list
          if (lists.empty() || movable.empty()) break;
          const int id = one_of(movable), parent = one_of(lists);
          if (tree.inside(parent, id)) break;
          const std::vector<int>& children = tree.nodes.at(parent).children;
          const std::optional<int> before =
              pick(2) == 0 && !children.empty() && children.front() != id ? std::optional<int>(children.front())
                                                                           : std::nullopt;
          made.push_back({Op::kInsert, id, parent, before, {}, {}});
          break;
        }
        case 4: {  // a class
          const int id = one_of(elements);
          if (id == 4) break;
          made.push_back({Op::kAttr, id, 0, {}, "class", one_of(page.classes)});
          break;
        }
        case 5: {  // another attribute set or removed
          const int id = one_of(elements);
          if (id == 4) break;
          const auto& [name, values] = one_of(page.attributes);
          if (pick(4) == 0) {
            made.push_back({Op::kRemoveAttr, id, 0, {}, name, {}});
          } else {
            made.push_back({Op::kAttr, id, 0, {}, name, one_of(values)});
          }
          break;
        }
        case 6:
        case 7: {  // an inline declaration or custom property
          const int id = one_of(elements);
          if (id == 4) break;
          const auto& [name, values] = one_of(page.properties);
          made.push_back({Op::kStyle, id, 0, {}, name, one_of(values)});
          break;
        }
        case 8: {  // a text edit
          if (texts.empty()) break;
          made.push_back({Op::kData, one_of(texts), 0, {}, {}, one_of(std::vector<std::string>{"edited", "", "a b c"})});
          break;
        }
      }
      for (const Op& op : made) {
        apply(tree, op);
        batch.push_back(op);
      }
    }
  }
  return batches;
}

std::string batch_json(const std::vector<Op>& batch) {
  std::string out = "[";
  for (const Op& op : batch) out += (out.size() > 1 ? "," : "") + json_of(op);
  return out + "]";
}

// The drawing modes compared: layered and flat, or the one QM_RESTYLE_MODE
// names ("layered", "flat").
std::vector<bool> modes() {
  const char* mode = std::getenv("QM_RESTYLE_MODE");
  if (mode && std::string(mode) == "layered") return {true};
  if (mode && std::string(mode) == "flat") return {false};
  return {true, false};
}

// Where a sequence's pictures part: empty when they agree.
std::string mismatch(const Page& page, const std::pair<double, double>& pointer,
                     const std::vector<std::vector<Op>>& batches) {
  Tree tree;
  tree.nodes[3].tag = "body";
  for (const Op& op : page.markup) apply(tree, op);
  for (const int id : page.fixed) tree.nodes.at(id).fixed = true;
  for (const auto& batch : batches) {
    for (const Op& op : batch) apply(tree, op);
  }
  std::string page_ops = batch_json(page.markup);
  page_ops = paint_png::test_support::sheet_page(page.sheet, page_ops.substr(1, page_ops.size() - 2));
  const std::string fresh = fresh_ops(tree, page.sheet);
  const auto hover = [&](Fixture& f) {
    f.r->hover_input(0, 0, pointer.first, pointer.second);
    if (std::getenv("QM_RESTYLE_TAP")) {
      helper::PointerMessage m;
      m.x = pointer.first, m.y = pointer.second, m.phase = 0, m.mouse = true;
      f.r->pointer_input(m);
      m.phase = 2;
      f.r->pointer_input(m);
    }
  };
  for (const bool layers : modes()) {
    Fixture whole(1);
    whole.r->core().layers_enabled = layers;
    whole.clock = 100;
    whole.ops(fresh);
    whole.r->frame_tick();
    hover(whole);
    whole.clock = 200;
    whole.r->frame_tick();
    const paint_png::Surface expected = draw(whole, page.height);
    Fixture f(1);
    f.r->core().layers_enabled = layers;
    f.clock = 100;
    f.ops(page_ops);
    f.r->frame_tick();
    hover(f);
    double at = 100;
    for (const auto& batch : batches) {
      f.clock = at += 50;
      f.ops(batch_json(batch));
      f.r->frame_tick();
    }
    f.clock = at + 50;
    f.r->frame_tick();
    if (f.r->core().widget_height != whole.r->core().widget_height) {
      return std::string(layers ? "layered" : "flat") + ": height " + std::to_string(f.r->core().widget_height) +
             " against " + std::to_string(whole.r->core().widget_height);
    }
    const paint_png::Surface got = draw(f, page.height);
    const paint_png::Comparison c = paint_png::compare(expected.get(), got.get(), 1);
    if (!c.same_size || c.within != c.pixels) {
      // QM_RESTYLE_PICTURES names a folder for the two pictures of a mismatch.
      if (const char* dir = std::getenv("QM_RESTYLE_PICTURES"); dir && *dir) {
        std::string error;
        paint_png::write_png(expected.get(), std::string(dir) + "/fresh.png", error);
        paint_png::write_png(got.get(), std::string(dir) + (layers ? "/layered.png" : "/flat.png"), error);
      }
      return std::string(layers ? "layered" : "flat") + ": " + std::to_string(c.pixels - c.within) + " pixels differ";
    }
  }
  return {};
}

// The failing sequence made smaller while it still fails: whole batches,
// then single ops, left out one at a time.
std::vector<std::vector<Op>> shrink(const Page& page, const std::pair<double, double>& pointer,
                                    std::vector<std::vector<Op>> batches) {
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t i = 0; i < batches.size(); ++i) {
      std::vector<std::vector<Op>> fewer = batches;
      fewer.erase(fewer.begin() + static_cast<long>(i));
      if (!mismatch(page, pointer, fewer).empty()) {
        batches = std::move(fewer);
        progress = true;
        --i;
      }
    }
    for (std::size_t i = 0; i < batches.size(); ++i) {
      for (std::size_t k = 0; k < batches[i].size(); ++k) {
        std::vector<std::vector<Op>> fewer = batches;
        fewer[i].erase(fewer[i].begin() + static_cast<long>(k));
        if (fewer[i].empty()) fewer.erase(fewer.begin() + static_cast<long>(i));
        if (!mismatch(page, pointer, fewer).empty()) {
          batches = std::move(fewer);
          progress = true;
          if (i >= batches.size()) break;
          --k;
        }
      }
    }
  }
  return batches;
}

std::uint64_t environment_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The number of sequences CI runs per page: about 60 s of CPU in all in the
// optimised build, a tenth of them under the sanitizers.
#if defined(QM_SANITIZED)
constexpr std::uint64_t kSequences = 200;
#else
constexpr std::uint64_t kSequences = 2000;
#endif

// Sequences found by hand and by this checker, each against its fresh page.
TEST(RestyleDifferential, KnownSequencesDrawAsTheirFinalMarkup) {
  const Page settings = settings_page(), lists = lists_page(), quotes = quotes_page(), table = table_page();
  const struct {
    const Page& page;
    std::pair<double, double> pointer;
    std::vector<std::vector<Op>> batches;
  } cases[] = {
      // A class that a descendant combinator reads, on the hovered target's parent.
      {settings, {40, 30}, {{{Op::kAttr, 10, 0, {}, "class", "on"}}}},
      // The same class on the previous sibling of the hovered target.
      {settings, {120, 30}, {{{Op::kAttr, 12, 0, {}, "class", "on"}}}},
      {settings, {120, 30}, {{{Op::kAttr, 12, 0, {}, "aria-checked", "true"}}}},
      // The hovered summary's details opened, as a tap's default action does.
      {settings, {200, 20}, {{{Op::kAttr, 16, 0, {}, "open", ""}}}},
      // A class giving quotes on the q itself, and on its parent.
      {settings, {290, 60}, {{{Op::kAttr, 41, 0, {}, "class", "n"}}}},
      {settings, {290, 60}, {{{Op::kAttr, 43, 0, {}, "class", "cq"}}}},
      {lists, {40, 15}, {{{Op::kAttr, 41, 0, {}, "class", "q2"}}}},
      {lists, {40, 15}, {{{Op::kAttr, 40, 0, {}, "class", "q2"}}}},
      {quotes, {300, 150}, {{{Op::kAttr, 11, 0, {}, "class", "n"}}}},
      {quotes, {300, 150}, {{{Op::kAttr, 11, 0, {}, "class", "b"}}}},
      {quotes, {300, 150}, {{{Op::kAttr, 16, 0, {}, "class", "n"}}, {{Op::kAttr, 14, 0, {}, "class", "b"}}}},
      // A new q with its class, inside a q and beside one.
      {quotes,
       {300, 150},
       {{{Op::kElement, 20, 0, {}, "q", {}}, {Op::kAttr, 20, 0, {}, "class", "b"}, {Op::kText, 21, 0, {}, {}, "x"},
         {Op::kInsert, 21, 20, {}, {}, {}}, {Op::kInsert, 20, 14, {}, {}, {}}}}},
      {quotes,
       {300, 150},
       {{{Op::kElement, 20, 0, {}, "q", {}}, {Op::kAttr, 20, 0, {}, "class", "n"}, {Op::kText, 21, 0, {}, {}, "x"},
         {Op::kInsert, 21, 20, {}, {}, {}}, {Op::kInsert, 20, 10, {}, {}, {}}}}},
      // Quotes that reach a nested q: a class on the outer one, an inline
      // declaration on their parent, a q moved into another.
      {quotes, {300, 150}, {{{Op::kAttr, 14, 0, {}, "class", "n"}}}},
      {quotes, {300, 150}, {{{Op::kStyle, 13, 0, {}, "quotes", "none"}}}},
      {quotes, {300, 150}, {{{Op::kInsert, 14, 10, {}, {}, {}}}}},
      // Quote marks made again after more restyles than a box takes content
      // from rules, then a parent's quotes:none that they must follow.
      {quotes,
       {300, 150},
       {{{Op::kElement, 20, 0, {}, "span", {}}, {Op::kInsert, 20, 16, {}, {}, {}}},
        {{Op::kData, 17, 0, {}, {}, "edited"}},
        {{Op::kInsert, 20, 11, {}, {}, {}}},
        {{Op::kData, 12, 0, {}, {}, ""}},
        {{Op::kStyle, 13, 0, {}, "quotes", "none"}}}},
      // A text edit under the hovered stage: its counters and generated
      // boxes drawn after the hover restyle.
      {settings, {290, 60}, {{{Op::kData, 15, 0, {}, {}, "a b c"}}}},
      // A structural change before the hovered target.
      {settings, {40, 30}, {{{Op::kRemove, 11, 0, {}, {}, {}}}}},
      // A custom property on a list item that holds content, and on its
      // list: the item's rules are matched again, :empty with its children.
      {settings, {200, 20}, {{{Op::kStyle, 33, 0, {}, "--c", "#bbf7d0"}}}},
      {settings, {290, 60}, {{{Op::kStyle, 30, 0, {}, "--c", "#bbf7d0"}}}},
      // A cell's border colour and a row's offset set where no inline style
      // was, changed again, then removed, frame after frame; then the same
      // with separate borders.
      {table,
       {12, 8},
       {{{Op::kStyle, 33, 0, {}, "border-color", "#c33"}, {Op::kStyle, 30, 0, {}, "top", "4px"}},
        {{Op::kStyle, 33, 0, {}, "border-color", "#33c"}, {Op::kStyle, 30, 0, {}, "top", "7px"}},
        {{Op::kStyle, 43, 0, {}, "border-top-color", "#0c0"}, {Op::kStyle, 40, 0, {}, "top", "-2px"}},
        {{Op::kStyle, 33, 0, {}, "border-color", ""}, {Op::kStyle, 30, 0, {}, "top", ""}}}},
      {table,
       {12, 8},
       {{{Op::kAttr, 10, 0, {}, "class", ""}},
        {{Op::kStyle, 22, 0, {}, "border-color", "#c33"}, {Op::kStyle, 40, 0, {}, "top", "4px"}},
        {{Op::kStyle, 32, 0, {}, "border-color", "#33c"}, {Op::kStyle, 40, 0, {}, "left", "3px"}}}},
      // A cell removed, and a text moved into the body of the table, in layered mode.
      {table, {300, 150}, {{{Op::kRemove, 33, 0, {}, {}, {}}}}},
      {table, {300, 150}, {{{Op::kInsert, 45, 11, 37, {}, {}}}}},
      // Offsets that take the hovered cell from under the pointer, and one
      // that brings another cell under it.
      {table, {12, 8}, {{{Op::kStyle, 20, 0, {}, "top", "20px"}}}},
      {table, {12, 8}, {{{Op::kStyle, 20, 0, {}, "left", "40px"}}, {{Op::kStyle, 20, 0, {}, "left", ""}}}},
      {table, {12, 27}, {{{Op::kStyle, 30, 0, {}, "top", "-18px"}}}},
  };
  for (const auto& c : cases) {
    const std::string found = mismatch(c.page, c.pointer, c.batches);
    std::string text;
    for (const auto& batch : c.batches) text += batch_json(batch);
    EXPECT_EQ(found, "") << c.page.name << " " << text;
  }
}

TEST(RestyleDifferential, RandomSequencesDrawAsTheirFinalMarkup) {
  const std::uint64_t count = environment_number("QM_RESTYLE_SEQUENCES", kSequences);
  const std::uint64_t first = environment_number("QM_RESTYLE_SEED", 1);
  int failures = 0;
  std::vector<Page> pages = {settings_page(), lists_page(), table_page()};
  if (environment_number("QM_RESTYLE_QUOTES", 0) != 0) pages.push_back(quotes_page());
  for (const Page& page : pages) {
    Tree tree;
    tree.nodes[3].tag = "body";
    for (const Op& op : page.markup) apply(tree, op);
    for (const int id : page.fixed) tree.nodes.at(id).fixed = true;
    for (std::uint64_t seed = first; seed < first + count && failures < static_cast<int>(environment_number("QM_RESTYLE_FAILURES", 3)); ++seed) {
      std::mt19937 rng(static_cast<std::uint32_t>(seed));
      const std::pair<double, double> pointer = page.pointers[rng() % page.pointers.size()];
      const std::vector<std::vector<Op>> batches = random_sequence(page, tree, rng);
      const std::string found = mismatch(page, pointer, batches);
      if (found.empty()) continue;
      ++failures;
      const std::vector<std::vector<Op>> small = shrink(page, pointer, batches);
      std::string text;
      for (const auto& batch : small) text += "  " + batch_json(batch) + "\n";
      ADD_FAILURE() << page.name << " seed " << seed << ", pointer at " << pointer.first << "," << pointer.second
                    << ": " << found << "\nshrunk (" << mismatch(page, pointer, small) << "):\n"
                    << text;
    }
  }
}

}  // namespace
