/*
 * Opens font faces in the client, hands out handles to them and measures text, asking the client
 * only for widths it has not kept. A FaceKey leads through face_index to a face id, and the id to
 * a FontFace in faces; a handle adds spacing and decoration to that face. Widths come from the
 * face's cache, then from measured_ahead, then from the client, while a WidthBatch fills the
 * caches in advance. Where both are needed, the fonts borrow is taken before the remote one. The
 * width caches share one byte total in the container, so entries must be added and dropped through
 * the helpers that keep it right.
 */
#include "document/fonts.h"

#include <algorithm>
#include <cmath>

#include "document/text_runs.h"
#include "wire/message.h"

namespace document {

// A map needs a strict order, which plain comparison of NaN sizes would break. Here two NaN sizes
// count as equal and go on to weight, style and features.
bool FaceKeyLess::operator()(const FaceKey& a, const FaceKey& b) const {
  if (a.family != b.family) return a.family < b.family;
  const bool an = std::isnan(a.size), bn = std::isnan(b.size);
  if (an != bn) return bn;  // numbers before NaN
  if (!an && a.size != b.size) return a.size < b.size;
  if (a.weight != b.weight) return a.weight < b.weight;
  if (a.italic != b.italic) return !a.italic;
  return a.features < b.features;
}

namespace {

std::string_view cut(std::string_view text) { return text.substr(0, text.find('\0')); }

// cached_order holds iterators into width_cache, so the two must be emptied together. The min
// keeps the unsigned total from wrapping below zero.
void empty_face_cache(WidgetContainer& c, FontFace& face) {
  c.cached_width_bytes -= std::min(c.cached_width_bytes, face.cached_bytes);
  face.width_cache.clear();
  face.cached_order.clear();
  face.cached_bytes = 0;
}

// The face must have at least one cached width. The length is read before the erase, which ends
// the life of the key it comes from.
void drop_oldest_width(WidgetContainer& c, FontFace& face) {
  const WidthCache::iterator oldest = face.cached_order.front();
  face.cached_order.pop_front();
  const std::uint64_t n = oldest->first.size();
  face.cached_bytes -= std::min(face.cached_bytes, n);
  c.cached_width_bytes -= std::min(c.cached_width_bytes, n);
  face.width_cache.erase(oldest);
}

// Takes the remote borrow itself, so the caller must not be holding it; container_create_font runs
// evict_faces before its own remote scope.
void close_font(WidgetContainer& c, std::uint32_t client_font) {
  WriteBorrow r(c.remote_borrow);
  if (c.remote) remote::send_id_message(*c.remote, wire::kIdMessage, client_font);
}

}  // namespace

// Counts the two-byte no-break space once by stepping over its second byte; a lone C2 is not
// counted. "a b" followed by C2 A0 and "c" gives 2.
std::size_t count_spaces(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      ++n;
    } else if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      ++n;
      ++i;
    }
  }
  return n;
}

bool has_space(std::string_view text) { return count_spaces(text) != 0; }

void evict_faces(WidgetContainer& c) {
  struct Candidate {
    FaceKey key;
    std::uint64_t last_use;
    std::uint64_t id;
  };
  // Candidates are gathered first because the loop below erases from face_index, which must not
  // happen while walking it. Faces with a use count above zero are never listed, so live handles
  // keep their face.
  std::vector<Candidate> unused;
  for (const auto& [key, id] : c.face_index) {
    const auto it = c.faces.find(id);
    if (it != c.faces.end() && it->second.use_count == 0) unused.push_back({key, it->second.last_use, id});
  }
  // face_index is walked in key order, so a stable sort by stamp keeps equal
  // stamps in key order.
  std::stable_sort(unused.begin(), unused.end(),
                   [](const Candidate& a, const Candidate& b) { return a.last_use < b.last_use; });
  for (const Candidate& f : unused) {
    if (c.face_index.size() < kKeptFaces + 1) break;
    c.face_index.erase(f.key);
    const auto it = c.faces.find(f.id);
    close_font(c, it == c.faces.end() ? 0 : it->second.client_font);
    if (it != c.faces.end()) {
      // Must come before the erase, or the face's bytes would stay in the container's total for
      // good.
      empty_face_cache(c, it->second);
      c.faces.erase(it);
    }
  }
  clear_group_cache(c.paint);
}

folia::FontRecord container_create_font(WidgetContainer& c, const folia::FontDescription& d) {
  WriteBorrow fonts(c.fonts_borrow);
  FaceKey key{d.family, d.size, d.weight, d.style == 1, d.features};
  auto found = c.face_index.find(key);
  std::uint64_t face_id;
  if (found == c.face_index.end()) {
    // Eviction spares faces in use, so it may free nothing; the new face is opened all the same.
    if (c.face_index.size() > kMaxFaces - 1) evict_faces(c);
    ClientMetrics m;
    std::uint32_t client_font = 0;
    {
      WriteBorrow r(c.remote_borrow);
      if (c.remote) client_font = client_open_font(*c.remote, d.family, d.features, d.size, d.weight, d.style == 1, m);
    }
    // Nothing has been stored at this point, so a failed open leaves no face or handle behind and
    // the next request for the same key tries again.
    if (client_font == 0) {
      folia::FontRecord failed;
      failed.metrics = folia::FontMetrics{0, 0, 0, 0, 0, 0, 0, 0, 1};
      return failed;
    }
    face_id = ++c.last_face_id;
    FontFace face;
    face.client_font = client_font;
    face.metrics = m;
    c.faces.emplace(face_id, std::move(face));
    c.face_index.emplace(std::move(key), face_id);
  } else {
    face_id = found->second;
  }
  FontFace& face = c.faces.at(face_id);
  // The clock stamp sets the face's place in the eviction order, and the use count keeps it out of
  // eviction altogether.
  face.last_use = ++c.use_clock;
  ++face.use_count;
  const ClientMetrics m = face.metrics;
  const std::uint64_t handle_id = ++c.last_handle_id;
  // Each call makes a new handle, even for a face already open, because spacing and decoration are
  // not part of the FaceKey.
  c.handles[handle_id] = FontHandle{face_id,          face.client_font, m, d.size, d.decoration_line,
                                    d.letter_spacing, d.word_spacing,   d.decoration_color};
  folia::FontRecord r;
  r.handle = handle_id;
  // The line height is raised to at least ascent plus descent: 12 + 4 turns a reported 14 into 16.
  // A missing x-height falls back to half the ascent.
  const float sum = m.ascent + m.descent;
  r.metrics = folia::FontMetrics{d.size,
                                 m.line_height < sum ? sum : m.line_height,
                                 m.ascent,
                                 m.descent,
                                 m.x_height > 0 ? m.x_height : m.ascent * 0.5f,
                                 m.fifth,
                                 d.size / 5,
                                 d.size / 3,
                                 static_cast<std::uint8_t>(d.decoration_line != 0 ? 1 : 0)};
  return r;
}

void face_cache_width(WidgetContainer& c, std::uint64_t face_id, std::string_view text, float width) {
  if (text.size() > kMaxCachedText) return;
  const auto it = c.faces.find(face_id);
  if (it == c.faces.end()) return;
  FontFace& face = it->second;
  // A second entry for the same text would put its iterator in cached_order twice, and the later
  // drop would use an erased one.
  if (face.width_cache.find(text) != face.width_cache.end()) return;
  // A full cache makes room by dropping its oldest widths, this face's first
  // and then, for the byte limit, those of the other faces.
  while (face.width_cache.size() >= kMaxFaceWidths) drop_oldest_width(c, face);
  // Recomputed on each test, since every dropped width lowers the total. The room needed is for
  // this text alone.
  const auto over = [&] { return c.cached_width_bytes + text.size() > kMaxCachedWidthBytes; };
  while (over() && !face.cached_order.empty()) drop_oldest_width(c, face);
  for (auto other = c.faces.begin(); over() && other != c.faces.end(); ++other) {
    while (over() && !other->second.cached_order.empty()) drop_oldest_width(c, other->second);
  }
  if (over()) return;
  // The iterator from emplace goes to the back of the queue, so the front is the oldest insertion.
  // A cache hit does not move an entry.
  face.cached_order.push_back(face.width_cache.emplace(std::string(text), width).first);
  face.cached_bytes += text.size();
  c.cached_width_bytes += text.size();
}

float face_text_width(WidgetContainer& c, const FontHandle& handle, std::string_view text) {
  float width = 0;
  const auto it = c.faces.find(handle.face);
  if (it != c.faces.end()) {
    const auto hit = it->second.width_cache.find(text);
    if (hit != it->second.width_cache.end()) {
      width = hit->second;
    } else {
      const auto ahead = c.measured_ahead.find(handle.face);
      // The default iterator only fills the gap when nothing was measured ahead for this face; the
      // test below checks for that first, as it must not be compared.
      const auto measured = ahead == c.measured_ahead.end() ? WidthCache::iterator() : ahead->second.find(text);
      if (ahead != c.measured_ahead.end() && measured != ahead->second.end()) {
        width = measured->second;
      } else if (c.remote) {
        width = client_text_width(*c.remote, it->second.client_font, text);
      }
      face_cache_width(c, handle.face, text, width);
    }
  }
  // Added after caching, so handles with different spacing share one cached width. "ab c" at 30
  // with letter spacing 1 and word spacing 5 gives 30 + 4 + 5 = 39.
  if (handle.letter_spacing != 0) width += handle.letter_spacing * static_cast<float>(split_clusters(text).size());
  if (handle.word_spacing != 0) width += handle.word_spacing * static_cast<float>(count_spaces(text));
  return width;
}

// Needs both borrows for writing, since a measurement may talk to the client and add to or drop
// from the caches.
float handle_text_width(WidgetContainer& c, const FontHandle& handle, std::string_view text) {
  WriteBorrow fonts(c.fonts_borrow);
  WriteBorrow r(c.remote_borrow);
  return face_text_width(c, handle, cut(text));
}

float font_text_width(WidgetContainer& c, std::string_view text, std::uint64_t handle) {
  // The handle is copied in its own scope so that the read borrow has ended when handle_text_width
  // takes the fonts for writing.
  FontHandle copy;
  {
    ReadBorrow fonts(c.fonts_borrow);
    const auto it = c.handles.find(handle);
    if (it == c.handles.end()) return 0;
    copy = it->second;
  }
  return handle_text_width(c, copy, text);
}

void width_batch_add(WidthBatch& batch, const WidgetContainer& c, bool known, std::uint64_t face_id,
                     std::string_view text) {
  if (!known) return;
  text = cut(text);
  if (text.size() > kMaxCachedText) return;
  const auto face = c.faces.find(face_id);
  if (face != c.faces.end() && face->second.width_cache.find(text) != face->second.width_cache.end()) return;
  // Keeps a text that occurs many times from being sent, and charged to the limits, more than once
  // per face.
  std::set<std::string, std::less<>>& requested = batch.requested[face_id];
  if (requested.find(text) != requested.end()) return;
  auto allowance = batch.allowance.find(face_id);
  // The cache drops older widths for a batch's answers: a face's batch
  // holds as many texts as its cache.
  if (allowance == batch.allowance.end()) allowance = batch.allowance.emplace(face_id, kMaxFaceWidths).first;
  if (allowance->second == 0 || batch.bytes + text.size() > kMaxCachedWidthBytes) return;
  --allowance->second;
  batch.bytes += text.size();
  requested.emplace(text);
  // requests and faces are parallel lists: width_batch_send finds the face of an answer by its
  // index, so both must grow together.
  batch.requests.push_back({std::string(text), face == c.faces.end() ? 0u : face->second.client_font});
  batch.faces.push_back(face_id);
}

void width_batch_send(WidthBatch& batch, WidgetContainer& c) {
  // One request per run of texts that fits the caps; the answers of the runs
  // before a failure are kept, the rest are left to the on-demand path.
  const std::span<const wire::MeasureItem> items = batch.requests;
  std::size_t i = 0;
  while (c.remote && i < items.size() && remote::first_failure(*c.remote).empty()) {
    // At least one item is taken even if the count is zero, so the loop moves on; the min below
    // keeps the run inside the list.
    const std::uint64_t count = std::max<std::uint64_t>(1, wire::count_measure_items(items, i, c.remote->caps));
    const auto run = items.subspan(i, std::min<std::size_t>(count, items.size() - i));
    const std::vector<float> widths = remote::measure_texts(*c.remote, run);
    if (!remote::first_failure(*c.remote).empty()) break;
    // k counts within the run and i is where the run starts, so i + k is the position in the whole
    // batch.
    for (std::size_t k = 0; k < run.size(); ++k) face_cache_width(c, batch.faces[i + k], run[k].text, widths[k]);
    i += run.size();
  }
  // Reached after success, failure or with no client alike, so the batch comes back empty and
  // ready for new texts.
  batch = WidthBatch{};
}

}  // namespace document
