// A record vector stored by columns.
//
// `SoAVec<R>` keeps one `MeterVec` per field of record R and one shared
// 32-bit length; row i of every column belongs to handle i + 1. Indexing
// answers R's row reference (a struct of references with R's field names),
// so code reads `heap.get(h).backing` alike for both layouts. A column
// shorter than the length is a broken invariant ("SoAVec column too short").
//
// A record opts in by specialising `SoALayout<R>`:
//   using Columns = std::tuple<field types...>;
//   using Ref = the row reference;
//   static Columns split(R&&);
//   static Ref ref(field&...);
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

template <class R>
struct SoALayout;

template <class R>
class SoAVec {
  using Layout = SoALayout<R>;
  using Columns = typename Layout::Columns;

  template <class T>
  struct ColumnsOf;
  template <class... T>
  struct ColumnsOf<std::tuple<T...>> {
    using type = std::tuple<MeterVec<T>...>;
  };

 public:
  using Ref = typename Layout::Ref;

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  Ref operator[](std::size_t i) {
    return std::apply(
        [&](auto&... column) {
          if (((column.size() <= i) || ...)) [[unlikely]] engine_fatal("SoAVec column too short");
          return Layout::ref(column[i]...);
        },
        columns_);
  }

  void push_back(R record) {
    if (length_ == 0xFFFFFFFFu) engine_fatal("SoAVec length overflowed");
    Columns fields = Layout::split(std::move(record));
    push_fields(fields, std::make_index_sequence<std::tuple_size_v<Columns>>{});
    ++length_;
  }

  // The collector's compaction: swaps two rows in every column, and cuts
  // every column to n rows.
  void swap_rows(std::size_t a, std::size_t b) {
    std::apply([&](auto&... column) { (std::swap(column[a], column[b]), ...); }, columns_);
  }
  void truncate(std::size_t n) {
    if (n > length_) engine_fatal("SoAVec truncated past its length");
    std::apply([&](auto&... column) { (column.truncate(n), ...); }, columns_);
    length_ = static_cast<std::uint32_t>(n);
  }

  // Every column to a fresh buffer (MeterVec::reallocate).
  void reallocate() {
    std::apply([](auto&... column) { (column.reallocate(), ...); }, columns_);
  }

  template <std::size_t I>
  auto& column() {
    return std::get<I>(columns_);
  }

 private:
  template <std::size_t... I>
  void push_fields(Columns& fields, std::index_sequence<I...>) {
    (std::get<I>(columns_).push_back(std::move(std::get<I>(fields))), ...);
  }

  typename ColumnsOf<Columns>::type columns_;
  std::uint32_t length_ = 0;
};

// The layout of a record whose fields are its columns, in member order.
template <class Record, class RowRef, auto... Members>
struct SoAMemberLayout {
  using Columns = std::tuple<std::remove_reference_t<decltype(std::declval<Record&>().*Members)>...>;
  using Ref = RowRef;
  static Columns split(Record&& r) { return Columns(std::move(r.*Members)...); }
  template <class... F>
  static Ref ref(F&... f) {
    return Ref{f...};
  }
};

// The heap's vector type of a record kind: a `MeterVec` unless the record
// opts into the column store.
template <class R>
struct HeapVectorFor {
  using type = MeterVec<R>;
};
template <class R>
using HeapVector = typename HeapVectorFor<R>::type;
// What indexing a heap vector answers: a reference, or a row reference.
template <class R>
struct HeapRowFor {
  using type = R&;
  using const_type = const R&;
};
template <class R>
using HeapRow = typename HeapRowFor<R>::type;
template <class R>
using HeapConstRow = typename HeapRowFor<R>::const_type;

// Puts a record into the column store; its row reference is `Record##Ref`.
#define QW_SOA_RECORD(Record, ...)                                                      \
  template <>                                                                           \
  struct SoALayout<Record> : SoAMemberLayout<Record, Record##Ref, __VA_ARGS__> {};      \
  template <>                                                                           \
  struct HeapVectorFor<Record> {                                                        \
    using type = SoAVec<Record>;                                                        \
  };                                                                                    \
  template <>                                                                           \
  struct HeapRowFor<Record> {                                                           \
    using type = Record##Ref;                                                           \
    using const_type = Record##Ref;                                                     \
  };

}  // namespace kelvo
