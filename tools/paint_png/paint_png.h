// paint_png: draws the paint units a client receives onto a cairo image
// surface, the way the client would, so that a widget's picture can be looked
// at and compared with a browser's. Test tool only.
//
// Coordinates of the units are CSS pixels; the surface is scaled by the device
// pixel ratio. Text is drawn in the layout tests' font, whose every glyph is
// one box: from 0.05 to 0.55 of the size right of the pen and 0.7 of the size
// above the baseline, advancing floor(0.6 size + 0.5) per code point (spaces
// draw nothing), unless a TextFont is given: then its glyphs are drawn at its
// advances, the ones the client answered. A canvas unit shows the canvas's
// bitmap (DrawOptions::canvas, CanvasPictures). A unit the drawer cannot draw is outlined in magenta and
// counted in the report, never skipped silently.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/paint.h"

namespace paint_png {

// An owned cairo image surface.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// A font file drawn through FreeType and cairo: its metrics and advances answer
// the helper's font and text-width requests, and its glyphs draw the text, so
// that the widths laid out are the widths drawn. Metrics are unhinted, so an
// advance does not depend on the picture's scale.
class TextFont {
 public:
  // A font file, or the file fontconfig matches for a name ("DejaVu Sans"), in
  // the face of that family nearest to a CSS weight and style (a file's own
  // face for 400 upright); null with a reason when neither gives a font or
  // fontconfig knows no family of the name.
  static std::unique_ptr<TextFont> open(const std::string& file_or_name, std::string& error, int weight = 400,
                                        bool italic = false);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  const std::string& file() const { return file_; }
  struct Metrics {
    double ascent = 0, descent = 0, x_height = 0, average_advance = 0;
  };
  Metrics metrics(double size) const;
  // The advance of a UTF-8 text at the size (no kerning, as it is drawn).
  double advance(double size, const std::string& text) const;
  // Draws the text with its pen at x on the baseline in the current source,
  // filled or stroked with the current line style; a fill is widened by a
  // stroke of `embolden` pixels when that is above 0.
  void draw(cairo_t* cr, double size, double x, double baseline, const std::string& text, bool stroke = false,
            double embolden = 0) const;
  // Whether the face is a bold or an italic (or oblique) one of its family.
  bool bold() const;
  bool italic() const;

 private:
  TextFont() = default;
  cairo_scaled_font_t* scaled(double size) const;
  std::string file_;
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  cairo_font_face_t* cairo_face_ = nullptr;
  mutable std::map<double, cairo_scaled_font_t*> sizes_;
};

// The CSS weight and style of a text.
struct TextStyle {
  int weight = 400;
  bool italic = false;
};

struct DrawOptions {
  double scale = 1;  // device pixels per CSS pixel
  // The size of a client font id, none when the client never opened it.
  std::function<std::optional<float>(std::uint32_t font)> font_size;
  // The decoded picture of an image request id, null when there is none.
  std::function<cairo_surface_t*(std::uint32_t image)> image;
  // The font whose glyphs draw text; null for the test font's boxes.
  const TextFont* text_font = nullptr;
  // When set, the font that draws the text of a client font id (its weight
  // and style), in place of text_font.
  std::function<const TextFont*(std::uint32_t font)> text_face;
  // The weight and style a client font id asks for (400 upright when unset).
  std::function<TextStyle(std::uint32_t font)> text_style;
  // The bitmap of a canvas id (CanvasPictures), null when there is none.
  std::function<cairo_surface_t*(std::uint32_t canvas)> canvas;
};

// Makes the current path of verbs (0 move, 1 line, 2 quadratic, 3 cubic, 4
// close) over the coordinates' float bits, x and y in turn; an unknown verb
// is skipped, and then the answer is false.
bool trace_path(cairo_t* cr, std::string_view verbs, const std::vector<std::uint32_t>& coordinates);

// Redirects drawing into a group that the current clip cuts once, when the
// group is painted back: inside it the clip is lifted (the group covers only
// the clip's extents), so an anti-aliased clip edge is not applied twice.
void push_group_under_clip(cairo_t* cr);

// Draws a text with its pen at x on the baseline in the current source: the
// font's glyphs, or the test font's boxes without one; filled, or stroked with
// the current line style. A weight of 600 or more, or italic, that the face
// does not have of its own (the test font has neither) is made: bold by
// widening the fill with a stroke of a 24th of the size, italic by slanting
// the text about its baseline (x moves by 0.2 of the height above it).
void draw_text(cairo_t* cr, const TextFont* font, double size, double x, double baseline, const std::string& text,
               bool stroke = false, TextStyle style = {});

struct DrawReport {
  std::map<std::string, std::size_t> undrawn;  // what was outlined instead, by name
  std::vector<std::string> errors;              // units whose fields make no sense
  // "all drawn", or "undrawn: NAME xN, ..." and the errors.
  std::string text() const;
};

// An ARGB surface of width x height CSS pixels at the scale, filled with the
// backdrop (0xRRGGBB; white by default).
Surface make_surface(int width, int height, double scale, std::uint32_t backdrop = 0xffffff);

// Draws the units in order onto the surface.
DrawReport draw_units(cairo_surface_t* surface, const std::vector<wire::PaintUnit>& units, const DrawOptions& options);

// Reads a PNG from bytes through cairo's reader; null when it does not decode.
Surface png_from_bytes(const std::string& bytes);
// Reads a PNG, or the first frame of a GIF; null when it does not decode.
Surface picture_from_bytes(const std::string& bytes);

// Writes the surface as a PNG file; false with a reason on failure.
bool write_png(cairo_surface_t* surface, const std::string& path, std::string& error);

// The per-pixel comparison of two pictures of one size: the share of pixels
// whose four channels each lie within `tolerance` levels, and a diff picture
// (the candidate faded, the differing pixels in red).
struct Comparison {
  bool same_size = false;
  std::size_t pixels = 0;
  std::size_t within = 0;
  int largest = 0;  // the largest difference of one channel over all pixels
  double share() const { return pixels ? static_cast<double>(within) / static_cast<double>(pixels) : 0.0; }
  Surface diff;
};
Comparison compare(cairo_surface_t* golden, cairo_surface_t* candidate, int tolerance);

// The picture composed over white and cropped or padded with white, at the
// right and the bottom, to width x height pixels: a widget drawn at its
// content height, placed in a viewport of that size.
Surface over_white(cairo_surface_t* picture, int width, int height);

}  // namespace paint_png
