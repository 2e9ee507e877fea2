#include "cstd/linear_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace cstd {
namespace {

// A slot holds an entry's hash in its high word and its id plus one in its
// low word (0: empty), so a test chooses every entry's home.
using Slot = std::uint64_t;
Slot entry(std::uint32_t hash, std::uint32_t id) { return Slot{hash} << 32 | (id + 1); }

struct IsEmpty {
  bool operator()(Slot s) const { return s == 0; }
};
struct Hash {
  std::uint64_t operator()(Slot s) const { return s >> 32; }
};

// A small owner: a table kept at most half full, grown by placing every entry anew.
class Table {
 public:
  explicit Table(std::uint32_t room) : slots_(room, 0) {}
  LinearProbe<Slot, IsEmpty, Hash> probe() { return {slots_.data(), static_cast<std::uint32_t>(slots_.size())}; }
  std::uint32_t slot_of(Slot e) {
    return probe().find(e >> 32, [&](Slot at) { return at == e; });
  }
  bool has(Slot e) { return probe()[slot_of(e)] == e; }
  void insert(Slot e) {
    if (2 * (size_ + 1) > slots_.size()) {
      std::vector<Slot> old(2 * slots_.size(), 0);
      old.swap(slots_);
      for (Slot s : old) {
        if (s != 0) probe().place(s);
      }
    }
    const std::uint32_t at = slot_of(e);
    ASSERT_EQ(slots_[at], 0u);
    slots_[at] = e;
    ++size_;
  }
  void erase(Slot e) {
    const std::uint32_t at = slot_of(e);
    ASSERT_EQ(slots_[at], e);
    probe().erase(at);
    --size_;
  }
  const std::vector<Slot>& slots() const { return slots_; }

 private:
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// Every entry of `present` is found and every one of `absent` is not.
void expect_contents(Table& t, const std::set<Slot>& present, const std::vector<Slot>& all) {
  for (Slot e : all) ASSERT_EQ(t.has(e), present.count(e) != 0) << "hash " << (e >> 32) << " id " << (e & 0xFFFFFFFF);
  std::size_t full = 0;
  for (Slot s : t.slots()) full += s != 0;
  ASSERT_EQ(full, present.size());
}

TEST(LinearProbe, GrowsKeepingEveryEntry) {
  Table t(8);
  std::vector<Slot> all;
  std::set<Slot> present;
  std::mt19937 random(7);
  for (std::uint32_t id = 0; id < 600; ++id) {
    // Many hashes collide in their low bits, so runs grow long.
    all.push_back(entry(random() & 0x3F3F, id));
    t.insert(all.back());
    present.insert(all.back());
    if ((id & (id + 1)) == 0) expect_contents(t, present, all);
  }
  EXPECT_EQ(t.slots().size(), 2048u);
  expect_contents(t, present, all);
}

TEST(LinearProbe, ErasesInEveryOrderFromARunThatWraps) {
  // Seven entries whose homes lie at the end of 16 slots (and one at the
  // start) make one run that wraps into slots 0..2; erasing them in every
  // order must leave each other entry found after every erasure.
  const std::vector<Slot> all = {entry(13, 0), entry(14, 1), entry(15, 2), entry(15, 3),
                                 entry(13, 4), entry(0, 5),  entry(14, 6)};
  std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6};
  do {
    Table t(16);
    for (Slot e : all) t.insert(e);
    ASSERT_NE(t.slots()[0], 0u);  // the run did wrap
    std::set<Slot> present(all.begin(), all.end());
    for (std::size_t k : order) {
      t.erase(all[k]);
      present.erase(all[k]);
      expect_contents(t, present, all);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(LinearProbe, ScatteredErasuresAndReinsertionsNearTheEnd) {
  // Homes crowd the last quarter of the slots, so most runs wrap.
  std::mt19937 random(11);
  Table t(256);
  std::vector<Slot> all;
  for (std::uint32_t id = 0; id < 120; ++id) all.push_back(entry(192 + random() % 64, id));
  std::set<Slot> present;
  for (Slot e : all) {
    t.insert(e);
    present.insert(e);
  }
  ASSERT_EQ(t.slots().size(), 256u);
  for (int step = 0; step < 600; ++step) {
    const Slot e = all[random() % all.size()];
    if (present.count(e) != 0) {
      t.erase(e);
      present.erase(e);
    } else {
      t.insert(e);
      present.insert(e);
    }
    expect_contents(t, present, all);
  }
}

}  // namespace
}  // namespace cstd
