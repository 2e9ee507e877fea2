// The image store of one widget container: every source seen, the rules that
// accept or refuse it, and the image limit. The helper decodes no picture: a
// raster "data:" source is handed to the client, which answers a status and a
// size; "qw-canvas:" sources name the widget's own canvases.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document/borrow.h"
#include "remote/renderer_end.h"

namespace document {

// One of the widget's canvases and its size (each side 0 to 8,192).
struct CanvasEntry {
  std::int32_t canvas = 0, width = 0, height = 0;
};

struct ImageRecord {
  std::uint32_t id = 0;     // the request id when the client accepted the picture
  std::int32_t canvas = 0;  // the canvas of a "qw-canvas:" source
  float width = 0, height = 0;
  std::uint8_t vector = 0;  // an SVG "data:" source
};

struct ImageState {
  bool known = false;
  std::uint32_t key = 0;
  float width = 0, height = 0;
};

inline constexpr std::uint64_t kMaxImageSources = 4'096;
inline constexpr std::uint64_t kMaxImageBytes = 33'554'432;

// A source's place in the store: its length and a keyed hash of its bytes.
// The store keeps no copy of the text, which for a "data:" source may be
// megabytes; the hash key is the process's own, so a widget cannot pick two
// sources that share a place.
struct ImageKey {
  ImageKey(std::string_view source);  // not explicit: a source text looks its record up
  ImageKey(const std::string& source) : ImageKey(std::string_view(source)) {}
  ImageKey(const char* source) : ImageKey(std::string_view(source)) {}
  std::uint64_t size = 0, hash = 0;
  friend auto operator<=>(const ImageKey&, const ImageKey&) = default;
};

struct ImageStore {
  Borrow borrow;  // guards every field below
  std::map<ImageKey, ImageRecord> images;
  std::uint64_t sources = 0, bytes = 0;  // counted against the image limit
  std::uint32_t requests = 0;            // the last image request id
  bool limit_reported = false;
};

// What image loading reads and writes besides the store. Without a remote a
// raster source is stored as a failed request.
struct ImageContext {
  ImageStore& store;
  const std::vector<CanvasEntry>& live_canvases;
  std::vector<std::string>& diagnostics;
  remote::RendererEnd* remote = nullptr;
};

// Registers a source once; refusals and the limit notice go to diagnostics.
void load_image_source(ImageContext& context, std::string_view source);
// Loads the source (cut at its first NUL byte) and answers its state: known
// with a non-zero id or as a vector source.
ImageState image_state_for_source(ImageContext& context, std::string_view source);
// "image refused: " and at most the first 80 bytes of the source.
std::string image_refusal_text(std::string_view source);

struct SignedRead {
  bool digits = false;
  std::int32_t value = 0;
};
// Skips white space, takes an optional sign and reads decimal digits from
// `position`, which it advances. Digits wrap in 32 bits, as does the sign.
SignedRead parse_sign_int(std::string_view text, std::size_t& position);

}  // namespace document
