// A record whose visitor forgets one of its handle fields, and one index
// computed from a handle outside Heap::slot_of.
struct ForgotRecord {
  Value first;
  Object second;
  std::uint32_t count = 0;
  Value cached;  // gc: not a handle kept across a collection
};
template <class V>
void visit_handles(ForgotRecord& r, V& v) {
  v.value(r.first);
}
inline Value first_of(Heap& heap, Object o) { return heap.forgot[o.handle() - 1].first; }
