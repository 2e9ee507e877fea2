/*
 * Parses whole documents and checks the finished tree: its printed shape, the flags that tell how
 * an element came to be or was closed, the error kinds, spans, positions and counters. Most tests
 * parse a string into a Parsed, then look elements up by tag or compare the dump. Others push
 * against the limits on open elements, cloned elements and stored errors, or use inputs large
 * enough to make repeated scans costly. The remaining ones check that reading a node as the wrong
 * type is fatal and that the command line dump prints the same kind of tree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "folia/tansy/html_parse.h"
#include "folia/tansy/parser.h"
#include "folia/tansy/queries.h"
#include "folia/tansy/tags.h"
#include "folia/tansy/tree_dump.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"

namespace {

using namespace folia::tansy;

// Keeps the source beside the output because the dump needs both.
struct Parsed {
  std::string text;
  HtmlParseOutput out;
  std::string dump() const { return dump_document(out, text.data(), text.size()); }
  // Elements with the tag (and namespace) in document order of creation.
  std::vector<NodeIndex> all(std::uint32_t tag, std::uint32_t ns = kNsHtml) const {
    std::vector<NodeIndex> r;
    for (NodeIndex i = 0; i < out.nodes.size(); ++i) {
      const HtmlNode& n = out.nodes[i];
      // Templates are a node type of their own but hold element data too. Elements without a
      // parent, which are not in the tree, are left out.
      if ((n.type == kNodeElement || n.type == kNodeTemplate) && node_element(n).tag == tag &&
          node_element(n).ns == ns && n.parent)
        r.push_back(i);
    }
    return r;
  }
  NodeIndex first(std::uint32_t tag, std::uint32_t ns = kNsHtml) const {
    auto v = all(tag, ns);
    EXPECT_FALSE(v.empty()) << "no element " << tag;
    // Returns 0, the document's index, after the failed expectation, as the index of an empty list
    // could not be read.
    return v.empty() ? 0 : v[0];
  }
  const ElementData& el(NodeIndex i) const { return node_element(out.nodes[i]); }
  std::uint32_t flags(NodeIndex i) const { return out.nodes[i].parse_flags; }
  std::vector<std::uint32_t> kinds() const {
    std::vector<std::uint32_t> k;
    for (const auto& e : out.errors) k.push_back(e.kind);
    return k;
  }
};

Parsed parse(std::string text, std::int64_t limit = -1) {
  Parsed p;
  p.text = std::move(text);
  tansy_parse_with_error_limit(p.out, p.text.data(), p.text.size(), limit);
  return p;
}

// The added doctype keeps the document out of quirks mode. What ends up before the body in the
// dump, such as the contents of the head, is cut off with it.
std::string body_dump(const std::string& html) {
  Parsed p = parse("<!DOCTYPE html>" + html);
  std::string d = p.dump();
  // Drop the fixed lines: doctype, html, head, body.
  std::size_t at = d.find("|   <body>\n");
  // The line searched for is 11 characters long with its newline. If it is missing, as with a
  // frameset in place of the body, the whole dump comes back and the comparison shows it.
  return at == std::string::npos ? d : d.substr(at + 11);
}

TEST(Parse, EmptyInput) {
  Parsed p = parse("");
  EXPECT_EQ(p.dump(), "| <html>\n|   <head>\n|   <body>\n");
  const DocumentData& doc = node_document(p.out.nodes[0]);
  EXPECT_EQ(doc.quirks_mode, 1u);
  EXPECT_EQ(doc.name, std::string());
  EXPECT_EQ(doc.public_identifier, std::string());
  EXPECT_EQ(p.kinds(), (std::vector<std::uint32_t>{40}));
  EXPECT_FALSE(p.out.stopped);
  ASSERT_TRUE(p.out.root.has_value());
  // Compared for equality, not as a mask: an html made without any tag has exactly these three
  // flags.
  EXPECT_EQ(p.flags(*p.out.root), kFlagCreatedByParser | kFlagImplied | kFlagImpliedEnd);
  EXPECT_EQ(p.out.document, 0u);
}

TEST(Parse, RepeatedHtmlAndBodyTagsMergeNewAttributesOnly) {
  // Names are compared without case and the first value stays: A=2 and b=4 are dropped, b=3 and
  // c=5 are added at the end. The body does the same with X=2, y=3 and z.
  Parsed p = parse("<html a=1><body x=1><html A=2 b=3><body X=2 y=3><html b=4 c=5><body z>");
  auto names = [&](NodeIndex i) {
    std::string s;
    for (const HtmlAttribute& a : p.el(i).attributes) s += std::string(a.name) + "=" + std::string(a.value) + " ";
    return s;
  };
  EXPECT_EQ(names(p.first(T_html)), "a=1 b=3 c=5 ");
  EXPECT_EQ(names(p.first(T_body)), "x=1 y=3 z= ");
  // Each merge costs what it adds: thousands of tags, each with a new name.
  std::string many = "<html>";
  // The first tag has no attributes, so the number in each name is also its index in the list.
  for (int i = 0; i < 20000; ++i) many += "<html a" + std::to_string(i) + "=" + std::to_string(i) + ">";
  Parsed q = parse(many);
  const AttributeList& list = q.el(q.first(T_html)).attributes;
  ASSERT_EQ(list.size(), 20000u);
  EXPECT_EQ(list[19999].name, "a19999");
  EXPECT_EQ(list[19999].value, "19999");
}

TEST(Parse, QuirksDecision) {
  struct Case {
    const char* doctype;
    std::uint32_t quirks;
    bool error;
  };
  // The mode and the error are independent: XHTML 1.0 Strict without a system identifier is an
  // error in mode 0. The HTML 4.01 Transitional identifier gives mode 1 alone and mode 2 with a
  // system identifier, here "x", while XHTML 1.0 Transitional gives mode 2 either way. Public
  // identifiers are matched without case.
  const std::vector<Case> cases = {
      {"<!DOCTYPE html>", 0, false},
      {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">", 0, false},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", 1, true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"x\">", 2, true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">", 2, true},
      {"<!DOCTYPE html PUBLIC \"-//w3c//dtd xhtml 1.0 transitional//en\" \"x\">", 2, true},
      {"<!DOCTYPE html PUBLIC \"-//ietf//dtd html//en\">", 1, true},
      {"<!DOCTYPE html PUBLIC \"HTML\">", 1, true},
      {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">", 1, true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", 0, false},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", 0, false},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">", 0, true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">", 0,
       false},
      {"<!DOCTYPE svg>", 1, true},
      {"<!DOCTYPE html PUBLIC \"\">", 0, true},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.doctype);
    const DocumentData& doc = node_document(p.out.nodes[0]);
    EXPECT_EQ(doc.quirks_mode, c.quirks) << c.doctype;
    EXPECT_TRUE(doc.has_doctype);
    // Checks just whether there is an error, not its kind or how many there are.
    EXPECT_EQ(!p.out.errors.empty(), c.error) << c.doctype;
  }
}

TEST(Parse, TableInParagraphDependsOnQuirks) {
  // Outside quirks mode a table start tag closes an open p. Without a doctype, as in the next
  // parse, the table goes inside the p.
  EXPECT_EQ(body_dump("<p><table>"), "|     <p>\n|     <table>\n");
  Parsed q = parse("<p><table>");
  EXPECT_EQ(q.out.nodes[q.first(T_table)].parent, q.first(T_p));
}

TEST(Parse, EndTagsAndImpliedFlags) {
  Parsed p = parse("<!DOCTYPE html><p>a</p><p>b<div>c</div></body>");
  auto ps = p.all(T_p);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(p.flags(ps[0]) & kFlagImpliedEnd, 0u);
  // The doctype takes 15 bytes, "<p>" 3 and "a" 1, so the end tag starts at 19. The second p is
  // closed by the div, hence the implied flag and no end tag span.
  EXPECT_EQ(p.el(ps[0]).source_end_tag, (SourceSpan{true, 19, 4}));
  EXPECT_NE(p.flags(ps[1]) & kFlagImpliedEnd, 0u);
  EXPECT_FALSE(p.el(ps[1]).source_end_tag.present);
  // The body end tag was seen: no implied flag on body; html had none.
  EXPECT_EQ(p.flags(p.first(T_body)) & kFlagImpliedEnd, 0u);
  EXPECT_NE(p.flags(*p.out.root) & kFlagImpliedEnd, 0u);
  // A body end tag anywhere counts, even one the insertion mode ignores.
  Parsed ignored = parse("<html><head></body><title>x</title></head>y");
  EXPECT_EQ(ignored.flags(ignored.first(T_body)) & kFlagImpliedEnd, 0u);
}

TEST(Parse, ParserMadeElements) {
  Parsed stray = parse("<body></p>");
  NodeIndex p = stray.first(T_p);
  // An end tag for a p that is not open makes an empty p, marked as coming from an end tag.
  EXPECT_EQ(stray.flags(p) & (kFlagCreatedByParser | kFlagFromEndTag), kFlagCreatedByParser | kFlagFromEndTag);
  EXPECT_TRUE(stray.el(p).children.empty());
  // An image start tag makes an img element; the flag keeps its origin visible.
  Parsed image = parse("<!DOCTYPE html><image src=a>");
  NodeIndex img = image.first(T_img);
  EXPECT_NE(image.flags(img) & kFlagFromImage, 0u);
  EXPECT_EQ(image.kinds(), (std::vector<std::uint32_t>{40}));
  // A br end tag leaves frameset-ok alone, so a frameset can still replace the body.
  EXPECT_NE(parse("<!DOCTYPE html></br><frameset>").dump().find("<frameset>"), std::string::npos);
  // A hidden input, its type matched without case, still lets a frameset replace the body. The
  // plain character in the next input prevents that.
  EXPECT_NE(parse("<!DOCTYPE html><input type=HIDDEN><frameset>").dump().find("<frameset>"), std::string::npos);
  EXPECT_EQ(parse("<!DOCTYPE html>x<frameset>").dump().find("<frameset>"), std::string::npos);
  Parsed tbl = parse("<table><td>x");
  // The tbody and the tr have no tags in the source, so both carry the same three flags as an html
  // made from nothing.
  EXPECT_EQ(tbl.flags(tbl.first(T_tbody)), kFlagCreatedByParser | kFlagImplied | kFlagImpliedEnd);
  EXPECT_EQ(tbl.flags(tbl.first(T_tr)), kFlagCreatedByParser | kFlagImplied | kFlagImpliedEnd);
}

TEST(Parse, LineFeedAfterPre) {
  // Only the first line feed after the start tag is dropped, so the pre keeps the second as part
  // of its text.
  Parsed p = parse("<pre>\n\nx</pre><textarea>\ny</textarea>");
  NodeIndex pre = p.first(T_pre);
  ASSERT_EQ(p.el(pre).children.size(), 1u);
  EXPECT_EQ(node_text(p.out.nodes[p.el(pre).children[0]]).text, "\nx");
  NodeIndex ta = p.first(T_textarea);
  EXPECT_EQ(node_text(p.out.nodes[p.el(ta).children[0]]).text, "y");
}

TEST(Parse, SelfClosingAcknowledgement) {
  EXPECT_EQ(parse("<!DOCTYPE html><br/>").kinds(), std::vector<std::uint32_t>{});
  // The slash does not close a div: it is reported as an error, and the end tag that follows does
  // the closing.
  EXPECT_EQ(parse("<!DOCTYPE html><div/></div>").kinds(), (std::vector<std::uint32_t>{41}));
  Parsed isindex = parse("<!DOCTYPE html><isindex/>x<isindex>y");
  auto both = isindex.all(T_isindex);
  ASSERT_EQ(both.size(), 2u);
  // For isindex the slash does count. With it the element stays empty and x goes elsewhere;
  // without it the element stays open and takes in y.
  EXPECT_TRUE(isindex.el(both[0]).children.empty());
  EXPECT_EQ(isindex.el(both[1]).children.size(), 1u);
  // The contents of noscript become elements and not raw text, as happens when scripting is off.
  EXPECT_EQ(body_dump("<p><noscript><b>x</b></noscript>"),
            "|     <p>\n|       <noscript>\n|         <b>\n|           \"x\"\n");
}

TEST(Parse, ForeignContent) {
  struct Case {
    const char* html;
    const char* body;
  };
  // A p, or a font with a color attribute, leaves the svg, while a plain font stays in it. The mi
  // element and an annotation-xml whose encoding is text/html in any case let HTML elements in;
  // with text/xml the div lands in the body instead. SVG names get their mixed case back, and the
  // second xlink:href is dropped as a duplicate.
  const std::vector<Case> cases = {
      {"<svg><p>x", "|     <svg svg>\n|     <p>\n|       \"x\"\n"},
      {"<svg><font color=red>", "|     <svg svg>\n|     <font>\n|       color=\"red\"\n"},
      {"<svg><font>", "|     <svg svg>\n|       <svg font>\n"},
      {"<math><mi><b>x", "|     <math math>\n|       <math mi>\n|         <b>\n|           \"x\"\n"},
      {"<svg><linearGradient></lineargradient><rect/>",
       "|     <svg svg>\n|       <svg linearGradient>\n|       <svg rect>\n"},
      // A foreign end tag with a space before ">" still closes its element.
      {"<svg><g></g ><rect/></svg>", "|     <svg svg>\n|       <svg g>\n|       <svg rect>\n"},
      {"<math><annotation-xml encoding=Text/HTML><div>x",
       "|     <math math>\n|       <math annotation-xml>\n|         encoding=\"Text/HTML\"\n|         <div>\n|           "
       "\"x\"\n"},
      {"<math><annotation-xml encoding=text/xml><div>x",
       "|     <math math>\n|       <math annotation-xml>\n|         encoding=\"text/xml\"\n|     <div>\n|       \"x\"\n"},
      // After a CDATA section the next tag is named by its own text.
      {"<svg><![CDATA[x]]><path/>", "|     <svg svg>\n|       \"x\"\n|       <svg path>\n"},
      {"<svg xlink:href=a XLINK:HREF=b xml:lang=c>",
       "|     <svg svg>\n|       xlink href=\"a\"\n|       xml lang=\"c\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_dump(c.html), c.body) << c.html;
  Parsed xmlns = parse("<!DOCTYPE html><svg xmlns=http://example.com></svg>");
  // A wrong xmlns value is an error but leaves the element in the SVG namespace.
  EXPECT_EQ(xmlns.kinds(), (std::vector<std::uint32_t>{40}));
  EXPECT_EQ(xmlns.el(xmlns.first(T_svg, kNsSvg)).ns, kNsSvg);
  EXPECT_TRUE(parse("<!DOCTYPE html><svg xmlns=http://www.w3.org/2000/svg></svg>").out.errors.empty());
  Parsed font = parse("<svg><font>");
  // Looked up by T_font, so this ties that constant to the number 144; renumbering the tags would
  // fail here.
  EXPECT_EQ(font.el(font.first(T_font, kNsSvg)).tag, 144u);
  // A NUL in foreign content is text, never whitespace.
  Parsed nul = parse(std::string("<svg>\0</svg>", 12));
  NodeIndex svg = nul.first(T_svg, kNsSvg);
  ASSERT_EQ(nul.el(svg).children.size(), 1u);
  EXPECT_EQ(nul.out.nodes[nul.el(svg).children[0]].type, kNodeText);
}

TEST(Parse, UnknownElementsCloseByName) {
  // Unknown elements share one tag number, so an end tag has to be matched by name. "</x-a>"
  // closes x-b on the way to x-a, and u then goes into the body.
  EXPECT_EQ(body_dump("<x-a><x-b>t</x-a>u"), "|     <x-a>\n|       <x-b>\n|         \"t\"\n|     \"u\"\n");
  Parsed p = parse("<x-a><x-b></x-a>");
  EXPECT_NE(p.flags(p.all(kTagUnknown)[1]) & kFlagImpliedEnd, 0u);  // x-b closed by x-a's end tag
  EXPECT_EQ(p.flags(p.all(kTagUnknown)[0]) & kFlagImpliedEnd, 0u);
}

TEST(Parse, WhitespaceAfterHeadStaysOutOfHead) {
  // The link after the head's end tag is still put into the head. The space before it stays where
  // it stood, as a child of html between head and body.
  Parsed p = parse("<!DOCTYPE html><head></head> <link>x");
  EXPECT_EQ(p.dump(),
            "| <!DOCTYPE html>\n| <html>\n|   <head>\n|     <link>\n|   \" \"\n|   <body>\n|     \"x\"\n");
}

TEST(Parse, FormattingElements) {
  // Noah's Ark: at most three equal entries; the fourth drops the first.
  Parsed ark = parse("<!DOCTYPE html><p><b><b><b><b></p>x");
  auto bs = ark.all(T_b);
  std::size_t reconstructed = 0;
  for (auto b : bs)
    if (ark.flags(b) & kFlagReconstructed) ++reconstructed;
  // The list holds three equal entries when the p closes, so the text x brings back three clones
  // beside the four original elements.
  EXPECT_EQ(reconstructed, 3u);
  // Values compare byte for byte, names without case.
  Parsed values = parse("<!DOCTYPE html><p><b class=a><b class=A><b class=a><b CLASS=a></p>x");
  reconstructed = 0;
  for (auto b : values.all(T_b))
    if (values.flags(b) & kFlagReconstructed) ++reconstructed;
  // The value A differs from a, so there are three equal entries and one other. None is dropped
  // and all four come back.
  EXPECT_EQ(reconstructed, 4u);
  // The adoption agency: a clone of b in p, p moved.
  Parsed aaa = parse("<!DOCTYPE html><b><p>x</b>y");
  EXPECT_EQ(aaa.dump().substr(aaa.dump().find("<body>")),
            "<body>\n|     <b>\n|     <p>\n|       <b>\n|         \"x\"\n|       \"y\"\n");
  NodeIndex p = aaa.first(T_p);
  EXPECT_NE(aaa.flags(p) & kFlagAdoptionMoved, 0u);
  NodeIndex clone = aaa.el(p).children[0];
  EXPECT_NE(aaa.flags(clone) & kFlagAdoptionClone, 0u);
  // A second a closes the first through the adoption agency.
  Parsed a = parse("<!DOCTYPE html><a>1<a>2</a>");
  EXPECT_EQ(a.all(T_a).size(), 2u);
  // One error in all for both links: the second start tag that finds an a still open.
  EXPECT_EQ(a.kinds(), (std::vector<std::uint32_t>{40}));
  EXPECT_EQ(body_dump("<a>1<a>2"), "|     <a>\n|       \"1\"\n|     <a>\n|       \"2\"\n");
  // The adoption agency takes span off the stack, the p stays open and the
  // div closes it; a p under a button is out of the div's scope.
  EXPECT_EQ(body_dump("<p><a><span><noscript>X</a><div>Y"),
            "|     <p>\n|       <a>\n|         <span>\n|       <noscript>\n|         <a>\n|           \"X\"\n"
            "|     <div>\n|       \"Y\"\n");
  EXPECT_EQ(body_dump("<p><button><div>Y"), "|     <p>\n|       <button>\n|         <div>\n|           \"Y\"\n");
}

TEST(Parse, OpenElementLimitStopsTheParse) {
  std::string deep = "<html><body>";
  // With html and body this makes 401 open elements, one above what fits: the shorter input below
  // has 398 divs, 400 open elements in all, and is not stopped.
  for (int i = 0; i < 399; ++i) deep += "<div>";
  Parsed stop = parse(deep + "<span>after</span>");
  EXPECT_TRUE(stop.out.stopped);
  EXPECT_TRUE(stop.all(T_span).empty());
  // Stopping still closes what is open, so the divs and the body are marked as ended without a
  // tag.
  for (NodeIndex d : stop.all(T_div)) EXPECT_NE(stop.flags(d) & kFlagImpliedEnd, 0u);
  EXPECT_NE(stop.flags(stop.first(T_body)) & kFlagImpliedEnd, 0u);
  // The div that goes over the limit is in the tree: html, head, body and 399 divs make 402.
  EXPECT_EQ(parse_tree_count_elements(stop.out.nodes.data(), stop.out.nodes.size(), 0).elements, 402u);  // + head
  std::string fits = "<html><body>";
  for (int i = 0; i < 398; ++i) fits += "<div>";
  EXPECT_FALSE(parse(fits).out.stopped);
}

TEST(Parse, CloneBudgetStopsTheParse) {
  // Every "<div>x</div>" rebuilds all the open formatting elements.
  std::string s = "<!DOCTYPE html><div>";
  // Different values keep the entries from counting as equal, which would cut them down to three.
  // Each later div with text therefore makes 100 clones: 200 of them would need 20000, more than
  // the budget allows.
  for (int i = 0; i < 100; ++i) s += "<b a=" + std::to_string(i) + ">";
  s += "</div>";
  for (int i = 0; i < 200; ++i) s += "<div>x</div>";
  s += "<span>";
  Parsed p = parse(s);
  EXPECT_TRUE(p.out.stopped);
  EXPECT_TRUE(p.all(T_span).empty());
  // One block is 12 characters long, so this keeps 20 of them, and their 2000 clones fit in the
  // budget.
  Parsed few = parse(s.substr(0, s.find("<div>x</div>") + 12 * 20));
  EXPECT_FALSE(few.out.stopped);
}

TEST(Parse, DeepTreesAreWalkedWithoutRecursion) {
  // Formatting elements popped by a div come back all at once for one text.
  std::string s = "<!DOCTYPE html><div>";
  // With html, body and the div this opens 398 elements, just short of the limit.
  for (int i = 0; i < 395; ++i) s += "<b a=" + std::to_string(i) + ">";
  s += "</div>";
  for (int i = 0; i < 396; ++i) s += "<div>";
  s += "x";
  Parsed p = parse(s);
  // The text brings back 395 elements inside 396 divs, so 793 are open at once, and yet the parse
  // is not stopped. The deepest b is at depth 792: body is 1, the divs run from 2 to 397.
  EXPECT_FALSE(p.out.stopped);
  ElementCount c = parse_tree_count_elements(p.out.nodes.data(), p.out.nodes.size(), 0);
  EXPECT_GT(c.max_depth, 790u);
  std::string d = p.dump();
  EXPECT_NE(d.find("\"x\""), std::string::npos);
  std::map<NodeIndex, std::vector<std::uint32_t>> holes{{0, {1}}};
  std::vector<TemplateHole> out;
  // The excluded set may be null here. The map names the document alone.
  TemplateScan scan{p.text.data(), p.text.size(), &p.out, &holes, nullptr, &out, true};
  template_hole_scan(scan, 0, false);
  EXPECT_TRUE(scan.ok);
}

// Each of the 4 MiB of NUL bytes is an error, so an unbounded list would hold millions of records.
TEST(Parse, ManyNulBytesKeepBoundedErrors) {
  std::string nul(4u << 20, '\0');
  kelvo::MeterSlotRef slot = kelvo::meter_acquire_slot();
  std::int64_t held = 0;
  {
    HtmlParseOutput out;
    {
      // The scope covers the parse alone. The output is declared outside it, so it is still alive
      // when the counter is read, and the count includes what the result holds on to.
      kelvo::MeterSlotScope scope(slot.slot());
      tansy_parse(out, nul.data(), nul.size());
    }
    EXPECT_EQ(out.errors.size(), static_cast<std::size_t>(kDefaultErrorLimit));
    held = kelvo::meter_counter(slot.slot());
  }
  // Without a slot there is no reading to check.
  if (slot.slot() != 0) {
    EXPECT_LT(held, 1 << 20);
  }
}

TEST(Parse, Statistics) {
  Parsed p = parse("<svg>x</svg>");
  const auto& s = p.out.statistics;
  // The counters form a table with a row for each insertion mode and a column for each token type.
  // A token that is handed from one mode to the next counts in each, so the single svg start tag
  // shows up in all three rows checked here.
  EXPECT_EQ(s[M_INITIAL * kTokenTypeCount + kTokStartTag], 1u);
  EXPECT_EQ(s[M_BEFORE_HTML * kTokenTypeCount + kTokStartTag], 1u);
  EXPECT_EQ(s[M_IN_BODY * kTokenTypeCount + kTokStartTag], 1u);
  EXPECT_EQ(s[M_IN_BODY * kTokenTypeCount + kTokEof], 1u);
  // Tokens handled by the rules for foreign content have a row of their own after the modes, and
  // the tokenizer's state counters have another range.
  EXPECT_EQ(s[kForeignCountersStart + kTokCharacter], 1u);
  EXPECT_EQ(s[kForeignCountersStart + kTokEndTag], 1u);
  EXPECT_GT(s[kTokenizerCountersStart + S_TAG_NAME], 0u);
  std::uint32_t full = 0xFFFFFFFFu;
  // The counter stays at its largest value instead of wrapping round to 0.
  bump(full);
  EXPECT_EQ(full, 0xFFFFFFFFu);
}

// Plain text is taken by the tree builder a run at a time; the text nodes,
// their spans and positions, the positions of what follows (tabs, line feeds,
// CR LF) and the per-character counters come out as they would one character
// at a time.
TEST(Parse, TextRunsKeepSpansPositionsAndCounts) {
  struct Case {
    const char* html;
    std::uint32_t tag;  // the element whose first child is the text checked
    const char* text;
    SourceSpan span;
    SourcePosition text_start;
    SourcePosition p_start;  // the <p> after the text
    std::uint32_t body_spaces, body_chars, data_state;
  };
  // In the first case the tab takes the column from 9 to 16, so the p starts in column 18 at
  // offset 11. S_DATA counts 9 there: two "<", five text characters, x and the end of input. In
  // the second the CR LF is two bytes of the span but one character of the text and one of the
  // five spaces. Title and textarea contents are counted outside S_DATA and the body mode.
  const Case cases[] = {
      {"<body>ab\tcd<p>x", T_body, "ab\tcd", {true, 6, 5}, {1, 7, 6}, {1, 18, 11}, 1, 5, 9},
      {"<body>\n  a b\r\nc<p>x", T_body, "\n  a b\nc", {true, 6, 9}, {1, 7, 6}, {3, 2, 15}, 5, 4, 12},
      // The line feed right after <textarea> is dropped; the rest is one run.
      {"<textarea>\nab\ncd</textarea><p>", T_textarea, "ab\ncd", {true, 11, 5}, {2, 1, 11}, {3, 14, 27}, 0, 0, 3},
      {"<title>a&amp;b c</title><p>", T_title, "a&b c", {true, 7, 9}, {1, 8, 7}, {1, 25, 24}, 0, 0, 3},
      // A cell hands its characters to the body rules: both modes count them.
      {"<table><td>ab cd<p>x", T_td, "ab cd", {true, 11, 5}, {1, 12, 11}, {1, 17, 16}, 1, 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Parsed p = parse(c.html);
    // The text checked must be the element's first child, so a case cannot have a comment or a tag
    // before it.
    const TextData& t = node_text(p.out.nodes[p.el(p.first(c.tag)).children[0]]);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.source_text, c.span);
    EXPECT_EQ(t.start_position, c.text_start);
    EXPECT_EQ(p.el(p.first(T_p)).start_position, c.p_start);
    const auto& s = p.out.statistics;
    EXPECT_EQ(s[M_IN_BODY * kTokenTypeCount + kTokWhitespace], c.body_spaces);
    EXPECT_EQ(s[M_IN_BODY * kTokenTypeCount + kTokCharacter], c.body_chars);
    EXPECT_EQ(s[kTokenizerCountersStart + S_DATA], c.data_state);
    if (c.tag == T_td) {
      EXPECT_EQ(s[M_IN_CELL * kTokenTypeCount + kTokWhitespace], c.body_spaces);
      EXPECT_EQ(s[M_IN_CELL * kTokenTypeCount + kTokCharacter], c.body_chars);
    }
  }
  // Whitespace between formatting elements stays its own node type, and text
  // after a closed formatting element is appended to the same node.
  Parsed w = parse("<body>  <b>x y</b>  z</body>");
  const auto& kids = w.el(w.first(T_body)).children;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(w.out.nodes[kids[0]].type, kNodeWhitespace);
  EXPECT_EQ(w.out.nodes[kids[2]].type, kNodeText);
  // A run that begins with whitespace becomes ordinary text as soon as another character joins it.
  EXPECT_EQ(node_text(w.out.nodes[kids[2]]).text, "  z");
}

TEST(Parse, TextNodesAndPositions) {
  Parsed p = parse("<!DOCTYPE html><p>ab\ncd</p> ");
  NodeIndex para = p.first(T_p);
  const TextData& t = node_text(p.out.nodes[p.el(para).children[0]]);
  EXPECT_EQ(t.text, "ab\ncd");
  // The doctype fills offsets 0 to 14 and "<p>" 15 to 17. The five characters of the text include
  // the line feed.
  EXPECT_EQ(t.source_text, (SourceSpan{true, 18, 5}));
  EXPECT_EQ(t.start_position, (SourcePosition{1, 19, 18}));
  EXPECT_EQ(p.el(para).start_position, (SourcePosition{1, 16, 15}));
  EXPECT_EQ(p.el(para).source_tag, (SourceSpan{true, 15, 3}));
  // Whitespace-only text is its own node type.
  Parsed ws = parse("<!DOCTYPE html><div> </div>");
  EXPECT_EQ(ws.out.nodes[ws.el(ws.first(T_div)).children[0]].type, kNodeWhitespace);
  // Templates hold their contents as direct children.
  Parsed tp = parse("<!DOCTYPE html><template><td>x</td></template>");
  NodeIndex tmpl = tp.first(T_template);
  EXPECT_EQ(tp.out.nodes[tmpl].type, kNodeTemplate);
  // The cell is kept as it is, with no table, tbody or tr made around it.
  EXPECT_EQ(tp.el(tp.el(tmpl).children[0]).tag, T_td);
}

}  // namespace

namespace {

// With the boundary in place a fatal report arrives as a FatalError, whose message is returned. An
// empty string means that f ran to its end without one; other exceptions pass through.
std::string fatal_message(const std::function<void()>& f) {
  kelvo::FatalBoundary boundary;
  try {
    f();
  } catch (const kelvo::FatalError& e) {
    return e.message;
  }
  return "";
}

TEST(Parse, BrokenAccessIsFatal) {
  Parsed p = parse("<p>x");
  NodeIndex para = p.first(T_p);
  NodeIndex text = p.el(para).children[0];
  // The messages carry the number of the type that was found: 0 for the document, 1 for an
  // element, 2 for text.
  EXPECT_EQ(fatal_message([&] { node_element(p.out.nodes[text]); }), "a node of type 2 read as an element");
  EXPECT_EQ(fatal_message([&] { node_document(p.out.nodes[para]); }), "a node of type 1 read as the document");
  EXPECT_EQ(fatal_message([&] { node_text(p.out.nodes[0]); }), "a node of type 0 read as text");
  EXPECT_EQ(fatal_message([&] { node_children(p.out.nodes[text]); }), "a node with children");
  // The index is far beyond the nodes of this small tree. Just the failure is checked, not its
  // wording.
  EXPECT_NE(fatal_message([&] { parse_tree_count_elements(p.out.nodes.data(), p.out.nodes.size(), 999); }), "");
  // A fresh parser has no open elements, so asking for the current node is fatal too.
  HtmlParser state;
  state.current_token.type = kTokComment;
  EXPECT_EQ(fatal_message([&] { current_start_tag(state); }), "a token of type 3 read as a start tag");
  EXPECT_EQ(fatal_message([&] { current_end_tag(state); }), "a token of type 3 read as an end tag");
  EXPECT_EQ(fatal_message([&] { current_node(state); }), "an open element");
  EXPECT_EQ(fatal_message([&] { create_element_for_token(state, kNsHtml); }), "a token read as a start tag");
}

TEST(Parse, CountElements) {
  Parsed p = parse("<div><p>a<b>b</b></p></div><span></span>");
  ElementCount all = parse_tree_count_elements(p.out.nodes.data(), p.out.nodes.size(), 0);
  EXPECT_EQ(all.elements, 7u);  // html head body div p b span
  EXPECT_EQ(all.max_depth, 4u);  // html 0, body 1, div 2, p 3, b 4
  ElementCount div = parse_tree_count_elements(p.out.nodes.data(), p.out.nodes.size(), p.first(T_div));
  // The starting element is included and has depth 0, so p is at 1 and b at 2.
  EXPECT_EQ(div.elements, 3u);
  EXPECT_EQ(div.max_depth, 2u);
}

}  // namespace

namespace {

// Inputs that are quadratic for a naive attribute handling finish quickly.
TEST(Parse, ManyAttributesStayLinear) {
  std::string many = "<!DOCTYPE html><html";
  for (int i = 0; i < 100000; ++i) many += " a" + std::to_string(i);
  many += "><html";
  for (int i = 0; i < 100000; ++i) many += " b" + std::to_string(i);
  // The merge skips a5 and a7, which html has already. Only the second a7 repeats a name within
  // its own tag, so there is one duplicate error and the total stays at 200000.
  many += " a5 a7 a7>";
  Parsed p = parse(many);
  EXPECT_EQ(p.el(*p.out.root).attributes.size(), 200000u);
  std::size_t duplicates = 0;
  for (const auto& e : p.out.errors) duplicates += e.kind == 24;
  EXPECT_EQ(duplicates, 1u);

  std::string annotation = "<math><annotation-xml";
  for (int i = 0; i < 50000; ++i) annotation += " e" + std::to_string(i);
  // The encoding comes last, and each of the 50000 characters depends on whether the element
  // admits HTML. Searching the attributes anew for each would take about 2.5 billion steps.
  annotation += " encoding=text/html>" + std::string(50000, 'x');
  Parsed q = parse(annotation);
  NodeIndex ax = q.first(T_annotation_xml, kNsMathml);
  EXPECT_EQ(q.el(ax).children.size(), 1u);

  std::string formatting = "<p>";
  // Four equal elements with 20000 attributes each: matching every name against every other would
  // cost 400 million comparisons for one pair. The fourth still has to push out the first, leaving
  // three to rebuild.
  for (int k = 0; k < 4; ++k) {
    formatting += "<b";
    for (int i = 0; i < 20000; ++i) formatting += " c" + std::to_string(i);
    formatting += ">";
  }
  formatting += "</p>x";
  Parsed f = parse(formatting);
  std::size_t rebuilt = 0;
  for (NodeIndex b : f.all(T_b)) rebuilt += (f.flags(b) & kFlagReconstructed) != 0;
  EXPECT_EQ(rebuilt, 3u);
}

}  // namespace

namespace {

TEST(TansyDump, PrintsTheDocumentFromStandardInput) {
  // QM_BIN_DIR comes from the build and must name the directory that holds the tansy_dump program.
  std::string cmd = std::string("printf '<!-- c --><!DOCTYPE html><p>a' | ") + QM_BIN_DIR + "/tansy_dump";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string got;
  char buf[256];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) got.append(buf, n);
  // The exit status of a shell pipeline is that of its last command, so this checks tansy_dump and
  // not printf.
  EXPECT_EQ(pclose(f), 0);
  // The dump puts a space on each side of a comment's text, so " c " is printed with two. Unlike
  // dump_document, the program prints a "#document" line first.
  EXPECT_EQ(got,
            "#document\n| <!--  c  -->\n| <!DOCTYPE html>\n| <html>\n|   <head>\n|   <body>\n|     <p>\n|       \"a\"\n");
}

}  // namespace
