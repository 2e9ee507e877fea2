// The path field of the canvas drawing records (message kind 71).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// A canvas path as the canvas records it: one command byte per path command in
// drawing order, and the x and y of each point in turn, already transformed.
struct CanvasPath {
  std::vector<std::uint8_t> commands;
  std::vector<float> coordinates;
};

// Appends the command count N and the N command bytes, then the coordinate
// count M and each coordinate's bit pattern (8 + N + 4M bytes). A command count
// past command_cap answers false with nothing appended; a coordinate count past
// coordinate_cap answers false after the commands were appended, and the caller
// must then drop the whole message.
bool encode_canvas_path(std::string& out, const CanvasPath& path, std::uint64_t command_cap,
                        std::uint64_t coordinate_cap);
// The same for a path given as spans of its commands and coordinates.
bool encode_canvas_path(std::string& out, std::span<const std::uint8_t> commands, std::span<const float> coordinates,
                        std::uint64_t command_cap, std::uint64_t coordinate_cap);

// Reads a path written by encode_canvas_path; none when the bytes are not
// exactly one such path.
std::optional<CanvasPath> read_canvas_path(std::string_view bytes);

// False only for the bytes of a path holding a coordinate that is not finite.
bool canvas_path_finite(std::string_view bytes);

}  // namespace wire
