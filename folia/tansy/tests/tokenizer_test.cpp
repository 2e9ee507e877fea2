#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "folia/tansy/tags.h"
#include "folia/tansy/tokenizer.h"

namespace {

using namespace folia::tansy;

struct Tokens {
  std::vector<HtmlToken> tokens;
  std::vector<std::uint32_t> kinds;
  std::string text;  // character tokens, concatenated
};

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
    if (tok.type >= kTokWhitespace && tok.type <= kTokNul) {
      std::uint32_t cp = static_cast<std::uint32_t>(tok.code_point);
      if (cp < 0x80) {
        r.text.push_back(static_cast<char>(cp));
      } else {
        r.text += "?";
      }
    }
    r.tokens.push_back(tok);
    if (tok.type == kTokEof) break;
  }
  for (const auto& e : errors.records) r.kinds.push_back(e.kind);
  return r;
}

const HtmlToken* first_of(const Tokens& r, std::uint32_t type) {
  for (const auto& t : r.tokens)
    if (t.type == type) return &t;
  return nullptr;
}

TEST(Tokenizer, UnfinishedAndEmptyTags) {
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
  Tokens ok = tokenize("x</TEXTAREA>", S_RCDATA, T_textarea);
  const HtmlToken* end = first_of(ok, kTokEndTag);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->tag, T_textarea);
  EXPECT_EQ(ok.text, "x");
  Tokens no = tokenize("</textareax>", S_RCDATA, T_textarea);
  EXPECT_EQ(first_of(no, kTokEndTag), nullptr);
  EXPECT_EQ(no.text, "</textareax>");
  Tokens none = tokenize("</b>", S_RAWTEXT, kTagNone);
  EXPECT_EQ(none.text, "</b>");
  // Script data escapes: "</script>" inside a double-escaped block is text.
  Tokens script = tokenize("<!--<script>a</script>b-->c</script>", S_SCRIPT, T_script);
  EXPECT_EQ(script.text, "<!--<script>a</script>b-->c");
  EXPECT_NE(first_of(script, kTokEndTag), nullptr);
}

TEST(Tokenizer, Attributes) {
  Tokens dup = tokenize("<a b b=2>");
  const HtmlToken* a = first_of(dup, kTokStartTag);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->attributes.size(), 1u);
  EXPECT_EQ(a->attributes[0].name, "b");
  EXPECT_EQ(a->attributes[0].value, "");
  EXPECT_EQ(dup.kinds, (std::vector<std::uint32_t>{24}));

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

  Tokens lit = tokenize("<a href=\"&amp=x\">");
  EXPECT_EQ(first_of(lit, kTokStartTag)->attributes[0].value, "&amp=x");

  Tokens spans = tokenize("<a x='1' y=22 z>");
  a = first_of(spans, kTokStartTag);
  ASSERT_EQ(a->attributes.size(), 3u);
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
  struct Case {
    const char* input;
    std::uint32_t type;
    const char* text;  // comment text or DOCTYPE name
    bool force_quirks;
    std::vector<std::uint32_t> kinds;
  };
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
  Tokens nul = tokenize(std::string("<!DOCTYPE \0>", 12));
  EXPECT_TRUE(first_of(nul, kTokDoctype)->doctype.force_quirks);
  EXPECT_EQ(*first_of(nul, kTokDoctype)->doctype.name, "\xEF\xBF\xBD");
}

TEST(Tokenizer, CdataOnlyInForeignContent) {
  Tokens r = tokenize("<![CDATA[x y]]>z", S_DATA, kTagNone, true);
  ASSERT_GE(r.tokens.size(), 4u);
  EXPECT_EQ(r.tokens[0].type, kTokCdata);
  EXPECT_EQ(r.tokens[1].type, kTokCdata);  // whitespace inside CDATA is CDATA too
  EXPECT_EQ(r.text, "x yz");
  EXPECT_EQ(r.tokens[3].type, kTokCharacter);
  // The text after "]]>" starts its span after the section's end.
  EXPECT_EQ(r.tokens[3].source_text, (SourceSpan{true, 15, 1}));
  EXPECT_TRUE(r.kinds.empty());
  Tokens eof = tokenize("<![CDATA[x", S_DATA, kTagNone, true);
  EXPECT_TRUE(eof.kinds.empty());
}

TEST(Tokenizer, TokenSpansStartAtTheirOwnText) {
  // A construct that emits nothing does not lend its bytes to the next tag.
  Tokens r = tokenize("</><foo>");
  const HtmlToken* foo = first_of(r, kTokStartTag);
  ASSERT_NE(foo, nullptr);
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
  Tokens r = tokenize("&NotEqualTilde;&amp x&lt");
  EXPECT_EQ(r.text, "??& x<");
  EXPECT_EQ(r.kinds, (std::vector<std::uint32_t>{6, 6}));
  Tokens rc = tokenize("&lt;</title>", S_RCDATA, T_title);
  EXPECT_EQ(rc.text, "<");
  Tokens raw = tokenize("&lt;", S_RAWTEXT);
  EXPECT_EQ(raw.text, "&lt;");
}

TEST(Tokenizer, CountsStatesAndNulHandling) {
  std::array<std::uint32_t, kTokenizerStateCount> counters{};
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

}  // namespace
