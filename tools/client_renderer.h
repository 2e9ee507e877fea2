// The test client's side of the renderer link: answers to the renderer's
// requests from the test font's metric model, and one summary line per paint
// message, with its own decoder of the paint units.
//
// Model: font ids count from 1; for size s the ascent is floor(0.8 s + 0.5),
// the descent floor(0.2 s + 0.5) and a text's width floor(0.6 s + 0.5) per
// code point. Images are unknown (status 0).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tools {

class ClientRenderer {
 public:
  // The answer text to a renderer request (kind 97), none for an unknown one.
  std::optional<std::string> answer(const std::string& request);
  // The summary line of a renderer message (kind 96) that is a paint (0x40,
  // or 0x49 rebuilt against the paint it refers to); none for other messages.
  std::optional<std::string> paint_line(const std::string& message);

 private:
  std::map<std::uint32_t, float> font_sizes_;
  std::uint32_t last_font_ = 0;
  std::map<std::uint64_t, std::string> blocks_;  // unit blocks by paint number
};

// "paint N: K units (kind A: a, ...), texts "..."" for a unit block; none when it does not decode.
std::optional<std::string> paint_summary(std::uint64_t number, const std::string& block);

}  // namespace tools
