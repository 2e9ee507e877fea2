#include "widget-sandbox/cpu_budget/cpu_budget.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sandbox {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Carried excess is placed into at most this many passed buckets.
constexpr int kCarrySpan = 20;

double bucket_of(const CpuBudget& b, double t) { return std::floor(t / b.bucket_ms); }

// The slot of a bucket number: its remainder by 10 made non-negative, worked
// out in floating point (a bucket number may exceed every integer type). Only
// the remainder becomes an index; a non-finite bucket lands in slot 0.
std::size_t slot_of(double bucket) {
  double r = std::fmod(bucket, 10.0);
  if (r < 0) r += 10.0;
  if (!(r >= 0 && r < 10)) return 0;
  return static_cast<std::size_t>(r);
}

// W(n): the time charged to the slots inside the window ending at bucket n.
double use_ending_at(const CpuBudget& b, double n) {
  const double start = (n - 9) * b.bucket_ms;
  double sum = 0;
  for (std::size_t i = 0; i < b.slot_used.size(); ++i)
    if (b.slot_start[i] >= start) sum += b.slot_used[i];
  return sum;
}

// Makes the slot of bucket n hold that bucket, emptied when it held another.
std::size_t claim_slot(CpuBudget& b, double n) {
  const std::size_t slot = slot_of(n);
  const double start = n * b.bucket_ms;
  if (b.slot_start[slot] != start) {
    b.slot_start[slot] = start;
    b.slot_used[slot] = 0;
  }
  return slot;
}

bool throttleable(std::string_view kind) {
  return kind == "bridge" || kind == "resize" || kind == "frame" || kind == "theme" || kind == "timer" ||
         kind == "viewport";
}

}  // namespace

CpuBudget make_cpu_budget(double quota_ms, double window_ms, double kill_after_ms, double task_limit_ms) {
  CpuBudget b;
  b.quota_ms = quota_ms;
  b.window_ms = window_ms;
  b.kill_after_ms = kill_after_ms;
  b.task_limit_ms = task_limit_ms;
  b.bucket_ms = std::fmax(window_ms / 10, 1);  // a NaN window gives 1
  return b;
}

void advance_window(CpuBudget& b, double now_ms) {
  const double n = bucket_of(b, now_ms);
  if (b.carry_ms > 0) {
    const double last = std::min(b.last_bucket + kCarrySpan, n);
    // Counted steps rather than a float loop: past 2^53, e + 1 == e.
    for (int k = 1; k <= kCarrySpan && b.carry_ms > 0; ++k) {
      const double e = b.last_bucket + k;
      if (!(e <= last)) break;
      const double room = std::min(b.quota_ms - use_ending_at(b, e), b.carry_ms);
      if (room > 0) {
        b.slot_used[claim_slot(b, e)] += room;
        b.carry_ms -= room;
      }
    }
    if (!(b.last_bucket + kCarrySpan >= n)) b.carry_ms = 0;  // excess older than twenty buckets is forgotten
  }
  if (n > b.last_bucket) b.last_bucket = n;
}

void charge(CpuBudget& b, double ms, double now_ms) {
  advance_window(b, now_ms);
  const double n = bucket_of(b, now_ms);
  const std::size_t slot = claim_slot(b, n);
  if (ms > 0) {
    const double room = std::max(b.quota_ms - use_ending_at(b, n) - b.carry_ms, 0.0);
    const double take = std::min(room, ms);
    b.slot_used[slot] += take;
    b.carry_ms = std::min(b.carry_ms + ms - take, b.quota_ms);
  }
}

TaskAdmission check_task(CpuBudget& b, std::string_view kind, double now_ms) {
  advance_window(b, now_ms);
  const double n = bucket_of(b, now_ms);
  if (!throttleable(kind) || b.quota_ms - (b.carry_ms + use_ending_at(b, n)) > 0)
    return TaskAdmission{true, b.task_limit_ms, 0};
  if (b.streak_start < 0 || now_ms - b.last_throttled > b.window_ms) b.streak_start = now_ms;
  b.last_throttled = now_ms;
  const double start = (n - 9) * b.bucket_ms;
  double oldest = kInfinity;
  for (std::size_t i = 0; i < b.slot_used.size(); ++i)
    if (b.slot_used[i] > 0 && b.slot_start[i] >= start) oldest = std::min(oldest, b.slot_start[i]);
  double retry = now_ms + b.bucket_ms;
  if (std::isfinite(oldest) && oldest + b.window_ms > now_ms) retry = oldest + b.window_ms;
  return TaskAdmission{false, 0, retry};
}

double window_use(const CpuBudget& b, double now_ms) { return use_ending_at(b, bucket_of(b, now_ms)); }

std::string limit_message(std::string_view which, std::string_view task_kind) {
  std::string text = which == "count"
                         ? "Layout query limit exceeded: more than 128 layout queries in one "
                         : "Layout query limit exceeded: host queries blocked the renderer for more than 1000 ms in one ";
  text += task_kind;
  text += " task";
  return text;
}

}  // namespace sandbox
