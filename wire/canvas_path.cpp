#include "wire/canvas_path.h"

#include "wire/le.h"

namespace wire {

bool encode_canvas_path(std::string& out, const CanvasPath& path, std::uint64_t command_cap,
                        std::uint64_t coordinate_cap) {
  if (!count_fits(path.commands.size(), command_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(path.commands.size()));
  out.append(reinterpret_cast<const char*>(path.commands.data()), path.commands.size());
  if (!count_fits(path.coordinates.size(), coordinate_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(path.coordinates.size()));
  for (float c : path.coordinates) put_f32(out, c);
  return true;
}

}  // namespace wire
