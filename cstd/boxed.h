// A value held through a pointer, made on demand and copied with its owner:
// a record that most of its owners never fill costs them one pointer.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cstd {

// Reads like a std::optional of T: empty until emplaced.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(const OptionalBox& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(T value) {
    if (value_) {
      *value_ = std::move(value);
    } else {
      value_ = std::make_unique<T>(std::move(value));
    }
    return *this;
  }
  OptionalBox& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

 private:
  std::unique_ptr<T> value_;
};

// Reads like a std::vector of T: the vector is made by the first write, so
// that an owner that never fills it pays one pointer.
template <class T>
class LazyVector {
 public:
  using Vector = std::vector<T>;
  using value_type = T;
  using size_type = typename Vector::size_type;
  using iterator = typename Vector::iterator;
  using const_iterator = typename Vector::const_iterator;

  LazyVector() = default;
  LazyVector(Vector values) { *this = std::move(values); }
  LazyVector& operator=(Vector values) {
    if (values.empty()) {
      values_.reset();
    } else {
      values_ = std::move(values);
    }
    return *this;
  }

  const Vector& vector() const { return values_ ? *values_ : none(); }
  operator const Vector&() const { return vector(); }
  Vector& write() {
    if (!values_) values_.emplace();
    return *values_;
  }

  bool empty() const { return !values_ || values_->empty(); }
  size_type size() const { return values_ ? values_->size() : 0; }
  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }
  const_iterator cbegin() const { return vector().begin(); }
  const_iterator cend() const { return vector().end(); }
  // An absent vector's iterators are those of the shared empty one, which
  // nothing writes.
  iterator begin() { return values_ ? values_->begin() : none().begin(); }
  iterator end() { return values_ ? values_->end() : none().end(); }
  const T& operator[](size_type i) const { return (*values_)[i]; }
  T& operator[](size_type i) { return (*values_)[i]; }
  const T& front() const { return values_->front(); }
  const T& back() const { return values_->back(); }
  T& front() { return values_->front(); }
  T& back() { return values_->back(); }

  void push_back(const T& value) { write().push_back(value); }
  void push_back(T&& value) { write().push_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return write().emplace_back(std::forward<Args>(args)...);
  }
  template <class... Args>
  iterator insert(const_iterator at, Args&&... args) {
    if (!values_) {
      values_.emplace();
      return values_->insert(values_->end(), std::forward<Args>(args)...);
    }
    return values_->insert(at, std::forward<Args>(args)...);
  }
  iterator insert(const_iterator at, std::initializer_list<T> values) {
    if (!values_) {
      values_.emplace();
      return values_->insert(values_->end(), values);
    }
    return values_->insert(at, values);
  }
  iterator erase(const_iterator at) { return values_->erase(at); }
  iterator erase(const_iterator first, const_iterator last) {
    if (first == last) return begin() + (first - cbegin());
    return values_->erase(first, last);
  }
  void pop_back() { values_->pop_back(); }
  void reserve(size_type n) {
    if (n > 0) write().reserve(n);
  }
  void resize(size_type n) {
    if (n > 0 || values_) write().resize(n);
  }
  // Keeps the storage of a vector once made: it is likely filled again.
  void clear() {
    if (values_) values_->clear();
  }

  friend bool operator==(const LazyVector& a, const LazyVector& b) { return a.vector() == b.vector(); }
  friend bool operator==(const LazyVector& a, const Vector& b) { return a.vector() == b; }

 private:
  static Vector& none() {
    static Vector empty;
    return empty;
  }
  OptionalBox<Vector> values_;
};

}  // namespace cstd
