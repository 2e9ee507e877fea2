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
    if (length1 <= length2) return merge_low(base1, length1, base2, length2);
    return merge_high(base1, length1, base2, length2);
  }

  // Merges with the left run (the shorter) copied out, filling from the
  // left. The left run's first element comes after the right run's first,
  // and its last after the whole right run, so both are placed unasked.
  Completion<void> merge_low(std::size_t base1, std::size_t length1, std::size_t base2, std::size_t length2) {
    E* left = scratch_;
    std::copy(data_ + base1, data_ + base1 + length1, left);
    std::size_t a = 0, b = base2, out = base1;
    data_[out++] = data_[b++];
    --length2;
    // Invariant: out + length1 == b, the right run's rest at [b, b + length2).
    auto finish = [&] {
      if (length1 == 1 && length2 != 0) {
        std::copy(data_ + b, data_ + b + length2, data_ + out);
        data_[out + length2] = left[a];
      } else {
        std::copy(left + a, left + a + length1, data_ + out);
      }
    };
    if (length2 == 0 || length1 == 1) {
      finish();
      return {};
    }
    for (;;) {
      std::size_t wins_a = 0, wins_b = 0;
      // One at a time, until one side wins min_gallop_ times in a row.
      do {
        QW_TRY(right_first, less_(data_[b], left[a]));
        if (right_first) {
          data_[out++] = data_[b++];
          ++wins_b;
          wins_a = 0;
          if (--length2 == 0) {
            finish();
            return {};
          }
        } else {
          data_[out++] = left[a++];
          ++wins_a;
          wins_b = 0;
          if (--length1 == 1) {
            finish();
            return {};
          }
        }
      } while ((wins_a | wins_b) < min_gallop_);
      // Galloping, while either side still wins by kGallopStart or more.
      ++min_gallop_;
      do {
        min_gallop_ -= min_gallop_ > 1;
        QW_TRY(from_left, gallop_right(data_[b], left + a, length1, 0));
        wins_a = from_left;
        if (wins_a != 0) {
          std::copy(left + a, left + a + wins_a, data_ + out);
          out += wins_a;
          a += wins_a;
          length1 -= wins_a;
          if (length1 <= 1) {
            finish();
            return {};
          }
        }
        data_[out++] = data_[b++];
        if (--length2 == 0) {
          finish();
          return {};
        }
        QW_TRY(from_right, gallop_left(left[a], data_ + b, length2, 0));
        wins_b = from_right;
        if (wins_b != 0) {
          std::copy(data_ + b, data_ + b + wins_b, data_ + out);
          out += wins_b;
          b += wins_b;
          length2 -= wins_b;
          if (length2 == 0) {
            finish();
            return {};
          }
        }
        data_[out++] = left[a++];
        if (--length1 == 1) {
          finish();
          return {};
        }
      } while (wins_a >= kGallopStart || wins_b >= kGallopStart);
      ++min_gallop_;
    }
  }

  // Merges with the right run (the shorter) copied out, filling from the
  // right. The right run's last element comes before the left run's last,
  // and its first before the whole left run, so both are placed unasked.
  Completion<void> merge_high(std::size_t base1, std::size_t length1, std::size_t base2, std::size_t length2) {
    E* right = scratch_;
    std::copy(data_ + base2, data_ + base2 + length2, right);
    // One past the last unplaced element of each side and of the output.
    std::size_t a = base1 + length1, b = length2, out = base2 + length2;
    data_[--out] = data_[--a];
    --length1;
    // Invariant: out == a + length2, the left run's rest at [base1, a).
    auto finish = [&] {
      if (length2 == 1 && length1 != 0) {
        std::copy_backward(data_ + a - length1, data_ + a, data_ + out);
        data_[out - length1 - 1] = right[b - 1];
      } else {
        std::copy(right + b - length2, right + b, data_ + out - length2);
      }
    };
    if (length1 == 0 || length2 == 1) {
      finish();
      return {};
    }
    for (;;) {
      std::size_t wins_a = 0, wins_b = 0;
      do {
        QW_TRY(left_last, less_(right[b - 1], data_[a - 1]));
        if (left_last) {
          data_[--out] = data_[--a];
          ++wins_a;
          wins_b = 0;
          if (--length1 == 0) {
            finish();
            return {};
          }
        } else {
          data_[--out] = right[--b];
          ++wins_b;
          wins_a = 0;
          if (--length2 == 1) {
            finish();
            return {};
          }
        }
      } while ((wins_a | wins_b) < min_gallop_);
      ++min_gallop_;
      do {
        min_gallop_ -= min_gallop_ > 1;
        QW_TRY(left_kept, gallop_right(right[b - 1], data_ + base1, length1, length1 - 1));
        wins_a = length1 - left_kept;
        if (wins_a != 0) {
          std::copy_backward(data_ + a - wins_a, data_ + a, data_ + out);
          out -= wins_a;
          a -= wins_a;
          length1 -= wins_a;
          if (length1 == 0) {
            finish();
            return {};
          }
        }
        data_[--out] = right[--b];
        if (--length2 == 1) {
          finish();
          return {};
        }
        QW_TRY(right_kept, gallop_left(data_[a - 1], right + b - length2, length2, length2 - 1));
        wins_b = length2 - right_kept;
        if (wins_b != 0) {
          std::copy(right + b - wins_b, right + b, data_ + out - wins_b);
          out -= wins_b;
          b -= wins_b;
          length2 -= wins_b;
          if (length2 <= 1) {
            finish();
            return {};
          }
        }
        data_[--out] = data_[--a];
        if (--length1 == 0) {
          finish();
          return {};
        }
      } while (wins_a >= kGallopStart || wins_b >= kGallopStart);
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
