// The connection's byte accounts on their own: the bound, the first failure,
// charges given back when dropped or moved, and the unchecked scope.
#include "widget-sandbox/stream/peer_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace sandbox {
namespace {

TEST(PeerBudget, ChargesUpToTheBoundAndKeepsTheFirstRefusal) {
  auto budget = std::make_shared<PeerBudget>();
  auto failure = [](const char* text) { return [text] { return std::string(text); }; };
  std::optional<PeerCharge> full = budget->charge(PeerAccount::Queued, kPeerAccountBound - kPeerItemOverhead, failure("q"));
  ASSERT_TRUE(full);
  EXPECT_EQ(budget->used(PeerAccount::Queued), kPeerAccountBound);
  // Each account has its own bound.
  std::optional<PeerCharge> held = budget->charge(PeerAccount::Held, 0, failure("h"));
  ASSERT_TRUE(held);
  EXPECT_EQ(budget->used(PeerAccount::Held), kPeerItemOverhead);
  EXPECT_FALSE(budget->charge(PeerAccount::Queued, 0, failure("first")));
  EXPECT_FALSE(budget->charge(PeerAccount::Queued, 0, failure("second")));
  EXPECT_FALSE(budget->charge(PeerAccount::Probes, UINT64_MAX - 10, failure("huge")));
  EXPECT_EQ(budget->pending_failure(), "first");
  EXPECT_EQ(budget->used(PeerAccount::Queued), kPeerAccountBound);

  // Moving a charge changes its account without a check; dropping it gives the bytes back.
  held->move_to(PeerAccount::Queued);
  EXPECT_EQ(budget->used(PeerAccount::Held), 0u);
  EXPECT_EQ(budget->used(PeerAccount::Queued), kPeerAccountBound + kPeerItemOverhead);
  PeerCharge moved = std::move(*held);
  held.reset();
  EXPECT_EQ(budget->used(PeerAccount::Queued), kPeerAccountBound + kPeerItemOverhead);
  moved = PeerCharge();
  full.reset();
  EXPECT_EQ(budget->used(PeerAccount::Queued), 0u);
}

TEST(PeerBudget, AnUncheckedScopePassesEveryChargeOfItsThread) {
  auto budget = std::make_shared<PeerBudget>();
  auto never = [] { return std::string("refused"); };
  std::vector<PeerCharge> charges;
  charges.push_back(*budget->charge(PeerAccount::Held, kPeerAccountBound - kPeerItemOverhead, never));
  {
    PeerBudget::Unchecked scope;
    std::optional<PeerCharge> more = budget->charge(PeerAccount::Held, 10, never);
    ASSERT_TRUE(more);
    charges.push_back(std::move(*more));
  }
  EXPECT_FALSE(budget->charge(PeerAccount::Held, 0, never));
  charges.clear();
  EXPECT_EQ(budget->used(PeerAccount::Held), 0u);
  // Without a budget nothing is counted and nothing refused.
  EXPECT_TRUE(charge_peer(nullptr, PeerAccount::Held, UINT64_MAX - 10, never));
}

}  // namespace
}  // namespace sandbox
