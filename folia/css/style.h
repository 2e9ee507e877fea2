// Parsed property values, declaration blocks, shorthand expansion, keyword
// lists and the shared store helpers of the property readers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cstd/boxed.h"
#include "folia/css/color.h"
#include "folia/css/gradient.h"
#include "folia/names/string_id.h"

namespace folia {

struct BackgroundImage {
  std::uint8_t kind = 0;  // 0 none, 1 url, 2 gradient
  std::string url;
  Gradient gradient;
  friend bool operator==(const BackgroundImage&, const BackgroundImage&) = default;
};
using BackgroundSize = LayerSize;

enum class ValueKind : std::uint8_t {
  Empty = 0,
  Inherit = 1,
  Global = 2,
  Integer = 3,
  IntegerList = 4,
  Length = 5,
  LengthList = 6,
  Number = 7,
  Color = 8,
  ImageList = 9,
  Text = 10,
  TextList = 11,
  SizeList = 12,
  Tokens = 13,
};

// Payload of a Global value.
enum class GlobalKeyword : std::uint8_t { Initial = 0, Unset = 1, Revert = 2 };

using PropertyPayload =
    std::variant<std::monostate, GlobalKeyword, std::int32_t, std::vector<std::uint32_t>, CssLength,
                 std::vector<CssLength>, float, WebColor, std::vector<BackgroundImage>, std::string,
                 std::vector<std::string>, std::vector<BackgroundSize>, CssTokens>;

// A declared value. Its payload is immutable and shared: copying a value
// into every element a rule matches copies one reference, never the token
// lists, texts or lists it holds.
struct PropertyValue {
  ValueKind kind = ValueKind::Empty;
  std::shared_ptr<const PropertyPayload> payload;
  std::uint32_t order = 0;
  bool important = false;
  bool has_var = false;

  static PropertyValue inherit(bool important = false) { return make(ValueKind::Inherit, std::monostate{}, important); }
  static PropertyValue global(GlobalKeyword k, bool important = false) { return make(ValueKind::Global, k, important); }
  static PropertyValue integer(std::int32_t v, bool important = false) { return make(ValueKind::Integer, v, important); }
  static PropertyValue integer_list(std::vector<std::uint32_t> v, bool important = false) {
    return make(ValueKind::IntegerList, std::move(v), important);
  }
  static PropertyValue length(CssLength v, bool important = false) { return make(ValueKind::Length, std::move(v), important); }
  static PropertyValue length_list(std::vector<CssLength> v, bool important = false) {
    return make(ValueKind::LengthList, std::move(v), important);
  }
  static PropertyValue number(float v, bool important = false) { return make(ValueKind::Number, v, important); }
  static PropertyValue color(WebColor v, bool important = false) { return make(ValueKind::Color, v, important); }
  static PropertyValue image_list(std::vector<BackgroundImage> v, bool important = false) {
    return make(ValueKind::ImageList, std::move(v), important);
  }
  static PropertyValue text(std::string v, bool important = false) { return make(ValueKind::Text, std::move(v), important); }
  static PropertyValue text_list(std::vector<std::string> v, bool important = false) {
    return make(ValueKind::TextList, std::move(v), important);
  }
  static PropertyValue size_list(std::vector<BackgroundSize> v, bool important = false) {
    return make(ValueKind::SizeList, std::move(v), important);
  }
  static PropertyValue tokens(CssTokens v, bool has_var, bool important = false) {
    PropertyValue p = make(ValueKind::Tokens, std::move(v), important);
    p.has_var = has_var;
    return p;
  }

  // The same declared value: one shared payload, the same kind, order
  // number and flags (what a table copied from another holds).
  bool same_value(const PropertyValue& o) const {
    return kind == o.kind && payload == o.payload && order == o.order && important == o.important &&
           has_var == o.has_var;
  }

  template <class T>
  const T& get() const {
    return std::get<T>(*payload);
  }
  template <class T>
  const T* get_if() const {
    return payload ? std::get_if<T>(payload.get()) : nullptr;
  }

 private:
  template <class T>
  static PropertyValue make(ValueKind k, T v, bool important) {
    PropertyValue p;
    p.kind = k;
    p.payload = std::make_shared<const PropertyPayload>(std::in_place_type<T>, std::move(v));
    p.important = important;
    return p;
  }
};

// Declared values by property id, in id order like a map, held in one block
// rather than one node per value: styles are copied into every element.
class PropertyMap {
 public:
  using value_type = std::pair<StringId, PropertyValue>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  void clear() { items_.clear(); }
  // Gives back the room beyond the values held (a sheet's rules keep theirs
  // for the sheet's life).
  void shrink_to_fit() {
    if (items_.empty()) {
      items_ = std::vector<value_type>();
    } else {
      items_.write().shrink_to_fit();
    }
  }
  // Room for `more` values beyond those held, growing by at least half.
  void reserve_more(std::size_t more) {
    const std::size_t need = items_.size() + more;
    const std::size_t capacity = items_.vector().capacity();
    if (need > capacity) items_.write().reserve(std::max(need, capacity + capacity / 2));
  }

  iterator lower_bound(StringId id) {
    return std::lower_bound(items_.begin(), items_.end(), id, [](const value_type& v, StringId k) { return v.first < k; });
  }
  const_iterator lower_bound(StringId id) const {
    return std::lower_bound(items_.begin(), items_.end(), id, [](const value_type& v, StringId k) { return v.first < k; });
  }
  iterator find(StringId id) {
    const iterator it = lower_bound(id);
    return it != items_.end() && it->first == id ? it : items_.end();
  }
  const_iterator find(StringId id) const {
    const const_iterator it = lower_bound(id);
    return it != items_.end() && it->first == id ? it : items_.end();
  }
  std::size_t count(StringId id) const { return find(id) != end() ? 1 : 0; }

  PropertyValue& operator[](StringId id) { return try_emplace(id, PropertyValue{}).first->second; }
  // Like a map's: an entry already under the id is kept.
  std::pair<iterator, bool> try_emplace(StringId id, PropertyValue value) {
    const iterator it = lower_bound(id);
    if (it != items_.end() && it->first == id) return {it, false};
    return {insert_new(it, id, std::move(value)), true};
  }
  std::pair<iterator, bool> emplace(StringId id, PropertyValue value) { return try_emplace(id, std::move(value)); }
  std::pair<iterator, bool> insert(value_type entry) { return try_emplace(entry.first, std::move(entry.second)); }
  // `hint` is where the id belongs (its lower bound), as a map takes it.
  iterator emplace_hint(const_iterator hint, StringId id, PropertyValue value) {
    const bool fits = (hint == items_.end() || id < hint->first) && (hint == items_.begin() || (hint - 1)->first < id);
    if (!fits) return try_emplace(id, std::move(value)).first;
    return insert_new(hint, id, std::move(value));
  }
  std::pair<iterator, bool> insert_or_assign(StringId id, PropertyValue value) {
    const iterator it = lower_bound(id);
    if (it != items_.end() && it->first == id) {
      it->second = std::move(value);
      return {it, false};
    }
    return {insert_new(it, id, std::move(value)), true};
  }
  std::size_t erase(StringId id) {
    const iterator it = find(id);
    if (it == items_.end()) return 0;
    items_.erase(it);
    return 1;
  }
  iterator erase(const_iterator it) { return items_.erase(it); }
  iterator erase(iterator it) { return items_.erase(it); }

  // Merges `incoming` into this map in one pass from the back: an id only in
  // `incoming` is added as `make(value)`, and one in both is replaced by
  // `make(value)` when `take(held, value)`, else kept.
  template <class Take, class Make>
  void merge(const PropertyMap& incoming, Take take, Make make) {
    std::size_t added = 0;
    for (auto a = items_.cbegin(), b = incoming.items_.cbegin(); b != incoming.items_.cend();) {
      if (a != items_.cend() && a->first < b->first) {
        ++a;
      } else {
        if (a == items_.cend() || b->first < a->first) {
          ++added;
        } else {
          ++a;
        }
        ++b;
      }
    }
    std::size_t i = items_.size();
    std::size_t j = incoming.items_.size();
    items_.resize(i + added);
    std::size_t k = items_.size();
    while (j > 0) {
      const value_type& in = incoming.items_[j - 1];
      if (i > 0 && items_[i - 1].first > in.first) {
        items_[--k] = std::move(items_[--i]);
      } else if (i > 0 && items_[i - 1].first == in.first) {
        --i;
        --k;
        if (take(items_[i].second, in.second)) {
          items_[k] = {in.first, make(in.second)};
        } else if (k != i) {
          items_[k] = std::move(items_[i]);
        }
        --j;
      } else {
        items_[--k] = {in.first, make(in.second)};
        --j;
      }
    }
  }

 private:
  iterator insert_new(const_iterator at, StringId id, PropertyValue value) {
    // An empty map's iterators may be those of no vector yet.
    if (items_.empty()) {
      std::vector<value_type>& made = items_.write();
      made.emplace_back(id, std::move(value));
      return made.begin();
    }
    return items_.write().emplace(at, id, std::move(value));
  }
  // Out of line: most elements declare nothing.
  cstd::LazyVector<value_type> items_;
};

struct Style {
  // The writes in order, kept only when asked for (out of line: most styles keep none).
  cstd::OptionalBox<std::vector<std::pair<PropertyValue, StringId>>> log;
  PropertyMap values;
  std::int32_t counter = 0;
  bool no_raw_copies = false;

  const PropertyValue* find(StringId id) const {
    auto it = values.find(id);
    return it == values.end() ? nullptr : &it->second;
  }
};

void style_add_property(Style& style, StringId id, PropertyValue value);
void style_add_property_expanded(Style& style, StringId id, PropertyValue value);
void style_add_length_property(Style& style, StringId id, const CssToken& token, KeywordList keywords, int flags,
                               bool important);
// The longhands a shorthand writes, in store order; empty for other ids.
std::span<const StringId> style_shorthand_longhands(StringId id);

// Spreads one to four values over four consecutive side ids.
void style_add_four_sides(Style& style, StringId first, const std::vector<CssLength>& v, bool important);
void style_add_four_side_keywords(Style& style, const std::vector<std::int32_t>& v, bool important);
void style_add_four_side_colors(Style& style, const std::vector<WebColor>& v, bool important);
std::size_t four_side_index(std::size_t side, std::size_t count);

bool css_custom_value_ok(const CssTokens& tokens);
bool css_nested_value_ok(const CssTokens& tokens);
PropertyValue css_property_value_clone(const PropertyValue& value);

// The keyword list of a property (by id); empty for other properties.
KeywordList property_keyword_list(StringId id);
std::optional<std::int32_t> keyword_index(KeywordList list, std::string_view text);

}  // namespace folia
