#include <gtest/gtest.h>

#include "folia/document/template_index.h"
#include "folia/names/text_pieces.h"
#include "folia/patch/morph.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

// The patch code's answers, settable.
struct FakeServices : MorphServices {
  bool fit = true;
  bool in_place = true;
  bool matters = false;
  int sheet_questions = 0;

  bool text_fit_pieces(const Document&, DocumentContainerHandle&, const std::vector<ElementId>& ids,
                       std::string_view text, std::vector<std::string>& pieces) override {
    if (!fit || ids.empty()) return false;
    std::vector<std::string> out;
    split_text_into_pieces(text, [&](std::string_view piece, bool) { out.emplace_back(piece); });
    if (out.size() != ids.size()) return false;
    pieces = std::move(out);
    return true;
  }
  bool element_update_in_place(const Document&, DocumentContainerHandle&, ElementId, std::string_view, bool,
                               const std::map<std::string, std::string>&, bool) override {
    return in_place;
  }
  bool rule_selects_style_attribute(StringIdTable& names, const CssSelector& selector) override {
    ++sheet_questions;
    for (const CssSelector* s = &selector; s; s = s->left.get()) {
      for (const CssSimpleSelector& simple : s->simple) {
        if (simple.kind == CssSimpleSelector::kAttribute && *names.name(simple.name) == "style") return true;
      }
    }
    return false;
  }
  bool style_change_matters_to_generated_content(std::string_view, std::string_view) override { return matters; }
};

// The runs of unkeyed children a morph may keep (MorphContext::keep_head ...).
struct Runs {
  bool head = false, tail = false, head_edge = false, tail_edge = false;
};

struct MorphFixture : DocFixture {
  explicit MorphFixture(std::string_view html) {
    build(html);
    document_build_template_index(doc);
  }
  // Morphs the document's tree into the tree of `html`.
  bool morph(std::string_view html, bool rebuild_siblings = false, bool keys_disabled = false, Runs runs = {}) {
    new_html = std::string(html);
    new_tree = tansy::HtmlParseOutput{};
    tansy::tansy_parse(new_tree, new_html.data(), new_html.size());
    result.emplace(doc, ctx, *doc.parse_tree, doc.html, new_tree, new_html, services);
    result->rebuild_siblings = rebuild_siblings;
    result->keys_disabled = keys_disabled;
    result->keep_head = runs.head;
    result->keep_tail = runs.tail;
    result->head_edge = runs.head_edge;
    result->tail_edge = runs.tail_edge;
    return morph_children(*result, doc.parse_tree->document, new_tree.document, false, 0, false);
  }
  ElementId by_attr(std::string_view name, std::string_view value) {
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      auto it = doc.elements[i].attributes.find(std::string(name));
      if (it != doc.elements[i].attributes.end() && it->second == value) return i;
    }
    ADD_FAILURE() << "no [" << name << "=" << value << "]";
    return 0;
  }
  std::size_t tag_elements() {
    std::size_t n = 0;
    for (ElementId i = 0; i < doc.elements.size(); ++i) n += doc.elements[i].is_tag();
    return n;
  }
  bool nothing_to_update() const {
    return result->style_updates.empty() && result->attribute_updates.empty() && result->child_replacements.empty() &&
           result->text_updates.empty();
  }

  FakeServices services;
  std::string new_html;
  tansy::HtmlParseOutput new_tree;
  std::optional<MorphContext> result;
};

constexpr std::string_view kPage = "<!doctype html><html><head><title>t</title></head><body>"
                                   "<p id=p style=\"color:red\">hello world</p><div id=d><i>x</i></div></body></html>";

TEST(Morph, IdenticalHtmlKeepsEverything) {
  MorphFixture f(kPage);
  ASSERT_TRUE(f.morph(kPage));
  EXPECT_TRUE(f.nothing_to_update());
  EXPECT_EQ(f.result->kept_elements.size(), f.tag_elements());
  EXPECT_EQ(f.result->kept_texts.size(), 2u);  // hello world, x (the title is compared whole)
  // The kept text keeps the elements of its pieces.
  EXPECT_EQ(f.result->kept_texts[0].elements.size(), 3u);
}

TEST(Morph, ChangedWord) {
  MorphFixture f(kPage);
  std::string one_word(kPage);
  one_word.replace(one_word.find("world"), 5, "there");
  ASSERT_TRUE(f.morph(one_word));
  ASSERT_EQ(f.result->text_updates.size(), 1u);
  EXPECT_EQ(f.result->text_updates[0].pieces, (std::vector<std::string>{"hello", " ", "there"}));
  EXPECT_TRUE(f.result->child_replacements.empty());

  // A different piece count rebuilds the paragraph's child list.
  std::string more(kPage);
  more.replace(more.find("world"), 5, "big world");
  ASSERT_TRUE(f.morph(more));
  EXPECT_TRUE(f.result->text_updates.empty());
  ASSERT_EQ(f.result->child_replacements.size(), 1u);
  const ChildReplacement& r = f.result->child_replacements[0];
  EXPECT_EQ(r.parent, f.by_attr("id", "p"));
  EXPECT_EQ(r.changed, (std::vector<std::uint8_t>{1}));
  EXPECT_TRUE(r.child_ids[0].empty());
}

TEST(Morph, KeyedChildren) {
  constexpr std::string_view kList =
      "<!doctype html><ul><li data-fo-id=a>A</li><li data-fo-id=b>B</li><li data-fo-id=c>C</li></ul>";
  MorphFixture f(kList);
  ElementId a = f.by_attr("data-fo-id", "a"), b = f.by_attr("data-fo-id", "b"), c = f.by_attr("data-fo-id", "c");
  ASSERT_TRUE(f.morph("<!doctype html><ul><li data-fo-id=c>C</li><li data-fo-id=a>A</li><li data-fo-id=b>B</li></ul>"));
  ASSERT_EQ(f.result->child_replacements.size(), 1u);
  const ChildReplacement& r = f.result->child_replacements[0];
  EXPECT_EQ(r.changed, (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(r.child_ids, (std::vector<std::vector<ElementId>>{{c}, {a}, {b}}));

  // Keys off: every child is built anew.
  ASSERT_TRUE(f.morph("<!doctype html><ul><li data-fo-id=c>C</li><li data-fo-id=a>A</li><li data-fo-id=b>B</li></ul>",
                      false, true));
  EXPECT_EQ(f.result->child_replacements.at(0).changed, (std::vector<std::uint8_t>{1, 1, 1}));

  // A key used twice makes both of its items new; a new item without key too.
  ASSERT_TRUE(f.morph("<!doctype html><ul><li data-fo-id=a>A</li><li data-fo-id=a>B</li><li data-fo-id=c>C</li>"
                      "<li>D</li></ul>"));
  EXPECT_EQ(f.result->child_replacements.at(0).changed, (std::vector<std::uint8_t>{1, 1, 0, 1}));
  EXPECT_EQ(f.result->child_replacements.at(0).child_ids[2], std::vector<ElementId>{c});
}

TEST(Morph, UnkeyedRunsAtTheEndsOfListsOfUnequalLength) {
  constexpr std::string_view kList =
      "<!doctype html><ul><li class=a>A</li><li class=b>B</li><li class=c>C</li></ul>";
  struct Case {
    const char* items;
    bool head, tail, head_edge, tail_edge;
    std::vector<std::uint8_t> changed;
    std::vector<const char*> kept;  // the class of the element each new item keeps, "" for none
  };
  const Case cases[] = {
      // An append keeps the run before it; where a selector asks whether an
      // element follows, the run's last element is rebuilt too.
      {"ABCD", true, false, false, false, {0, 0, 0, 1}, {"a", "b", "c", ""}},
      {"ABCD", true, false, true, false, {0, 0, 1, 1}, {"a", "b", "", ""}},
      // A prepend keeps the run after it, its first element rebuilt where a
      // selector asks whether an element precedes.
      {"DABC", false, true, false, false, {1, 0, 0, 0}, {"", "a", "b", "c"}},
      {"DABC", false, true, false, true, {1, 1, 0, 0}, {"", "", "b", "c"}},
      // A removal keeps both runs.
      {"AC", true, true, false, false, {0, 0}, {"a", "c"}},
      // An element whose attributes changed ends its run.
      {"AXBc", true, true, false, false, {0, 1, 1, 1}, {"a", "", "", ""}},
      // Without either run every item is built anew.
      {"ABCD", false, false, false, false, {1, 1, 1, 1}, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    MorphFixture f(kList);
    std::string html = "<!doctype html><ul>";
    for (const char* i = c.items; *i; ++i) {
      const char item = *i;
      const bool changed_class = item >= 'a' && item <= 'z';
      const char upper = changed_class ? static_cast<char>(item - 'a' + 'A') : item;
      html += std::string("<li class=") + static_cast<char>(upper - 'A' + 'a') + (changed_class ? "2" : "") + ">" +
              upper + "</li>";
    }
    html += "</ul>";
    ASSERT_TRUE(f.morph(html, false, false, {c.head, c.tail, c.head_edge, c.tail_edge})) << c.items;
    ASSERT_EQ(f.result->child_replacements.size(), 1u) << c.items;
    const ChildReplacement& r = f.result->child_replacements[0];
    EXPECT_EQ(r.changed, c.changed) << c.items;
    ASSERT_EQ(r.child_ids.size(), c.kept.size()) << c.items;
    for (std::size_t k = 0; k < c.kept.size(); ++k) {
      const std::vector<ElementId> want =
          *c.kept[k] ? std::vector<ElementId>{f.by_attr("class", c.kept[k])} : std::vector<ElementId>{};
      EXPECT_EQ(r.child_ids[k], want) << c.items << " item " << k;
    }
  }
}

TEST(Morph, ProtectedListsGiveUp) {
  MorphFixture f(kPage);
  std::string comment(kPage);
  comment.replace(comment.find("<body>"), 0, "<!--x-->");
  EXPECT_FALSE(f.morph(comment));
  // A new element holding a listed tag cannot be built in place.
  std::string with_select(kPage);
  with_select.replace(with_select.find("<i>x</i>"), 8, "<b><select></select></b>");
  EXPECT_FALSE(f.morph(with_select));
}

TEST(Morph, StyleAttribute) {
  MorphFixture f(kPage);
  ElementId p = f.by_attr("id", "p");
  std::string blue(kPage);
  blue.replace(blue.find("color:red"), 9, "color:blue");
  ASSERT_TRUE(f.morph(blue));
  ASSERT_EQ(f.result->style_updates.size(), 1u);
  EXPECT_EQ(f.result->style_updates[0].element, p);
  EXPECT_EQ(f.result->style_updates[0].style, "color:blue");
  EXPECT_TRUE(f.result->attribute_updates.empty());

  // A custom property rebuilds the element.
  std::string custom(kPage);
  custom.replace(custom.find("color:red"), 9, "--x:1");
  ASSERT_TRUE(f.morph(custom));
  ASSERT_EQ(f.result->child_replacements.size(), 1u);
  EXPECT_EQ(f.result->child_replacements[0].changed, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_TRUE(f.result->style_updates.empty());

  // A generated box whose content may change: give up.
  ElementId box = element_create(f.doc, ElementKind::kAfter);
  f.el(box).parent = p;
  f.el(p).children.push_back(box);
  f.services.matters = true;
  EXPECT_FALSE(f.morph(blue));
  f.services.matters = false;
  EXPECT_TRUE(f.morph(blue));

  // A sheet that selects on style: give up; the answer is asked once.
  auto rule = std::make_shared<CssSelector>();
  CssSimpleSelector attr;
  attr.kind = CssSimpleSelector::kAttribute;
  attr.name = f.names.intern("style");
  rule->simple.push_back(attr);
  f.doc.author_sheet.selectors.push_back(rule);
  f.doc.style_attr_selected = -1;
  f.services.sheet_questions = 0;
  EXPECT_FALSE(f.morph(blue));
  EXPECT_FALSE(f.morph(blue));
  EXPECT_EQ(f.services.sheet_questions, 1);
}

TEST(Morph, OtherAttributes) {
  MorphFixture f(kPage);
  std::string titled(kPage);
  titled.replace(titled.find("<div id=d>"), 10, "<div id=d title=x>");
  ASSERT_TRUE(f.morph(titled));
  ASSERT_EQ(f.result->attribute_updates.size(), 1u);
  EXPECT_EQ(f.result->attribute_updates[0].attributes, (std::map<std::string, std::string>{{"id", "d"}, {"title", "x"}}));
  f.services.in_place = false;
  ASSERT_TRUE(f.morph(titled));
  EXPECT_TRUE(f.result->attribute_updates.empty());
  EXPECT_EQ(f.result->child_replacements.at(0).changed, (std::vector<std::uint8_t>{0, 1}));
}

TEST(Morph, SelectTextareaAndScript) {
  MorphFixture select("<!doctype html><select><option>a</option></select>");
  EXPECT_FALSE(select.morph("<!doctype html><select><option>b</option></select>"));

  MorphFixture area("<!doctype html><p>x</p><textarea>a</textarea>");
  ASSERT_TRUE(area.morph("<!doctype html><p>x</p><textarea>b</textarea>"));
  ASSERT_EQ(area.result->child_replacements.size(), 1u);
  EXPECT_EQ(area.result->child_replacements[0].changed, (std::vector<std::uint8_t>{0, 1}));

  // A script is rebuilt, and a list holding one cannot be replaced in place,
  // so the whole document is rebuilt.
  MorphFixture script("<!doctype html><p>x</p><script>a</script>");
  EXPECT_FALSE(script.morph("<!doctype html><p>x</p><script>b</script>"));
  // The script element itself asks for a rebuild.
  ElementId script_element = 0;
  for (ElementId i = 0; i < script.doc.elements.size(); ++i) {
    if (script.doc.elements[i].kind == ElementKind::kScript) script_element = i;
  }
  tansy::NodeIndex old_node = 0, new_node = 0;
  for (const auto& [node, ids] : script.doc.node_elements) {
    if (ids.to_vector() == std::vector<ElementId>{script_element}) old_node = node;
  }
  for (tansy::NodeIndex i = 0; i < script.new_tree.nodes.size(); ++i) {
    const tansy::HtmlNode& n = script.new_tree.nodes[i];
    if (n.type == tansy::kNodeElement && tansy::node_element(n).tag == tansy::node_element(
            script.doc.parse_tree->nodes.at(old_node)).tag) {
      new_node = i;
    }
  }
  EXPECT_EQ(morph_element(*script.result, old_node, new_node, script_element, false), kMorphRebuild);
}

TEST(Morph, RebuildSiblings) {
  MorphFixture f(kPage);
  std::string custom(kPage);
  custom.replace(custom.find("color:red"), 9, "--x:1");
  ASSERT_TRUE(f.morph(custom, true));
  ASSERT_EQ(f.result->child_replacements.size(), 1u);
  EXPECT_EQ(f.result->child_replacements[0].changed, (std::vector<std::uint8_t>{1, 1}));
  // The cut-back drops what the kept sibling had recorded.
  for (const MorphKeptElement& k : f.result->kept_elements) EXPECT_NE(k.element, f.by_attr("id", "d"));
}

TEST(Morph, DeepParseTree) {
  // Far deeper than the element tree: the levels below the last built
  // element are compared as whole subtrees.
  auto deep = [](std::string_view title) {
    std::string html = "<!doctype html>";
    for (int i = 0; i < 200; ++i) html += "<div>";
    html += "<div title=" + std::string(title) + ">";
    for (int i = 0; i < 600; ++i) html += "<div>";
    return html;
  };
  MorphFixture f(deep("a"));
  ASSERT_TRUE(f.morph(deep("b")));
  EXPECT_EQ(f.result->child_replacements.size(), 1u);
  EXPECT_TRUE(f.morph(deep("a")));
  EXPECT_TRUE(f.nothing_to_update());
}

TEST(Morph, PatchedAttributeHoleIsTheCurrentValue) {
  constexpr std::string_view kOld = "<!doctype html><p class=\"a\">x</p>";
  MorphFixture f(kOld);
  ElementId p = f.find("p");
  // A patch rewrote the class "a" to "b" through its hole.
  ASSERT_TRUE(f.doc.template_ready);
  TemplateHole& hole = f.doc.template_holes.at(0);
  ASSERT_EQ(hole.attribute, "class");
  hole.text = "b";
  element_set_attribute(f.doc, f.names, p, "class", "b");

  // The whole HTML goes back to "a": that is a change.
  ASSERT_TRUE(f.morph(kOld));
  ASSERT_EQ(f.result->attribute_updates.size(), 1u);
  EXPECT_EQ(f.result->attribute_updates[0].attributes.at("class"), "a");
  // HTML with "b" matches what the element shows.
  ASSERT_TRUE(f.morph("<!doctype html><p class=\"b\">x</p>"));
  EXPECT_TRUE(f.nothing_to_update());
  // A different quote is no match for the hole.
  ASSERT_TRUE(f.morph("<!doctype html><p class='b'>x</p>"));
  EXPECT_EQ(f.result->attribute_updates.size(), 1u);
}

TEST(Morph, TextNodeElementIds) {
  MorphFixture f("<!doctype html><p>a b</p>");
  const tansy::HtmlParseOutput& tree = *f.doc.parse_tree;
  tansy::NodeIndex text = 0;
  for (tansy::NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].type == tansy::kNodeText) text = i;
  }
  EXPECT_EQ(text_node_element_ids(f.doc, text).size(), 3u);
  f.doc.template_holes.at(0).element_ids = {42};
  EXPECT_EQ(text_node_element_ids(f.doc, text), std::vector<ElementId>{42});
  f.doc.template_ready = false;
  EXPECT_EQ(text_node_element_ids(f.doc, text).size(), 3u);
  EXPECT_TRUE(text_node_element_ids(f.doc, 0).empty());
}

}  // namespace
}  // namespace folia
