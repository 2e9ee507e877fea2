#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/float64_narrowing.h"

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define QW_FLOAT64_NARROWING_VECTOR 1
#include <immintrin.h>
#endif

namespace kelvo {

#if defined(QW_FLOAT64_NARROWING_VECTOR)

namespace {

// Truncation of a double below 2^31 in magnitude is the 32-bit integer
// whose low bits every wrapping kind keeps. cvttpd2dq answers 0x80000000
// for NaN, the infinities and every other value out of its range, so a
// block with that lane goes to the general conversion (-2^31 itself as
// well, which is rare and converts the same there). The clamped kind
// rounds by conversion in the default rounding mode, ties to even, and
// takes every block.
using Narrow = Float64Narrow;

constexpr std::uint64_t kBlock = kFloat64NarrowBlock;
constexpr int kIndefinite = static_cast<int>(0x80000000u);

// The source of a large conversion streams in from beyond the caches while
// the conversion keeps the vector units busy; asking for the lines of a
// later block now lets the two overlap. A prefetch never faults, so the
// address may lie past the end of the source.
constexpr std::uintptr_t kAhead = 4096;

inline void prefetch_ahead(const double* f) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(f) + kAhead;
  for (std::uintptr_t line = 0; line < kBlock * 8; line += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(at + line), _MM_HINT_T0);
  }
}

// A block converts in groups of 32 elements, each stored before the next
// is loaded (holding a whole block spills registers to the stack); the
// range test decides afterwards whether the block counts.
constexpr std::uint64_t kGroup = 32;

// The byte size of one target element of the kind.
template <Narrow N>
constexpr std::uint64_t kTargetSize = N == Narrow::Words ? 4 : N == Narrow::LowHalves ? 2 : 1;

// Converts the group at `f` into `to` and folds the truncated lanes into
// `least`, where cvttpd2dq's answer for a value out of range shows as the
// minimum (the clamped kind has none).
template <Narrow N>
__attribute__((target("avx2"), always_inline)) inline void convert_group_avx2(const double* f, std::uint8_t* to,
                                                                              __m128i& least) {
  if constexpr (N == Narrow::ClampedBytes) {
    // minpd answers its second operand for NaN, so NaN stays NaN and every
    // value above 255 becomes 255; cvtpd2dq rounds ties to even and answers
    // 0x80000000 for NaN and for values below -2^31; the saturating packs
    // then clamp every lane to [0, 255], that answer to 0.
    const __m256d top = _mm256_set1_pd(255.0);
    __m128i c[8];
    for (int k = 0; k < 8; ++k) c[k] = _mm256_cvtpd_epi32(_mm256_min_pd(top, _mm256_loadu_pd(f + 4 * k)));
    for (int k = 0; k < 8; k += 4) {
      __m128i w = _mm_packus_epi16(_mm_packs_epi32(c[k], c[k + 1]), _mm_packs_epi32(c[k + 2], c[k + 3]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * k), w);
    }
  } else {
    // c[k] holds elements 4k .. 4k + 3 as 32-bit integers. The 8- and
    // 16-bit kinds pack them at 128 bits, which keeps the lane-crossing
    // unit (that cvttpd2dq also needs) free of inserts and permutes.
    __m128i c[8];
    for (int k = 0; k < 8; ++k) {
      c[k] = _mm256_cvttpd_epi32(_mm256_loadu_pd(f + 4 * k));
      least = _mm_min_epi32(least, c[k]);
    }
    if constexpr (N == Narrow::Words) {
      for (int k = 0; k < 8; k += 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16 * k), _mm256_set_m128i(c[k + 1], c[k]));
      }
    } else if constexpr (N == Narrow::LowHalves) {
      const __m128i mask = _mm_set1_epi32(0xFFFF);
      for (int k = 0; k < 8; k += 2) {
        __m128i w = _mm_packus_epi32(_mm_and_si128(c[k], mask), _mm_and_si128(c[k + 1], mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8 * k), w);
      }
    } else {
      const __m128i mask = _mm_set1_epi32(0xFF);
      for (__m128i& x : c) x = _mm_and_si128(x, mask);
      for (int k = 0; k < 8; k += 4) {
        __m128i w = _mm_packus_epi16(_mm_packs_epi32(c[k], c[k + 1]), _mm_packs_epi32(c[k + 2], c[k + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * k), w);
      }
    }
  }
}

// Converts the blocks at f[p] into to[p] and answers whether all were in
// range; a refused block may have been stored already.
template <Narrow N, int P>
__attribute__((target("avx2"), always_inline)) inline bool convert_blocks_avx2(const double* const (&f)[P],
                                                                               std::uint8_t* const (&to)[P]) {
  __m128i least = _mm_setzero_si128();
  for (int p = 0; p < P; ++p) {
    for (std::uint64_t g = 0; g < kBlock; g += kGroup) convert_group_avx2<N>(f[p] + g, to[p] + g * kTargetSize<N>, least);
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi32(least, _mm_set1_epi32(kIndefinite))) == 0;
}

// A large source streams in faster as two streams than as one: the
// blocks are converted in two equal halves walked together, which keeps
// more lines in flight than the prefetch of a single stream does. When a
// pair of blocks holds a value out of range, the single stream resumes at
// the first half's position; it converts again what the second half did
// and stops at the first refused block.
constexpr int kParts = 2;

template <Narrow N>
__attribute__((target("avx2"))) std::uint64_t convert_avx2(const std::uint8_t* from, std::uint8_t* to,
                                                           std::uint64_t count) {
  constexpr std::uint64_t ts = kTargetSize<N>;
  const std::uint64_t part = count / kBlock / kParts * kBlock;
  std::uint64_t done = 0;
  for (; done < part; done += kBlock) {
    const double* f[kParts];
    std::uint8_t* t[kParts];
    for (int p = 0; p < kParts; ++p) {
      f[p] = reinterpret_cast<const double*>(from + (p * part + done) * 8);
      t[p] = to + (p * part + done) * ts;
    }
    if (!convert_blocks_avx2<N>(f, t)) break;
  }
  if (done == part) done *= kParts;
  for (; count - done >= kBlock; done += kBlock) {
    const double* f[1] = {reinterpret_cast<const double*>(from + done * 8)};
    std::uint8_t* t[1] = {to + done * ts};
    prefetch_ahead(f[0]);
    if (!convert_blocks_avx2<N>(f, t)) break;
  }
  return done;
}

template <Narrow N>
std::uint64_t convert_sse2(const std::uint8_t* from, std::uint8_t* to, std::uint64_t count) {
  constexpr int kVectors = static_cast<int>(kBlock / 4);
  const __m128d zero = _mm_setzero_pd();
  const __m128d top = _mm_set1_pd(255.0);
  const __m128i indefinite = _mm_set1_epi32(kIndefinite);
  std::uint64_t done = 0;
  for (; count - done >= kBlock; done += kBlock) {
    const double* f = reinterpret_cast<const double*>(from + done * 8);
    prefetch_ahead(f);
    // v[k] holds elements 4k .. 4k + 3 as 32-bit integers.
    __m128i v[kVectors];
    __m128i misses = _mm_setzero_si128();
    for (int k = 0; k < kVectors; ++k) {
      __m128d a = _mm_loadu_pd(f + 4 * k);
      __m128d b = _mm_loadu_pd(f + 4 * k + 2);
      if constexpr (N == Narrow::ClampedBytes) {
        a = _mm_min_pd(_mm_max_pd(a, zero), top);
        b = _mm_min_pd(_mm_max_pd(b, zero), top);
        v[k] = _mm_unpacklo_epi64(_mm_cvtpd_epi32(a), _mm_cvtpd_epi32(b));
      } else {
        v[k] = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        misses = _mm_or_si128(misses, _mm_cmpeq_epi32(v[k], indefinite));
      }
    }
    if constexpr (N != Narrow::ClampedBytes) {
      if (_mm_movemask_epi8(misses) != 0) break;
    }
    if constexpr (N == Narrow::Words) {
      for (int k = 0; k < kVectors; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done * 4 + 16 * k), v[k]);
    } else if constexpr (N == Narrow::LowHalves) {
      // Sign-extending the low halves makes the saturating pack exact.
      for (int k = 0; k < kVectors; k += 2) {
        __m128i lo = _mm_srai_epi32(_mm_slli_epi32(v[k], 16), 16);
        __m128i hi = _mm_srai_epi32(_mm_slli_epi32(v[k + 1], 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done * 2 + 8 * k), _mm_packs_epi32(lo, hi));
      }
    } else {
      if constexpr (N == Narrow::LowBytes) {
        const __m128i mask = _mm_set1_epi32(0xFF);
        for (__m128i& x : v) x = _mm_and_si128(x, mask);
      }
      for (int k = 0; k < kVectors; k += 4) {
        __m128i w = _mm_packus_epi16(_mm_packs_epi32(v[k], v[k + 1]), _mm_packs_epi32(v[k + 2], v[k + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done + 4 * k), w);
      }
    }
  }
  return done;
}

// Read once at start-up: the processor's answer, no system call.
const bool kWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

template <Narrow N>
std::uint64_t convert(bool wide, const std::uint8_t* from, std::uint8_t* to, std::uint64_t count) {
  return wide ? convert_avx2<N>(from, to, count) : convert_sse2<N>(from, to, count);
}

}  // namespace

bool float64_narrow_has_wide() { return kWide; }

std::uint64_t float64_narrow_with(bool wide, Float64Narrow kind, const std::uint8_t* from, std::uint8_t* to,
                                  std::uint64_t count) {
  switch (kind) {
    case Narrow::LowBytes: return convert<Narrow::LowBytes>(wide, from, to, count);
    case Narrow::LowHalves: return convert<Narrow::LowHalves>(wide, from, to, count);
    case Narrow::ClampedBytes: return convert<Narrow::ClampedBytes>(wide, from, to, count);
    case Narrow::Words: return convert<Narrow::Words>(wide, from, to, count);
  }
  return 0;
}

#else

bool float64_narrow_has_wide() { return false; }

std::uint64_t float64_narrow_with(bool, Float64Narrow, const std::uint8_t*, std::uint8_t*, std::uint64_t) { return 0; }

#endif

std::uint64_t float64_narrow(Float64Narrow kind, const std::uint8_t* from, std::uint8_t* to, std::uint64_t count) {
  return float64_narrow_with(float64_narrow_has_wide(), kind, from, to, count);
}

}  // namespace kelvo
