/*
 * Writes canvas paths as two counted arrays, reads them back, and scans encoded ones for
 * coordinates that are not finite. The reader and the scan work out the same offsets from the two
 * counts, so a change to the layout must be made in the encoder and in both of them.
 */
#include "wire/canvas_path.h"

#include <bit>
#include <cstring>

#include "wire/finite.h"
#include "wire/le.h"

namespace wire {

bool encode_canvas_path(std::string& out, const CanvasPath& path, std::uint64_t command_cap,
                        std::uint64_t coordinate_cap) {
  return encode_canvas_path(out, path.commands, path.coordinates, command_cap, coordinate_cap);
}

bool encode_canvas_path(std::string& out, std::span<const std::uint8_t> commands, std::span<const float> coordinates,
                        std::uint64_t command_cap, std::uint64_t coordinate_cap) {
  if (!count_fits(commands.size(), command_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(commands.size()));
  out.append(reinterpret_cast<const char*>(commands.data()), commands.size());
  if (!count_fits(coordinates.size(), coordinate_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(coordinates.size()));
  if constexpr (std::endian::native == std::endian::little) {
    // A float's bit pattern in memory is already its little-endian field.
    out.append(reinterpret_cast<const char*>(coordinates.data()), 4 * coordinates.size());
  } else {
    for (float c : coordinates) put_f32(out, c);
  }
  return true;
}

std::optional<CanvasPath> read_canvas_path(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint64_t n = get_u32(bytes, 0);
  // Room for the n commands and the second count. As n is 64 bits wide, n + 4 cannot wrap even for
  // the largest 32-bit count.
  if (bytes.size() - 4 < n + 4) return std::nullopt;
  CanvasPath path;
  path.commands.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(n));
  const std::size_t at = 4 + static_cast<std::size_t>(n);
  const std::uint64_t m = get_u32(bytes, at);
  // Must match exactly, so trailing bytes are refused too. It also ties m to the bytes really
  // present before memory is reserved for it.
  if ((bytes.size() - at - 4) != 4 * m) return std::nullopt;
  path.coordinates.reserve(static_cast<std::size_t>(m));
  for (std::uint64_t i = 0; i < m; ++i) path.coordinates.push_back(get_f32(bytes, at + 4 + 4 * i));
  return path;
}

bool canvas_path_finite(std::string_view bytes) {
  // Read in place: the check runs on every item a canvas sends.
  if (bytes.size() < 4) return true;
  const std::uint64_t n = get_u32(bytes, 0);
  // Malformed bytes answer true here and in the neighbouring checks, so true does not mean that
  // read_canvas_path would accept them.
  if (bytes.size() - 4 < n + 4) return true;
  const std::size_t at = 4 + static_cast<std::size_t>(n);
  const std::uint64_t m = get_u32(bytes, at);
  if (bytes.size() - at - 4 != 4 * m) return true;
  // One pass with no early exit, which the compiler can vectorise: a finite
  // path (the common case) is read whole anyway.
  const char* points = bytes.data() + at + 4;
  bool finite = true;
  for (std::uint64_t i = 0; i < m; ++i) {
    std::uint32_t v;
    if constexpr (std::endian::native == std::endian::little) {
      // The points start 8 + n bytes in, which need not be a multiple of four, so they are copied
      // out rather than read through a float pointer.
      std::memcpy(&v, points + 4 * i, 4);
    } else {
      v = get_u32(bytes, at + 4 + 4 * i);
    }
    finite &= finite_bits(v);
  }
  return finite;
}

}  // namespace wire
