// A stable merge sort for comparisons that cost a call each: it finds the
// runs already in order (a strictly descending run is reversed), makes
// short runs up to a minimum length by binary insertion, keeps a stack of
// runs whose lengths fall at least as fast as the Fibonacci numbers
// (merging neighbours until they do, so merges stay balanced whatever the
// run lengths), and merges with galloping:
// once one side wins often in a row, an exponential then binary search
// finds how far it wins, so runs that barely interleave cost few
// comparisons. Sorted or reversed input costs n - 1 comparisons.
//
// `less(x, y)` answers whether x must come strictly before y and may fail;
// a failure is returned at once, leaving `data` some mixture of its
// elements (the callers then drop it). Whatever a comparison answers, even
// inconsistently, every step moves each element exactly once, so `data`
// ends as a permutation of what it held: no element is lost or repeated
// and nothing is read or written out of bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

template <class E, class Less>
class RunMergeSort {
 public:
  // `scratch` holds at least n / 2 + 1 elements.
  RunMergeSort(E* data, std::size_t n, E* scratch, Less& less) : data_(data), n_(n), scratch_(scratch), less_(less) {}

  Completion<void> sort() {
    std::size_t n = n_;
    if (n < 2) return {};
    std::size_t min_run = minimum_run(n);
    std::size_t lo = 0;
    while (lo < n) {
      QW_TRY(length, count_run(lo));
      if (length < min_run) {
        std::size_t forced = std::min(min_run, n - lo);
        QW_TRY_VOID(binary_insertion(lo, lo + forced, lo + length));
        length = forced;
      }
      if (depth_ == kMaxDepth) [[unlikely]] engine_fatal("sort run stack overflow");
      runs_[depth_++] = Run{lo, length};
      QW_TRY_VOID(collapse());
      lo += length;
    }
    // The rest, from the top, the shorter neighbour first.
    while (depth_ > 1) {
      std::size_t i = depth_ - 2;
      if (i > 0 && runs_[i - 1].length < runs_[i + 1].length) --i;
      QW_TRY_VOID(merge_at(i));
    }
    return {};
  }

 private:
  struct Run {
    std::size_t base;
    std::size_t length;
  };
  // The run lengths from the bottom of the stack grow at least as fast as
  // the Fibonacci numbers, so 2^64 elements need fewer than 94 runs.
  static constexpr std::size_t kMaxDepth = 96;
  static constexpr std::size_t kGallopStart = 7;

  // Merges until, for the top runs X, Y, Z (Z on top), X > Y + Z and Y > Z,
  // checked one run deeper as well, so that every run is longer than the two
  // above it together: the merges stay balanced and the stack shallow.
  Completion<void> collapse() {
    while (depth_ > 1) {
      std::size_t i = depth_ - 2;
      if ((i > 0 && runs_[i - 1].length <= runs_[i].length + runs_[i + 1].length) ||
          (i > 1 && runs_[i - 2].length <= runs_[i - 1].length + runs_[i].length)) {
        if (runs_[i - 1].length < runs_[i + 1].length) --i;
      } else if (runs_[i].length > runs_[i + 1].length) {
        break;
      }
      QW_TRY_VOID(merge_at(i));
    }
    return {};
  }

  // The minimum run length: n itself below 64, else a length in [32, 64]
  // for which n / length is a power of two or just below one, so that the
  // merges stay balanced.
  static std::size_t minimum_run(std::size_t n) {
    std::size_t low_bits = 0;
    while (n >= 64) {
      low_bits |= n & 1;
      n >>= 1;
    }
    return n + low_bits;
  }

  // The length of the run at lo: the longest non-descending one, or the
  // longest strictly descending one, reversed in place.
  Completion<std::size_t> count_run(std::size_t lo) {
    std::size_t i = lo + 1;
    if (i == n_) return std::size_t{1};
    QW_TRY(descending, less_(data_[i], data_[lo]));
    ++i;
    if (descending) {
      while (i < n_) {
        QW_TRY(down, less_(data_[i], data_[i - 1]));
        if (!down) break;
        ++i;
      }
      std::reverse(data_ + lo, data_ + i);
    } else {
      while (i < n_) {
        QW_TRY(down, less_(data_[i], data_[i - 1]));
        if (down) break;
        ++i;
      }
    }
    return i - lo;
  }

  // [lo, sorted) is in order; each later element up to hi goes after every
  // element it does not come strictly before.
  Completion<void> binary_insertion(std::size_t lo, std::size_t hi, std::size_t sorted) {
    for (std::size_t i = sorted; i < hi; ++i) {
      E moving = data_[i];
      std::size_t low = lo, high = i;
      while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        QW_TRY(before, less_(moving, data_[middle]));
        if (before) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      std::copy_backward(data_ + low, data_ + i, data_ + i + 1);
      data_[low] = moving;
    }
    return {};
  }

  // The position in run[0, length) before every element not strictly
  // before key (after those strictly before it), searched outwards from hint.
  Completion<std::size_t> gallop_left(const E& key, const E* run, std::size_t length, std::size_t hint) {
    std::ptrdiff_t last = 0, offset = 1;
    auto len = static_cast<std::ptrdiff_t>(length), h = static_cast<std::ptrdiff_t>(hint);
    QW_TRY(right_of_hint, less_(run[h], key));
    if (right_of_hint) {
      std::ptrdiff_t limit = len - h;
      while (offset < limit) {
        QW_TRY(further, less_(run[h + offset], key));
        if (!further) break;
        last = offset;
        offset = 2 * offset + 1;
      }
      offset = std::min(offset, limit);
      last += h;
      offset += h;
    } else {
      std::ptrdiff_t limit = h + 1;
      while (offset < limit) {
        QW_TRY(further, less_(run[h - offset], key));
        if (further) break;
        last = offset;
        offset = 2 * offset + 1;
      }
      offset = std::min(offset, limit);
      std::ptrdiff_t was = last;
      last = h - offset;
      offset = h - was;
    }
    // run[last] < key <= run[offset], as far as the answers agree.
    ++last;
    while (last < offset) {
      std::ptrdiff_t middle = last + (offset - last) / 2;
      QW_TRY(before, less_(run[middle], key));
      if (before) {
        last = middle + 1;
      } else {
        offset = middle;
      }
    }
    return static_cast<std::size_t>(offset);
  }

  // The position in run[0, length) after every element key does not come
  // strictly before, searched outwards from hint.
  Completion<std::size_t> gallop_right(const E& key, const E* run, std::size_t length, std::size_t hint) {
    std::ptrdiff_t last = 0, offset = 1;
    auto len = static_cast<std::ptrdiff_t>(length), h = static_cast<std::ptrdiff_t>(hint);
    QW_TRY(left_of_hint, less_(key, run[h]));
    if (left_of_hint) {
      std::ptrdiff_t limit = h + 1;
      while (offset < limit) {
        QW_TRY(further, less_(key, run[h - offset]));
        if (!further) break;
        last = offset;
        offset = 2 * offset + 1;
      }
      offset = std::min(offset, limit);
      std::ptrdiff_t was = last;
      last = h - offset;
      offset = h - was;
    } else {
      std::ptrdiff_t limit = len - h;
      while (offset < limit) {
        QW_TRY(further, less_(key, run[h + offset]));
        if (further) break;
        last = offset;
        offset = 2 * offset + 1;
      }
      offset = std::min(offset, limit);
      last += h;
      offset += h;
    }
    // run[last] <= key < run[offset], as far as the answers agree.
    ++last;
    while (last < offset) {
      std::ptrdiff_t middle = last + (offset - last) / 2;
      QW_TRY(before, less_(key, run[middle]));
      if (before) {
        offset = middle;
      } else {
        last = middle + 1;
      }
    }
    return static_cast<std::size_t>(offset);
  }

  // Merges runs i and i + 1 of the stack into one.
  Completion<void> merge_at(std::size_t i) {
    Run& left = runs_[i];
    const Run right = runs_[i + 1];
    std::size_t base1 = left.base, length1 = left.length, base2 = right.base, length2 = right.length;
    left.length += length2;
    if (i + 3 == depth_) runs_[i + 1] = runs_[i + 2];
    --depth_;
    // The left run's elements not after the right run's first stay where
    // they are, and so do the right run's elements not before the left
    // run's last.
    QW_TRY(kept, gallop_right(data_[base2], data_ + base1, length1, 0));
    base1 += kept;
    length1 -= kept;
    if (length1 == 0) return {};
    QW_TRY(moved, gallop_left(data_[base1 + length1 - 1], data_ + base2, length2, length2 - 1));
    length2 = moved;
    if (length2 == 0) return {};
    if (length1 <= length2) {
      std::copy(data_ + base1, data_ + base1 + length1, scratch_);
      return merge<true>(Side{scratch_, length1}, Side{data_ + base2, length2}, data_ + base1);
    }
    std::copy(data_ + base2, data_ + base2 + length2, scratch_);
    return merge<false>(Side{data_ + base1, length1}, Side{scratch_, length2}, data_ + base2 + length2);
  }

  // What is left of a run in a merge: [first, first + length).
  struct Side {
    E* first;
    std::size_t length;
  };

  // Merges two neighbouring runs with the shorter copied out to the scratch:
  // forward, from the left, when the left run is the copy, else backward,
  // from the right, with `out` one past the last slot. Each side's next
  // element is its first going forward, its last going backward. The run in
  // place gives its next element unasked (the right run's first comes before
  // the left's, the left run's last after the right's), and the copy's last
  // one goes unasked after (before) the rest of the run in place.
  template <bool kForward>
  Completion<void> merge(Side left, Side right, E* out) {
    Side& copied = kForward ? left : right;
    Side& kept = kForward ? right : left;
    auto next = [](const Side& s) -> const E& { return kForward ? s.first[0] : s.first[s.length - 1]; };
    auto take = [&out](Side& s, std::size_t k) {
      if constexpr (kForward) {
        std::copy(s.first, s.first + k, out);
        out += k;
        s.first += k;
      } else {
        std::copy_backward(s.first + s.length - k, s.first + s.length, out);
        out -= k;
      }
      s.length -= k;
    };
    auto take_one = [&out](Side& s) {
      if constexpr (kForward) {
        *out++ = *s.first++;
      } else {
        *--out = s.first[s.length - 1];
      }
      --s.length;
    };
    // The copy is done with one element left, the run in place with none.
    auto left_done = [&] { return kForward ? left.length <= 1 : left.length == 0; };
    auto right_done = [&] { return kForward ? right.length == 0 : right.length <= 1; };
    auto finish = [&] {
      if (copied.length == 1 && kept.length != 0) take(kept, kept.length);
      take(copied, copied.length);
    };
    take_one(kept);
    if (kept.length == 0 || copied.length == 1) {
      finish();
      return {};
    }
    for (;;) {
      std::size_t wins_kept = 0, wins_copied = 0;
      // One at a time, until one side wins min_gallop_ times in a row. When
      // the right run's next element comes strictly before the left's, the
      // run in place gives the next one (the right run's first going
      // forward, the left run's last going backward), else the copy does.
      do {
        QW_TRY(before, less_(next(right), next(left)));
        if (before) {
          take_one(kept);
          ++wins_kept;
          wins_copied = 0;
          if (kept.length == 0) {
            finish();
            return {};
          }
        } else {
          take_one(copied);
          ++wins_copied;
          wins_kept = 0;
          if (copied.length == 1) {
            finish();
            return {};
          }
        }
      } while ((wins_kept | wins_copied) < min_gallop_);
      // Galloping, while either side still wins by kGallopStart or more.
      ++min_gallop_;
      std::size_t wins_left = 0, wins_right = 0;
      do {
        min_gallop_ -= min_gallop_ > 1;
        QW_TRY(left_at, gallop_right(next(right), left.first, left.length, kForward ? 0 : left.length - 1));
        wins_left = kForward ? left_at : left.length - left_at;
        if (wins_left != 0) {
          take(left, wins_left);
          if (left_done()) {
            finish();
            return {};
          }
        }
        take_one(right);
        if (right_done()) {
          finish();
          return {};
        }
        QW_TRY(right_at, gallop_left(next(left), right.first, right.length, kForward ? 0 : right.length - 1));
        wins_right = kForward ? right_at : right.length - right_at;
        if (wins_right != 0) {
          take(right, wins_right);
          if (right_done()) {
            finish();
            return {};
          }
        }
        take_one(left);
        if (left_done()) {
          finish();
          return {};
        }
      } while (wins_left >= kGallopStart || wins_right >= kGallopStart);
      ++min_gallop_;
    }
  }

  E* data_;
  std::size_t n_;
  E* scratch_;
  Less& less_;
  Run runs_[kMaxDepth];
  std::size_t depth_ = 0;
  std::size_t min_gallop_ = kGallopStart;
};

// Sorts data[0, n) stably with `less`; `scratch` holds n / 2 + 1 elements.
template <class E, class Less>
Completion<void> run_merge_sort(E* data, std::size_t n, E* scratch, Less less) {
  RunMergeSort<E, Less> sorter(data, n, scratch, less);
  return sorter.sort();
}

}  // namespace kelvo
