// The connection's byte accounts of what the client can make the helper hold:
// deliveries and calls held until their widget starts, probes waiting for
// their thread, and jobs queued for widget threads. Every item costs the bytes
// of the text it carries plus a fixed overhead, from the moment it is queued
// until it has run or been dropped; the charge lives inside the item and gives
// its bytes back when it is destroyed. A charge that would pass its account's
// bound is refused, and the first refusal's text becomes the failure that
// ends the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace sandbox {

inline constexpr std::uint64_t kPeerAccountBound = 67'108'864;
inline constexpr std::uint64_t kPeerItemOverhead = 64;

enum class PeerAccount : std::uint8_t { Held = 0, Probes = 1, Queued = 2 };

class PeerBudget;

// Bytes charged to one account; an empty charge holds nothing.
class PeerCharge {
 public:
  PeerCharge() = default;
  PeerCharge(PeerCharge&& other) noexcept { *this = std::move(other); }
  PeerCharge& operator=(PeerCharge&& other) noexcept;
  PeerCharge(const PeerCharge&) = delete;
  PeerCharge& operator=(const PeerCharge&) = delete;
  ~PeerCharge() { release(); }

  // Moves the bytes to another account without a check.
  void move_to(PeerAccount account);
  void release();

 private:
  friend class PeerBudget;
  std::shared_ptr<PeerBudget> budget_;
  PeerAccount account_ = PeerAccount::Held;
  std::uint64_t bytes_ = 0;
};

class PeerBudget : public std::enable_shared_from_this<PeerBudget> {
 public:
  // A charge of text_bytes plus the overhead, or none when it would pass the
  // bound: then failure() becomes the pending failure unless one is already.
  // Charges made on a thread inside an Unchecked scope are never refused.
  template <class Failure>
  std::optional<PeerCharge> charge(PeerAccount account, std::uint64_t text_bytes, Failure&& failure) {
    const std::uint64_t bytes =
        text_bytes > UINT64_MAX - kPeerItemOverhead ? UINT64_MAX : text_bytes + kPeerItemOverhead;
    {
      std::lock_guard<std::mutex> g(lock_);
      std::uint64_t& used = used_[static_cast<int>(account)];
      if (unchecked_depth() > 0 || (bytes <= kPeerAccountBound && used <= kPeerAccountBound - bytes)) {
        used += bytes;
        PeerCharge c;
        c.budget_ = shared_from_this();
        c.account_ = account;
        c.bytes_ = bytes;
        return c;
      }
    }
    set_failure(failure());
    return std::nullopt;
  }

  std::uint64_t used(PeerAccount account) const {
    std::lock_guard<std::mutex> g(lock_);
    return used_[static_cast<int>(account)];
  }
  std::optional<std::string> pending_failure() const {
    std::lock_guard<std::mutex> g(lock_);
    return failure_;
  }
  void set_failure(std::string text) {
    std::lock_guard<std::mutex> g(lock_);
    if (!failure_) failure_ = std::move(text);
  }

  // While one lives, the thread's charges pass whatever the accounts hold
  // (an engine's held deliveries moving to its queue when it starts).
  class Unchecked {
   public:
    Unchecked() { ++unchecked_depth(); }
    ~Unchecked() { --unchecked_depth(); }
    Unchecked(const Unchecked&) = delete;
    Unchecked& operator=(const Unchecked&) = delete;
  };

 private:
  friend class PeerCharge;
  static int& unchecked_depth() {
    thread_local int depth = 0;
    return depth;
  }
  void give_back(PeerAccount account, std::uint64_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    used_[static_cast<int>(account)] -= bytes;
  }
  void move(PeerAccount from, PeerAccount to, std::uint64_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    used_[static_cast<int>(from)] -= bytes;
    used_[static_cast<int>(to)] += bytes;
  }

  mutable std::mutex lock_;
  std::uint64_t used_[3] = {0, 0, 0};
  std::optional<std::string> failure_;
};

inline PeerCharge& PeerCharge::operator=(PeerCharge&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::move(other.budget_);
    account_ = other.account_;
    bytes_ = std::exchange(other.bytes_, 0);
    other.budget_.reset();
  }
  return *this;
}

inline void PeerCharge::move_to(PeerAccount account) {
  if (budget_ && account != account_) budget_->move(account_, account, bytes_);
  account_ = account;
}

inline void PeerCharge::release() {
  if (budget_) budget_->give_back(account_, bytes_);
  budget_.reset();
  bytes_ = 0;
}

// The charge on a budget, an empty one without a budget; none when refused.
template <class Failure>
std::optional<PeerCharge> charge_peer(const std::shared_ptr<PeerBudget>& budget, PeerAccount account,
                                      std::uint64_t text_bytes, Failure&& failure) {
  if (!budget) return PeerCharge();
  return budget->charge(account, text_bytes, std::forward<Failure>(failure));
}

inline std::string held_bound_failure(int kind, std::uint32_t runtime) {
  return "kind " + std::to_string(kind) + " on runtime " + std::to_string(runtime) +
         ", past the connection's limit of " + std::to_string(kPeerAccountBound) + " bytes held before widgets start";
}
inline std::string probe_bound_failure(std::uint32_t runtime) {
  return "kind 18 on runtime " + std::to_string(runtime) + ", past the connection's limit of " +
         std::to_string(kPeerAccountBound) + " bytes of waiting probes";
}
inline std::string queued_bound_failure(std::uint32_t runtime) {
  return "runtime " + std::to_string(runtime) + ", past the connection's limit of " +
         std::to_string(kPeerAccountBound) + " bytes queued for widget threads";
}

}  // namespace sandbox
