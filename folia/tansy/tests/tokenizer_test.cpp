/*
 * Feeds short strings to the tokenizer and checks the tokens, error kinds, source spans, positions
 * and per-state counts that come out. Most tests go through one helper that sets the starting
 * state, pulls tokens up to the end of input and gathers them with the errors. Several tests
 * compare two readings of nearly the same input, one taken in bulk and one taken a character at a
 * time, and require equal results. Offsets count from 0, lines and columns from 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "folia/tansy/tags.h"
#include "folia/tansy/tokenizer.h"

namespace {

using namespace folia::tansy;

// The attribute names and values of the tokens lie in the arena, so a Tokens has to stay alive for
// as long as its tokens are read.
struct Tokens {
  std::vector<HtmlToken> tokens;
  std::vector<std::uint32_t> kinds;
  std::string text;  // character tokens, concatenated
  TreeArena arena;   // the tokens' attribute names and values
};

// Starting in a state other than S_DATA stands in for what a tree builder would have set after a
// start tag. last_start decides which end tag may close such text, and foreign decides whether a
// CDATA section is recognised. The three are set after tokenizer_init so that they are the values
// the first token is read with.
Tokens tokenize(const std::string& s, std::uint32_t state = S_DATA, std::uint32_t last_start = kTagNone,
             bool foreign = false, std::uint32_t* counters = nullptr) {
  HtmlErrorList errors;
  TokenizerState t;
  tokenizer_init(t, s.data(), s.size(), &errors, counters);
  t.state = state;
  t.last_start_tag = last_start;
  t.current_node_foreign = foreign;
  Tokens r;
  for (;;) {
    HtmlToken tok;
    tokenizer_next_token(t, tok);
    // The comparison relies on the character-like token types being numbered side by side, from
    // whitespace to NUL, with CDATA among them.
    if (tok.type >= kTokWhitespace && tok.type <= kTokNul) {
      std::uint32_t cp = static_cast<std::uint32_t>(tok.code_point);
      if (cp < 0x80) {
        r.text.push_back(static_cast<char>(cp));
      } else {
        // One question mark stands for each code point beyond ASCII, whatever its length in UTF-8,
        // which lets a test count them.
        r.text += "?";
      }
    }
    r.tokens.push_back(tok);
    // The end token is stored before the loop ends, so token counts include it: "</>" yields no
    // other token and has size 1.
    if (tok.type == kTokEof) break;
  }
  for (const auto& e : errors.records) r.kinds.push_back(e.kind);
  // Moved out after the last token has been read. Moving an arena leaves its blocks where they
  // are, so the names inside the stored tokens stay valid.
  r.arena = std::move(t.arena);
  return r;
}

// The pointer leads into r.tokens and is null when no token has the type, so r must outlive it.
const HtmlToken* first_of(const Tokens& r, std::uint32_t type) {
  for (const auto& t : r.tokens)
    if (t.type == type) return &t;
  return nullptr;
}

TEST(Tokenizer, UnfinishedAndEmptyTags) {
  // An unfinished tag at the end of input is dropped, leaving "a" and the end token, whereas a
  // lone "<" comes back as text.
  Tokens a = tokenize("a<b");
  EXPECT_EQ(a.text, "a");
  EXPECT_EQ(a.tokens.size(), 2u);
  EXPECT_EQ(a.kinds, (std::vector<std::uint32_t>{9}));
  Tokens b = tokenize("</>");
  EXPECT_EQ(b.tokens.size(), 1u);
  EXPECT_EQ(b.kinds, (std::vector<std::uint32_t>{11}));
  Tokens c = tokenize("<");
  EXPECT_EQ(c.text, "<");
  EXPECT_EQ(c.kinds, (std::vector<std::uint32_t>{10}));
}

TEST(Tokenizer, AppropriateEndTagsInText) {
  // The end tag closes the text because its name equals the last start tag without regard to case.
  Tokens ok = tokenize("x</TEXTAREA>", S_RCDATA, T_textarea);
  const HtmlToken* end = first_of(ok, kTokEndTag);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->tag, T_textarea);
  EXPECT_EQ(ok.text, "x");
  // The name has to match in full: one letter more and the whole construct is given back as text.
  // With no last start tag, as in the next input, no end tag can match.
  Tokens no = tokenize("</textareax>", S_RCDATA, T_textarea);
  EXPECT_EQ(first_of(no, kTokEndTag), nullptr);
  EXPECT_EQ(no.text, "</textareax>");
  Tokens none = tokenize("</b>", S_RAWTEXT, kTagNone);
  EXPECT_EQ(none.text, "</b>");
  // Script data escapes: "</script>" inside a double-escaped block is text.
  Tokens script = tokenize("<!--<script>a</script>b-->c</script>", S_SCRIPT, T_script);
  // The inner "<script>" enters the double-escaped state and its "</script>" only leads back to
  // the escaped one. The "-->" then ends the escape, so the last "</script>" is a real end tag.
  EXPECT_EQ(script.text, "<!--<script>a</script>b-->c");
  EXPECT_NE(first_of(script, kTokEndTag), nullptr);
}

TEST(Tokenizer, Attributes) {
  // The first of two equal names wins, even with an empty value; the second is dropped with an
  // error.
  Tokens dup = tokenize("<a b b=2>");
  const HtmlToken* a = first_of(dup, kTokStartTag);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->attributes.size(), 1u);
  EXPECT_EQ(a->attributes[0].name, "b");
  EXPECT_EQ(a->attributes[0].value, "");
  EXPECT_EQ(dup.kinds, (std::vector<std::uint32_t>{24}));

  // The length has to be given, since a C string would end at the NUL. The NUL becomes U+FFFD,
  // three bytes in UTF-8.
  Tokens nul = tokenize(std::string("<a \0x>", 6));
  a = first_of(nul, kTokStartTag);
  ASSERT_EQ(a->attributes.size(), 1u);
  EXPECT_EQ(a->attributes[0].name, "\xEF\xBF\xBDx");
  EXPECT_EQ(nul.kinds, (std::vector<std::uint32_t>{2}));

  // "=" after an attribute name and space starts the value.
  Tokens eq = tokenize("<a b =c>");
  a = first_of(eq, kTokStartTag);
  ASSERT_EQ(a->attributes.size(), 1u);
  EXPECT_EQ(a->attributes[0].value, "c");
  EXPECT_TRUE(eq.kinds.empty());
  // Only where a name should start does "=" begin a name.
  Tokens eqname = tokenize("<a =b>");
  a = first_of(eqname, kTokStartTag);
  ASSERT_EQ(a->attributes.size(), 1u);
  EXPECT_EQ(a->attributes[0].name, "=b");
  EXPECT_EQ(eqname.kinds, (std::vector<std::uint32_t>{16}));

  // In an attribute value a reference without its semicolon stays literal when "=" follows it, so
  // "&amp" is not decoded here.
  Tokens lit = tokenize("<a href=\"&amp=x\">");
  EXPECT_EQ(first_of(lit, kTokStartTag)->attributes[0].value, "&amp=x");

  Tokens spans = tokenize("<a x='1' y=22 z>");
  a = first_of(spans, kTokStartTag);
  ASSERT_EQ(a->attributes.size(), 3u);
  // The value span of a quoted attribute includes both quotes: '1' starts at offset 5 and is 3
  // long. An unquoted value spans just itself, 22 at offset 11. An attribute without a value, z,
  // repeats its name's span. The value's position is that of the opening quote, offset 5 and so
  // column 6.
  EXPECT_EQ(a->attributes[0].source_name, (SourceSpan{true, 3, 1}));
  EXPECT_EQ(a->attributes[0].source_value, (SourceSpan{true, 5, 3}));
  EXPECT_EQ(a->attributes[1].source_value, (SourceSpan{true, 11, 2}));
  EXPECT_EQ(a->attributes[2].source_value, a->attributes[2].source_name);
  EXPECT_EQ(a->attributes[0].value_start.column, 6u);

  // End tags carry no attributes and no self-closing flag, without an error.
  Tokens end = tokenize("</a x=1/>");
  const HtmlToken* e = first_of(end, kTokEndTag);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->attributes.empty());
  EXPECT_FALSE(e->self_closing);
  EXPECT_TRUE(end.kinds.empty());
}

TEST(Tokenizer, CommentsAndDoctypes) {
  // A null text means a DOCTYPE without a name, which is not the same as an empty one. For
  // comments force_quirks is not checked.
  struct Case {
    const char* input;
    std::uint32_t type;
    const char* text;  // comment text or DOCTYPE name
    bool force_quirks;
    std::vector<std::uint32_t> kinds;
  };
  // In "<!--a--->" the first of the three dashes belongs to the comment, giving "a-". Outside
  // foreign content a CDATA section turns into a comment that begins with "[CDATA[". Junk after
  // PUBLIC forces quirks, while junk after a complete system identifier is an error that does not.
  // Where two errors are listed, their order counts as well.
  const std::vector<Case> cases = {
      {"<!--->", kTokComment, "", false, {29}},
      {"<!-- a --!>", kTokComment, " a ", false, {30}},
      {"<!--a--->", kTokComment, "a-", false, {31}},
      {"<!--a--b-->", kTokComment, "a--b", false, {29}},
      {"<!--a", kTokComment, "a", false, {28}},
      {"<?x>", kTokComment, "?x", false, {8}},
      {"<![CDATA[x]]>", kTokComment, "[CDATA[x]]", false, {27}},
      {"<!DOCTYPE html>", kTokDoctype, "html", false, {}},
      {"<!DOCTYPE html PUBLIC x>", kTokDoctype, "html", true, {35}},
      {"<!DOCTYPE html SYSTEM \"x\" y>", kTokDoctype, "html", false, {35}},
      {"<!DOCTYPEhtml>", kTokDoctype, "html", false, {36}},
      {"<!DOCTYPE>", kTokDoctype, nullptr, true, {36, 37}},
      {"<!DOCTYPE html", kTokDoctype, "html", true, {34}},
      {"<!DOCTYPE html PUBLIC>", kTokDoctype, "html", true, {37}},
      {"<!DOCTYPE html SYSTEM>", kTokDoctype, "html", true, {39}},
      {"<!DOCTYPE html foo>", kTokDoctype, "html", true, {38}},
  };
  for (const auto& c : cases) {
    Tokens r = tokenize(c.input);
    const HtmlToken* t = first_of(r, c.type);
    ASSERT_NE(t, nullptr) << c.input;
    if (c.type == kTokComment) {
      EXPECT_EQ(t->comment, c.text) << c.input;
    } else {
      EXPECT_EQ(t->doctype.name.has_value(), c.text != nullptr) << c.input;
      if (c.text) {
        EXPECT_EQ(*t->doctype.name, c.text) << c.input;
      }
      EXPECT_EQ(t->doctype.force_quirks, c.force_quirks) << c.input;
    }
    EXPECT_EQ(r.kinds, c.kinds) << c.input;
  }
  // The length of 12 counts the NUL and the ">" after it.
  Tokens nul = tokenize(std::string("<!DOCTYPE \0>", 12));
  EXPECT_TRUE(first_of(nul, kTokDoctype)->doctype.force_quirks);
  EXPECT_EQ(*first_of(nul, kTokDoctype)->doctype.name, "\xEF\xBF\xBD");
}

TEST(Tokenizer, CdataOnlyInForeignContent) {
  Tokens r = tokenize("<![CDATA[x y]]>z", S_DATA, kTagNone, true);
  // Guards the indexing below: x, the space, y and z come before the end token. The section takes
  // 9 bytes to open, 3 for its text and 3 to close, which puts z at offset 15.
  ASSERT_GE(r.tokens.size(), 4u);
  EXPECT_EQ(r.tokens[0].type, kTokCdata);
  EXPECT_EQ(r.tokens[1].type, kTokCdata);  // whitespace inside CDATA is CDATA too
  EXPECT_EQ(r.text, "x yz");
  EXPECT_EQ(r.tokens[3].type, kTokCharacter);
  // The text after "]]>" starts its span after the section's end.
  EXPECT_EQ(r.tokens[3].source_text, (SourceSpan{true, 15, 1}));
  EXPECT_TRUE(r.kinds.empty());
  // A section cut off by the end of input is no error to the tokenizer.
  Tokens eof = tokenize("<![CDATA[x", S_DATA, kTagNone, true);
  EXPECT_TRUE(eof.kinds.empty());
}

TEST(Tokenizer, TokenSpansStartAtTheirOwnText) {
  // A construct that emits nothing does not lend its bytes to the next tag.
  Tokens r = tokenize("</><foo>");
  const HtmlToken* foo = first_of(r, kTokStartTag);
  ASSERT_NE(foo, nullptr);
  // The "</>" fills offsets 0 to 2, so the tag's span starts at 3 and covers the 5 bytes of
  // "<foo>".
  EXPECT_EQ(foo->source_text, (SourceSpan{true, 3, 5}));
  EXPECT_EQ(foo->name, "foo");
  EXPECT_EQ(foo->tag, kTagUnknown);
  Tokens cr = tokenize("a\r\n<b>");
  EXPECT_EQ(cr.tokens[1].type, kTokWhitespace);
  EXPECT_EQ(cr.tokens[1].source_text, (SourceSpan{true, 2, 1}));
  EXPECT_EQ(cr.tokens[2].position, (SourcePosition{2, 1, 3}));
  Tokens lone = tokenize("a\r");
  EXPECT_EQ(lone.tokens[1].code_point, '\n');
  EXPECT_EQ(lone.tokens[1].source_text.length, 0u);  // the trailing CR byte is not in the span
}

TEST(Tokenizer, CharacterReferencesInText) {
  // The first reference stands for two code points, hence two question marks. "&amp" and "&lt"
  // lack their semicolons: in text they are decoded all the same, with one error each.
  Tokens r = tokenize("&NotEqualTilde;&amp x&lt");
  EXPECT_EQ(r.text, "??& x<");
  EXPECT_EQ(r.kinds, (std::vector<std::uint32_t>{6, 6}));
  Tokens rc = tokenize("&lt;</title>", S_RCDATA, T_title);
  EXPECT_EQ(rc.text, "<");
  // RCDATA decodes references as ordinary text does; RAWTEXT leaves them alone.
  Tokens raw = tokenize("&lt;", S_RAWTEXT);
  EXPECT_EQ(raw.text, "&lt;");
}

// A plain start tag (read in one pass) and the same tag with a tab, which the
// states read a character at a time, give the same attributes, spans and
// per-state counts but for the tab's own column and count.
TEST(Tokenizer, PlainEndTagsComeOutAsTheStatesMakeThem) {
  // "</DiV>" is read whole; with a space before ">" the states read it.
  std::array<std::uint32_t, kTokenizerStateCount> whole{}, stepped{};
  Tokens a = tokenize("x</DiV>y", S_DATA, kTagNone, false, whole.data());
  Tokens b = tokenize("x</DiV >y", S_DATA, kTagNone, false, stepped.data());
  const HtmlToken* ta = first_of(a, kTokEndTag);
  const HtmlToken* tb = first_of(b, kTokEndTag);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(ta->name, "div");
  EXPECT_EQ(ta->tag, T_div);
  EXPECT_EQ(tb->name, "div");
  EXPECT_EQ(ta->source_text, (SourceSpan{true, 1, 6}));
  EXPECT_EQ(ta->position, tb->position);
  EXPECT_EQ(whole[S_TAG_NAME], 4u);  // three name characters and the ">"
  // Here the fourth count is for the space that ends the name, so the total equals that of the
  // other reading.
  EXPECT_EQ(stepped[S_TAG_NAME], 4u);
  EXPECT_EQ(whole[S_END_TAG_OPEN], 1u);
  EXPECT_EQ(a.text, "xy");
  ASSERT_EQ(a.tokens.size(), 4u);
  // The text after the tag shows that reading it whole moved the position on by all 6 characters:
  // "</DiV>" fills offsets 1 to 6 and y is at 7.
  EXPECT_EQ(a.tokens[2].position, (SourcePosition{1, 8, 7}));
  // An end tag after an error in the same call still comes out whole.
  Tokens c = tokenize("a</></b>c");
  ASSERT_NE(first_of(c, kTokEndTag), nullptr);
  EXPECT_EQ(first_of(c, kTokEndTag)->name, "b");
  EXPECT_EQ(c.text, "ac");
}

TEST(Tokenizer, PlainStartTagsComeOutAsTheStatesMakeThem) {
  struct Attr { const char* name; const char* value; SourceSpan name_span, value_span; SourcePosition name_start, name_end, value_start, value_end; };
  // In the input CLASS starts at offset 5 and its quoted value at 11. A value's end position lies
  // just past the closing quote, at offset 16. For hidden the value span repeats the name's, and
  // the value positions stay at their defaults.
  const Attr want[] = {
      {"class", "a b", {true, 5, 5}, {true, 11, 5}, {1, 6, 5}, {1, 11, 10}, {1, 12, 11}, {1, 17, 16}},
      {"id", "x", {true, 17, 2}, {true, 20, 1}, {1, 18, 17}, {1, 20, 19}, {1, 21, 20}, {1, 22, 21}},
      {"hidden", "", {true, 22, 6}, {true, 22, 6}, {1, 23, 22}, {1, 29, 28}, {}, {}},
  };
  std::array<std::uint32_t, kTokenizerStateCount> counters{};
  Tokens r = tokenize("<Div CLASS=\"a b\" id=x hidden/>", S_DATA, kTagNone, false, counters.data());
  const HtmlToken* tag = first_of(r, kTokStartTag);
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(r.kinds.empty());
  EXPECT_EQ(tag->name, "div");
  EXPECT_EQ(tag->tag, T_div);
  EXPECT_TRUE(tag->self_closing);
  EXPECT_EQ(tag->source_text, (SourceSpan{true, 0, 30}));
  ASSERT_EQ(tag->attributes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const HtmlAttribute& a = tag->attributes[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(a.name, want[i].name);
    EXPECT_EQ(a.value, want[i].value);
    EXPECT_EQ(a.source_name, want[i].name_span);
    EXPECT_EQ(a.source_value, want[i].value_span);
    EXPECT_EQ(a.name_start, want[i].name_start);
    EXPECT_EQ(a.name_end, want[i].name_end);
    EXPECT_EQ(a.value_start, want[i].value_start);
    EXPECT_EQ(a.value_end, want[i].value_end);
  }
  // Each count is the number of characters the state handles. S_ATTR_NAME gets 16: five letters
  // and "=", two letters and "=", six letters and "/". S_BEFORE_ATTR_NAME sees the first letter of
  // each of the three names, and S_DATA sees the "<" and the end of input.
  const std::pair<std::uint32_t, std::uint32_t> counts[] = {
      {S_DATA, 2}, {S_TAG_OPEN, 1}, {S_TAG_NAME, 4}, {S_BEFORE_ATTR_NAME, 3}, {S_ATTR_NAME, 16},
      {S_AFTER_ATTR_NAME, 0}, {S_BEFORE_ATTR_VALUE, 2}, {S_ATTR_VALUE_DQ, 4}, {S_ATTR_VALUE_UQ, 2},
      {S_AFTER_ATTR_VALUE, 1}, {S_SELF_CLOSING, 1},
  };
  for (auto [state, n] : counts) EXPECT_EQ(counters[state], n) << "state " << state;

  // A tab before the last attribute: one more count in the state before a
  // name, the rest alike.
  std::array<std::uint32_t, kTokenizerStateCount> tabbed{};
  Tokens t = tokenize("<Div CLASS=\"a b\" id=x \thidden/>", S_DATA, kTagNone, false, tabbed.data());
  const HtmlToken* tag2 = first_of(t, kTokStartTag);
  ASSERT_NE(tag2, nullptr);
  ASSERT_EQ(tag2->attributes.size(), 3u);
  // The third attribute is left out of the loop, because the tab moves it from offset 22 to 23.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(tag2->attributes[i].source_value, tag->attributes[i].source_value);
    EXPECT_EQ(tag2->attributes[i].value_end, tag->attributes[i].value_end);
  }
  EXPECT_EQ(tag2->attributes[2].source_name, (SourceSpan{true, 23, 6}));
  // Adding the one expected difference allows the whole arrays to be compared, so a change in the
  // count of another state would show as well.
  ++counters[S_BEFORE_ATTR_NAME];
  EXPECT_EQ(tabbed, counters);
}

// A tab in a tag makes it go through the states one character at a time; a
// space in its place lets the whole tag be read in one pass. Both readings
// give the same token, offsets, errors and state counts.
TEST(Tokenizer, PlainStartTagShapesMatchTheStates) {
  // The last space of a shape must lie outside the quoted values, since it is the one replaced by
  // a tab; inside a value it would change the value.
  const char* shapes[] = {
      "<p >",
      "<div class=x >",
      "<div class=\"a b\" id='c' hidden >",
      "<input disabled  value = \"v\" />",
      "<a href=u/v >",
      "<img src=x />",
      "<b a b= c >",
      "<A B=1 b=2 >",
      "<svg viewBox=\"0 0 1 1\" >",
      "<q x= \"\" y=''z >",
  };
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    const std::string plain = shape;
    std::string tabbed = plain;
    // One byte replaces another, so the offsets of the two inputs agree throughout.
    tabbed[tabbed.rfind(' ')] = '\t';
    std::array<std::uint32_t, kTokenizerStateCount> plain_counts{}, tabbed_counts{};
    Tokens a = tokenize(plain, S_DATA, kTagNone, false, plain_counts.data());
    Tokens b = tokenize(tabbed, S_DATA, kTagNone, false, tabbed_counts.data());
    EXPECT_EQ(a.kinds, b.kinds);
    EXPECT_EQ(plain_counts, tabbed_counts);
    const HtmlToken* x = first_of(a, kTokStartTag);
    const HtmlToken* y = first_of(b, kTokStartTag);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->name, y->name);
    EXPECT_EQ(x->tag, y->tag);
    EXPECT_EQ(x->self_closing, y->self_closing);
    EXPECT_EQ(x->source_text, y->source_text);
    ASSERT_EQ(x->attributes.size(), y->attributes.size());
    for (std::size_t i = 0; i < x->attributes.size(); ++i) {
      const HtmlAttribute& p = x->attributes[i];
      const HtmlAttribute& q = y->attributes[i];
      EXPECT_EQ(p.name, q.name);
      EXPECT_EQ(p.value, q.value);
      EXPECT_EQ(p.source_name, q.source_name);
      EXPECT_EQ(p.source_value, q.source_value);
      // Only the offsets are compared, because a tab moves the column further than a space does.
      EXPECT_EQ(p.name_start.offset, q.name_start.offset);
      EXPECT_EQ(p.name_end.offset, q.name_end.offset);
      EXPECT_EQ(p.value_start.offset, q.value_start.offset);
      EXPECT_EQ(p.value_end.offset, q.value_end.offset);
    }
  }
}

TEST(Tokenizer, CountsStatesAndNulHandling) {
  std::array<std::uint32_t, kTokenizerStateCount> counters{};
  // In ordinary text a NUL has its own token type, while in RCDATA below it arrives as the
  // character U+FFFD.
  Tokens r = tokenize(std::string("a\0<p>", 5), S_DATA, kTagNone, false, counters.data());
  EXPECT_EQ(r.tokens[1].type, kTokNul);
  EXPECT_EQ(r.kinds, (std::vector<std::uint32_t>{2}));
  EXPECT_GE(counters[S_DATA], 3u);
  EXPECT_EQ(counters[S_TAG_OPEN], 1u);
  EXPECT_GE(counters[S_TAG_NAME], 1u);
  Tokens rc = tokenize(std::string("\0", 1), S_RCDATA);
  EXPECT_EQ(rc.tokens[0].type, kTokCharacter);
  EXPECT_EQ(rc.tokens[0].code_point, 0xFFFD);
  // After the end of input the tokenizer keeps giving end of input.
  HtmlErrorList errors;
  TokenizerState t;
  tokenizer_init(t, "", 0, &errors, nullptr);
  HtmlToken tok;
  tokenizer_next_token(t, tok);
  tokenizer_next_token(t, tok);
  EXPECT_EQ(tok.type, kTokEof);
}

// Text runs and quoted values are read in bulk (values eight bytes at a
// time): each kind of byte that ends them, at every place in a word and past
// it, ends them where a character at a time would, with the same whitespace
// count and positions.
TEST(Tokenizer, RunsEndAtTheSameByteAtEveryOffset) {
  // The NUL is built by count, since a literal holding it would make an empty string.
  const std::string stops[] = {"<", "&", "\r", "\x01", "\x7f", "\xc3\xa9", std::string(1, '\0')};
  // Longer than the 18 characters used at most, so the stops fall at every place in two eight-byte
  // words and a little beyond. It has no carriage return, which means one token for each
  // character.
  const std::string fill = "a \tb\nc\fd-e f g h i j k l m";
  for (const std::string& stop : stops) {
    for (std::size_t k = 0; k <= 18; ++k) {
      const std::string prefix = fill.substr(0, k);
      const std::string text = prefix + stop + "tail";
      SCOPED_TRACE(testing::Message() << "stop " << static_cast<int>(static_cast<unsigned char>(stop[0])) << " after " << k);
      HtmlErrorList errors;
      TokenizerState runs, chars;
      tokenizer_init(runs, text.data(), text.size(), &errors, nullptr);
      tokenizer_init(chars, text.data(), text.size(), &errors, nullptr);
      // With this flag one token can stand for a whole run of text, its length in run_length and
      // its whitespace in run_spaces.
      runs.text_runs = true;
      HtmlToken a, b;
      tokenizer_next_token(runs, a);
      std::uint32_t spaces = 0;
      for (char c : prefix) spaces += c == ' ' || c == '\t' || c == '\n' || c == '\f';
      // A run is reported from two characters up. With one character or none before the stop,
      // run_length stays 0.
      if (k >= 2) {
        EXPECT_EQ(a.run_length, k);
        EXPECT_EQ(a.run_spaces, spaces);
        // Reads past the k characters one at a time, so that the next token from both tokenizers
        // is the one at the stop.
        for (std::size_t i = 0; i < k; ++i) tokenizer_next_token(chars, b);
        tokenizer_next_token(runs, a);
        tokenizer_next_token(chars, b);
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.source_text, b.source_text);
        EXPECT_EQ(a.type, b.type);
      } else {
        EXPECT_EQ(a.run_length, 0u);
      }
    }
  }
  // A double-quoted value, its run ended by the quote, '&', a tab or a byte
  // beyond ASCII at each place.
  const std::pair<std::string, std::string> ends[] = {
      {"\"", ""}, {"&amp;x\"", "&x"}, {"\tx\"", "\tx"}, {"\xc3\xa9\"", "\xc3\xa9"}};
  for (const auto& [end, more] : ends) {
    for (std::size_t k = 0; k <= 18; ++k) {
      const std::string value = fill.substr(0, k);
      Tokens r = tokenize("<a title=\"" + value + end + " b>");
      const HtmlToken* tag = first_of(r, kTokStartTag);
      ASSERT_NE(tag, nullptr);
      // The second attribute shows that reading went on correctly after the closing quote.
      ASSERT_EQ(tag->attributes.size(), 2u);
      EXPECT_EQ(tag->attributes[0].value, value + more) << "after " << k;
      // The added 1 is the opening quote. With 3 characters before the "&amp;x" and its closing
      // quote, the span is 3 + 7 + 1 = 11 bytes.
      EXPECT_EQ(tag->attributes[0].source_value.length, value.size() + end.size() + 1)
          << "after " << k;
    }
  }
}

}  // namespace
