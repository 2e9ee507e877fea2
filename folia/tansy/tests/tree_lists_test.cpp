// The tree's compact child and attribute lists against a plain vector, across
// the moves between in-place and heap storage that insertion and removal cause.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "folia/tansy/html_parse.h"
#include "folia/tansy/tags.h"

namespace {

using namespace folia::tansy;

std::vector<NodeIndex> contents(const NodeList& l) { return std::vector<NodeIndex>(l.begin(), l.end()); }

TEST(NodeList, InsertEraseAndMovesMatchAVectorAcrossTheInlineLimit) {
  std::mt19937 rng(7);
  TreeArena arena;
  NodeList list;
  std::vector<NodeIndex> model;
  NodeIndex next = 0;
  // Sizes wander between empty and a few dozen, crossing three (the in-place
  // limit) and each power of two many times.
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 4 || model.empty()) {
      list.push_back(arena, next);
      model.push_back(next++);
    } else if (op < 7) {
      const std::size_t at = rng() % (model.size() + 1);
      EXPECT_EQ(*list.insert(arena, list.begin() + at, next), next);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next++);
    } else {
      const std::size_t at = rng() % model.size();
      list.erase(list.begin() + at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(contents(list), model) << "step " << step;
    if (step % 97 == 0) {
      NodeList moved = std::move(list);
      EXPECT_TRUE(list.empty());
      EXPECT_EQ(contents(moved), model);
      list = std::move(moved);
      EXPECT_TRUE(moved.empty());
      ASSERT_EQ(contents(list), model);
    }
    if (model.size() > 40) {
      list.clear();
      model.clear();
    }
  }
}

TEST(AttributeList, CopiesIntoTheArenaGrowsAndCopiesGrowApart) {
  TreeArena arena;
  std::vector<HtmlAttribute> token(3);
  for (int i = 0; i < 3; ++i) {
    // The names are copied into the arena; the strings they came from go away.
    std::string name = "a-long-attribute-name-" + std::to_string(i);
    token[static_cast<std::size_t>(i)].name = arena.copy(name);
  }
  AttributeList list;
  list.assign(arena, token.data(), token.size());
  token.clear();
  for (int i = 3; i < 40; ++i) {
    HtmlAttribute a;
    std::string name = "a-long-attribute-name-" + std::to_string(i);
    a.name = arena.copy(name);
    list.push_back(arena, a);
  }
  ASSERT_EQ(list.size(), 40u);
  // A copy shares the attributes until either grows; growing one leaves the
  // other as it was.
  AttributeList copy = list;
  HtmlAttribute extra;
  extra.name = "extra";
  copy.push_back(arena, extra);
  list.push_back(arena, extra);
  HtmlAttribute other;
  other.name = "other";
  AttributeList copy2 = list;
  copy2.push_back(arena, other);
  ASSERT_EQ(copy.size(), 41u);
  ASSERT_EQ(list.size(), 41u);
  EXPECT_EQ(list.back().name, "extra");
  EXPECT_EQ(copy2.back().name, "other");
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(list[i].name, "a-long-attribute-name-" + std::to_string(i));
    EXPECT_EQ(copy[i].name, list[i].name);
    EXPECT_EQ(copy2[i].name, list[i].name);
  }
  AttributeList& same = copy;
  copy = same;  // self-assignment keeps the list
  EXPECT_EQ(copy.back().name, "extra");
}

TEST(TreeArena, AlignsKeepsAddressesWhenMovedAndTakesRequestsBeyondABlock) {
  TreeArena arena;
  std::vector<std::pair<char*, std::size_t>> held;
  for (std::size_t size : {1u, 3u, 5000u, 40000u, 3u << 20, 7u, 1u}) {
    auto* at = static_cast<char*>(arena.allocate(size, 8));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % 8, 0u) << size;
    std::memset(at, static_cast<int>(size & 0x7F), size);
    held.emplace_back(at, size);
  }
  TreeArena moved = std::move(arena);
  EXPECT_EQ(arena.copy("x").size(), 1u);  // the emptied arena starts afresh
  for (auto [at, size] : held) {
    EXPECT_EQ(at[0], static_cast<char>(size & 0x7F));
    EXPECT_EQ(at[size - 1], static_cast<char>(size & 0x7F));
  }
  EXPECT_TRUE(moved.copy("").empty());
}

// A span is made as one word; each field reads back what went in.
TEST(SourceSpans, MadeAsOneWordHoldTheirFields) {
  for (auto [start, length] : {std::pair<std::uint64_t, std::uint64_t>{0, 0}, {5, 7}, {0xFFFFFFFFu, 0x7FFFFFFFu},
                               {0x1'0000'0001u, 0x8000'0002u}}) {
    const SourceSpan s = make_span(start, length);
    EXPECT_EQ(s, (SourceSpan{1, start & 0xFFFFFFFFu, length & 0x7FFFFFFFu})) << start << " " << length;
    EXPECT_EQ(s.present, 1u);
  }
}

TEST(TagLookup, EveryNameInAnyCaseAndNearMissesAreUnknown) {
  for (std::uint32_t tag = 0; tag < kTagCount; ++tag) {
    const std::string name(tag_name(tag));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(tag_lookup(name), tag) << name;
    EXPECT_EQ(tag_lookup(upper), tag) << upper;
    EXPECT_EQ(tag_lookup(name + "x"), kTagUnknown) << name;
    EXPECT_EQ(tag_lookup(name + std::string(1, '\0')), kTagUnknown) << name;
    if (name.size() > 1) {
      EXPECT_NE(tag_lookup(name.substr(0, name.size() - 1)), tag) << name;
    }
  }
  // Bytes beyond ASCII letters are not folded.
  for (std::string_view other : {"", "d\xC4\xB1v", "annotation-xml-x", "annotation-xml-xy", "DIV\x80", "x"})
    EXPECT_EQ(tag_lookup(other), kTagUnknown) << other;
  EXPECT_EQ(tag_lookup("ANNOTATION-XML"), T_annotation_xml);
}

}  // namespace
