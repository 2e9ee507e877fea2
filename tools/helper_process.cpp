/*
 * Builds and takes apart the length-prefixed binary frames exchanged with a helper process. On the
 * way out, the integer and text encoders make the field bytes and frame_bytes puts a header before
 * them. On the way in, parse_frames cuts a byte stream into frames, and frame_fields decodes one
 * frame's fields by the signature string of its kind. Nothing here does I/O or keeps state, so the
 * pipe readers can parse a growing buffer again after each read.
 */
#include "tools/helper_process.h"

#include <cstring>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/stream/frames.h"

namespace tools {

std::string u32_bytes(std::uint32_t v) {
  std::string s(4, '\0');
  // Shifts put the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string i64_bytes(std::int64_t v) {
  std::string s(8, '\0');
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(u >> (8 * i));
  return s;
}

std::string text_field(const std::string& text) { return u32_bytes(static_cast<std::uint32_t>(text.size())) + text; }

std::string frame_bytes(std::uint32_t runtime_id, std::uint8_t kind, const std::string& fields) {
  // The size counts what follows it: 4 bytes of runtime id, 1 of kind, then the fields. Three
  // bytes of fields give a size of 8 and a frame of 12 bytes.
  return u32_bytes(static_cast<std::uint32_t>(5 + fields.size())) + u32_bytes(runtime_id) +
         std::string(1, static_cast<char>(kind)) + fields;
}

std::string opening_frame(std::uint8_t kind, std::int64_t version, const std::string& build, const std::string& first,
                          const std::string& validator, const std::string& renderer) {
  return frame_bytes(0, kind,
                     i64_bytes(version) + text_field(build) + text_field(first) + text_field(validator) +
                         text_field(renderer));
}

std::vector<ParsedFrame> parse_frames(const std::string& bytes, std::string* rest) {
  std::vector<ParsedFrame> frames;
  std::size_t at = 0;
  auto u32 = [&](std::size_t p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[p + i]);
    return v;
  };
  while (bytes.size() - at >= 4) {
    const std::uint32_t size = u32(at);
    // A size under 5 cannot hold the id and kind. It ends the parse just as a half-arrived frame
    // does, and everything from there on goes to rest.
    if (size < 5 || bytes.size() - at - 4 < size) break;
    ParsedFrame f;
    f.runtime_id = u32(at + 4);
    f.kind = static_cast<std::uint8_t>(bytes[at + 8]);
    f.fields = bytes.substr(at + 9, size - 5);
    frames.push_back(std::move(f));
    at += 4 + size;
  }
  if (rest) *rest = bytes.substr(at);
  return frames;
}

std::optional<std::vector<FrameFieldText>> frame_fields(const ParsedFrame& frame) {
  const sandbox::FrameKindInfo* info = sandbox::frame_kind_signature(frame.kind);
  if (info == nullptr) return std::nullopt;
  std::vector<FrameFieldText> out;
  const std::string& b = frame.fields;
  std::size_t at = 0;
  auto le = [&](int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    at += static_cast<std::size_t>(bytes);
    return v;
  };
  for (const char* t = info->signature; *t != '\0'; ++t) {
    FrameFieldText f;
    f.type = *t;
    if (*t == 's') {
      if (b.size() - at < 4) return std::nullopt;
      const std::uint64_t n = le(4);
      // Comparing with the bytes left, not with at + n, keeps a huge length from wrapping.
      if (b.size() - at < n) return std::nullopt;
      f.text = b.substr(at, static_cast<std::size_t>(n));
      at += static_cast<std::size_t>(n);
    } else if (*t == 'i' || *t == 'f') {
      if (b.size() - at < 8) return std::nullopt;
      const std::uint64_t v = le(8);
      if (*t == 'i') {
        f.text = std::to_string(static_cast<std::int64_t>(v));
      } else {
        double d;
        std::memcpy(&d, &v, sizeof d);
        f.text = sandbox::json_write_number(d);
      }
    } else {
      if (b.size() - at < 1) return std::nullopt;
      f.text = std::to_string(le(1));
    }
    out.push_back(std::move(f));
  }
  // Bytes left over after the last field mean that the frame does not match its signature.
  if (at != b.size()) return std::nullopt;
  return out;
}

std::vector<std::string> frame_texts(const ParsedFrame& frame) {
  std::vector<std::string> texts;
  if (auto fields = frame_fields(frame))
    for (FrameFieldText& f : *fields)
      if (f.type == 's') texts.push_back(std::move(f.text));
  return texts;
}

}  // namespace tools
