// The tree's compact child and attribute lists against a plain vector, across
// the moves between in-place and heap storage that insertion and removal cause.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "folia/tansy/html_parse.h"

namespace {

using namespace folia::tansy;

std::vector<NodeIndex> contents(const NodeList& l) { return std::vector<NodeIndex>(l.begin(), l.end()); }

TEST(NodeList, InsertEraseAndCopiesMatchAVectorAcrossTheInlineLimit) {
  std::mt19937 rng(7);
  NodeList list;
  std::vector<NodeIndex> model;
  NodeIndex next = 0;
  // Sizes wander between empty and a few dozen, crossing three (the in-place
  // limit) and each power of two many times.
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 4 || model.empty()) {
      list.push_back(next);
      model.push_back(next++);
    } else if (op < 7) {
      const std::size_t at = rng() % (model.size() + 1);
      EXPECT_EQ(*list.insert(list.begin() + at, next), next);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next++);
    } else {
      const std::size_t at = rng() % model.size();
      list.erase(list.begin() + at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(contents(list), model) << "step " << step;
    if (step % 97 == 0) {
      NodeList copy = list;
      NodeList moved = std::move(copy);
      EXPECT_TRUE(copy.empty());
      EXPECT_EQ(contents(moved), model);
      EXPECT_TRUE(moved == list);
      list = std::move(moved);
      ASSERT_EQ(contents(list), model);
    }
    if (model.size() > 40) {
      list.clear();
      model.clear();
    }
  }
}

TEST(AttributeList, TakesATokensAttributesAndGrowsAndCopies) {
  std::vector<HtmlAttribute> token(3);
  for (int i = 0; i < 3; ++i) token[static_cast<std::size_t>(i)].name = "a-long-attribute-name-" + std::to_string(i);
  AttributeList list;
  list.take_from(token);
  EXPECT_TRUE(token.empty());
  for (int i = 3; i < 40; ++i) {
    HtmlAttribute a;
    a.name = "a-long-attribute-name-" + std::to_string(i);
    list.push_back(std::move(a));
  }
  AttributeList copy = list;
  AttributeList moved = std::move(list);
  ASSERT_EQ(copy.size(), 40u);
  ASSERT_EQ(moved.size(), 40u);
  EXPECT_TRUE(list.empty());
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(copy[i].name, "a-long-attribute-name-" + std::to_string(i));
    EXPECT_EQ(moved[i].name, copy[i].name);
  }
  AttributeList& same = copy;
  copy = same;  // self-assignment keeps the list
  EXPECT_EQ(copy.back().name, "a-long-attribute-name-39");
}

}  // namespace
