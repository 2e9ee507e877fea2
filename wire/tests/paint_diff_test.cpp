/*
 * Exercises the diff that turns a new region into copy and literal runs against a base region.
 * Both sides are cut into units by a boundary list and hashed per unit; the base is built first,
 * and the diff then matches the new units against it. Laid end to end, the runs must give the new
 * region again, while an empty run list means that no delta is worth having.
 */
#include "wire/paint_diff.h"

#include <gtest/gtest.h>

#include <random>

namespace wire {
namespace {

// Boundaries start with 0 and gain one end offset per unit, so unit i spans boundaries[i] to
// boundaries[i + 1] and the list is one longer than the hashes. Units of 6 and 20 bytes give 0, 6,
// 26.
struct Units {
  std::string region;
  std::vector<std::uint32_t> boundaries{0};

  explicit Units(const std::vector<std::string>& units) {
    for (const std::string& u : units) {
      region += u;
      boundaries.push_back(static_cast<std::uint32_t>(region.size()));
    }
  }
  std::vector<std::uint64_t> hashes() const { return unit_hashes(region, boundaries); }
};

PaintBase base_of(const Units& u, std::uint64_t number = 1) {
  return build_paint_base(u.region, u.boundaries, u.hashes(), number);
}

std::vector<PaintRun> diff(const PaintBase& base, const Units& u) {
  return diff_paint_units(base, u.region, u.boundaries, u.hashes());
}

std::string rebuild(const PaintBase& base, const std::vector<PaintRun>& runs) {
  std::string out;
  for (const PaintRun& r : runs) out += r.copy ? base.region.substr(r.offset, r.length) : r.literal;
  return out;
}

std::string describe(const std::vector<PaintRun>& runs) {
  std::string s;
  for (const PaintRun& r : runs) {
    if (!s.empty()) s += ' ';
    s += r.copy ? "copy " + std::to_string(r.offset) + "+" + std::to_string(r.length) : "lit " + r.literal;
  }
  return s;
}

const std::string kHead = "HEAD01";
const std::string kLong = "long-unit-of-twenty!";  // 20 bytes

TEST(UnitHash, Fnv1a) {
  EXPECT_EQ(unit_hash(""), 14695981039346656037ull);
  EXPECT_EQ(unit_hash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(unit_hash("foobar"), 0x85944171f73967e8ull);
}

TEST(PaintDiff, UnchangedAndAllChanged) {
  const Units base({kHead, kLong, "abcdefgh", "ijklmnop"});
  // The four units are 6 + 20 + 8 + 8 = 42 bytes, and neighbouring matches join into one copy.
  EXPECT_EQ(describe(diff(base_of(base), base)), "copy 0+42");
  EXPECT_EQ(diff(base_of(base), Units({"HEAD02", "xxxxxxxxxxxxxxxxxxxxxxx", "yyyyy"})).size(), 0u);
  // A header alone matching is not worth a copy.
  EXPECT_EQ(diff(base_of(base), Units({kHead, "xxxxxxxxxxxxxxxxxxxxxxx", "yyyyy"})).size(), 0u);
}

TEST(PaintDiff, MatchedUnitBetweenLiteralsNeedsFifteenBytes) {
  const std::string fourteen = "fourteen-bytes";
  const std::string fifteen = "fifteen-bytes!!";
  // A copy in the middle of literal bytes costs 9 for itself and 5 for the second literal's
  // header. Copying 14 bytes therefore saves nothing, and copying 15 saves one.
  EXPECT_EQ(diff(base_of(Units({kHead, fourteen})), Units({"HEAD02", "aaa", fourteen, "bbb"})).size(), 0u);
  EXPECT_EQ(describe(diff(base_of(Units({kHead, fifteen})), Units({"HEAD02", "aaa", fifteen, "bbb"}))),
            "lit HEAD02aaa copy 6+15 lit bbb");
}

TEST(PaintDiff, EqualUnitsAndTheCandidateLimit) {
  // The lower index of two equal base units is taken.
  EXPECT_EQ(describe(diff(base_of(Units({kHead, kLong, "x", kLong})), Units({"HEAD02", kLong}))),
            "lit HEAD02 copy 6+20");

  // With every hash equal, only the first four table entries are compared.
  auto same_hash = [](const Units& u) { return std::vector<std::uint64_t>(u.boundaries.size() - 1, 7); };
  for (const std::size_t at : {4u, 5u}) {
    std::vector<std::string> units = {kHead, "aaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc",
                                      "dddddddddddddddddddd", "eeeeeeeeeeeeeeeeeeee"};
    const std::string target = units[at];
    const Units b(units);
    const PaintBase base = build_paint_base(b.region, b.boundaries, same_hash(b), 1);
    const Units fresh({"HEAD02", target});
    // All units collide on hash 7, so their bytes decide. The unit at index 4 is still found and
    // the one at 5 is not: the entries compared are units 1 to 4, and the header takes none of the
    // four places.
    const auto runs = diff_paint_units(base, fresh.region, fresh.boundaries, same_hash(fresh));
    EXPECT_EQ(runs.size(), at == 4 ? 2u : 0u) << at;
  }
}

TEST(PaintDiff, MatchesSpendTheBaseLength) {
  // Base 26 bytes: the header and one long unit; the second copy finds no budget left.
  EXPECT_EQ(describe(diff(base_of(Units({kHead, kLong})), Units({kHead, kLong, kLong}))),
            "copy 0+26 lit " + kLong);
}

TEST(PaintDiff, RandomEditsRebuildTheRegion) {
  // The fixed seed gives the same edits on every run, so a failing round can be reproduced from
  // its number.
  std::mt19937 rng(12345);
  const std::vector<std::string> alphabet = {"u1", "unit-two", "a-longer-third-unit", "fourth-unit-bytes!!",
                                             "five", "sixth-unit-has-more-bytes", "7"};
  auto pick = [&] { return alphabet[rng() % alphabet.size()]; };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> old_units = {kHead};
    const std::size_t n = rng() % 30;
    for (std::size_t i = 0; i < n; ++i) old_units.push_back(pick());
    std::vector<std::string> new_units = {rng() % 4 == 0 ? std::string("HEAD99") : kHead};
    for (std::size_t i = 1; i < old_units.size(); ++i) {
      switch (rng() % 6) {
        case 0: break;  // deleted
        case 1: new_units.push_back(pick()); break;  // replaced
        case 2: new_units.push_back(old_units[i]); new_units.push_back(pick()); break;  // insert after
        default: new_units.push_back(old_units[i]);
      }
    }
    const Units b(old_units);
    const Units f(new_units);
    const PaintBase base = base_of(b);
    const auto runs = diff(base, f);
    if (runs.empty()) continue;
    EXPECT_EQ(rebuild(base, runs), f.region) << round;
    std::uint64_t cost = 0;
    for (const PaintRun& r : runs) {
      if (r.copy) {
        EXPECT_LE(std::uint64_t{r.offset} + r.length, base.region.size());
      }
      cost += r.copy ? 9 : 5 + r.literal.size();
    }
    // A copy run takes 9 bytes (form, offset, length) and a literal takes 5 plus its text. Sending
    // the whole region as one literal costs its size + 5, so a diff must not cost more than that.
    EXPECT_LE(cost, f.region.size() + 5) << round;
  }
}

}  // namespace
}  // namespace wire
