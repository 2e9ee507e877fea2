// paint_png_compare GOLDEN.png PICTURE.png DIFF.png [TOLERANCE] [SHARE]
// Prints the share of pixels whose channels all lie within TOLERANCE levels
// (default 8) of the golden picture, writes the diff picture, and exits with 1
// when the share is below SHARE (default 0.99) or the sizes differ.
//
// paint_png_compare --reftest WxH TEST.png REF.png DIFF.png [MAX_DIFFERENCE MAX_PIXELS]
// A reftest's verdict: both pictures composed over white and cropped or padded
// to W x H, then compared. They match when every channel of every pixel lies
// within 2 levels, or, with the limits of a fuzzy test, when at most
// MAX_PIXELS pixels differ and none by more than MAX_DIFFERENCE levels. Prints
// how many pixels differ and by how much, writes the diff picture when they do
// not match, and exits with 1 then.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tools/paint_png/paint_png.h"

namespace {

paint_png::Surface read_png(const char* path) {
  paint_png::Surface s(cairo_image_surface_create_from_png(path));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "paint_png_compare: could not read %s\n", path);
    return nullptr;
  }
  return s;
}

// A whole number of at least `min`, all of the text.
std::optional<long long> whole(const char* text, long long min) {
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || n < min) return std::nullopt;
  return n;
}

int reftest(int argc, char** argv) {
  if (argc != 6 && argc != 8) {
    std::fprintf(stderr, "usage: paint_png_compare --reftest WxH TEST.png REF.png DIFF.png [MAX_DIFFERENCE MAX_PIXELS]\n");
    return 2;
  }
  int width = 0, height = 0;
  char rest = 0;
  if (std::sscanf(argv[2], "%dx%d%c", &width, &height, &rest) != 2 || width <= 0 || height <= 0 || width > 16384 ||
      height > 16384) {
    std::fprintf(stderr, "paint_png_compare: --reftest takes a size WxH, not \"%s\"\n", argv[2]);
    return 2;
  }
  long long max_difference = 2, max_pixels = -1;  // -1: any number of pixels
  if (argc == 8) {
    const std::optional<long long> d = whole(argv[6], 0), p = whole(argv[7], 0);
    if (!d || !p) {
      std::fprintf(stderr, "paint_png_compare: the limits are two whole numbers, not \"%s\" \"%s\"\n", argv[6], argv[7]);
      return 2;
    }
    max_difference = *d;
    max_pixels = *p;
  }
  const paint_png::Surface test = read_png(argv[3]), ref = read_png(argv[4]);
  if (!test || !ref) return 2;
  const paint_png::Comparison c = paint_png::compare(paint_png::over_white(ref.get(), width, height).get(),
                                                     paint_png::over_white(test.get(), width, height).get(), 0);
  const std::size_t differing = c.pixels - c.within;
  const bool match = c.largest <= max_difference &&
                     (max_pixels < 0 || differing <= static_cast<unsigned long long>(max_pixels));
  std::printf("%zu pixels differ, by at most %d levels: %s\n", differing, c.largest, match ? "match" : "no match");
  if (!match) {
    std::string error;
    if (!paint_png::write_png(c.diff.get(), argv[5], error))
      std::fprintf(stderr, "paint_png_compare: %s: %s\n", argv[5], error.c_str());
  }
  return match ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--reftest") return reftest(argc, argv);
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: paint_png_compare GOLDEN.png PICTURE.png DIFF.png [TOLERANCE] [SHARE]\n"
                         "       paint_png_compare --reftest WxH TEST.png REF.png DIFF.png [MAX_DIFFERENCE MAX_PIXELS]\n");
    return 2;
  }
  const int tolerance = argc > 4 ? std::atoi(argv[4]) : 8;
  const double wanted = argc > 5 ? std::atof(argv[5]) : 0.99;
  paint_png::Surface pictures[2];
  for (int i = 0; i < 2; ++i) {
    pictures[i] = read_png(argv[1 + i]);
    if (!pictures[i]) return 2;
  }
  const paint_png::Comparison c = paint_png::compare(pictures[0].get(), pictures[1].get(), tolerance);
  if (!c.same_size) {
    std::printf("%s: size %dx%d, golden %dx%d\n", argv[2], cairo_image_surface_get_width(pictures[1].get()),
                cairo_image_surface_get_height(pictures[1].get()), cairo_image_surface_get_width(pictures[0].get()),
                cairo_image_surface_get_height(pictures[0].get()));
    return 1;
  }
  std::string error;
  if (!paint_png::write_png(c.diff.get(), argv[3], error)) std::fprintf(stderr, "paint_png_compare: %s: %s\n", argv[3], error.c_str());
  std::printf("%s: %.2f %% of %zu pixels within %d levels (wanted %.2f %%), diff %s\n", argv[2], 100 * c.share(),
              c.pixels, tolerance, 100 * wanted, argv[3]);
  return c.share() >= wanted ? 0 : 1;
}
