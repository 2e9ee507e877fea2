// The test client's side of the renderer link: answers to the renderer's
// requests from the test font's metric model, and one summary line per paint
// message, read with the link's paint reader.
//
// Model: font ids count from 1; for size s the ascent is floor(0.8 s + 0.5),
// the descent floor(0.2 s + 0.5) and a text's width floor(0.6 s + 0.5) per
// code point. An image source that is a base64 "data:image/..." URL holding a
// PNG, GIF, JPEG or WebP is known at the size its header gives (status 1), and
// a PNG or GIF is drawn; every other source is unknown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "wire/paint_read.h"

namespace tools {

class ClientRenderer {
 public:
  // What an open-font request asked for.
  struct FontRequest {
    std::string family;
    float size = 0;
    std::int32_t weight = 400;
    bool italic = false;
  };
  // A real font's answers in place of the test font's model: its metrics for a
  // request (ascent, descent, x height, average advance) and a text's width.
  struct FontModel {
    std::function<std::array<float, 4>(const FontRequest& font)> metrics;
    std::function<float(const FontRequest& font, const std::string& text)> width;
  };
  void use_font(FontModel model) { model_ = std::move(model); }

  // The answer text to a renderer request (kind 97), none for an unknown one.
  std::optional<std::string> answer(const std::string& request);
  // The summary line of a renderer message (kind 96) that is a paint (0x40,
  // or 0x49 rebuilt against the paint it refers to); none for other messages.
  // With words, the line of paint_words in place of paint_summary's.
  std::optional<std::string> paint_line(const std::string& message, bool words = false);

  // The size of an opened font, none for an id never given.
  std::optional<float> font_size(std::uint32_t font) const;
  // The request of an opened font, null for an id never given.
  const FontRequest* font_request(std::uint32_t font) const;
  // The PNG or GIF bytes of an accepted image request, null for an unknown id
  // and for a picture known only by its size.
  const std::string* image_bytes(std::uint32_t request) const;
  // The last paint that read whole, and how many paints were taken.
  const std::optional<wire::PaintMessage>& last_paint() const { return last_paint_; }
  std::size_t paints() const { return paints_; }

 private:
  std::map<std::uint32_t, FontRequest> fonts_;
  std::uint32_t last_font_ = 0;
  std::map<std::uint64_t, std::string> blocks_;  // unit blocks by paint number
  std::map<std::uint32_t, std::string> images_;  // PNG or GIF bytes by image request id
  std::optional<wire::PaintMessage> last_paint_;
  std::size_t paints_ = 0;
  FontModel model_;
};

// The bytes of a base64 "data:image/<type>" URL of any type, none for anything else.
std::optional<std::string> data_url_image(const std::string& source);

// ", N holding a number that is not finite" for N records that do (the line of
// a paint or canvas batch ends with it); empty for none.
std::string non_finite_note(std::size_t records);
// "paint N: K units (kind A: a, ...), texts "..."" for a unit block; none when it does not decode.
std::optional<std::string> paint_summary(std::uint64_t number, const std::string& block);
// "paint N: K units with the text "..."" (the text only when there is one), for people.
std::optional<std::string> paint_words(std::uint64_t number, const std::string& block);

}  // namespace tools
