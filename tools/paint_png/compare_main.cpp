// paint_png_compare GOLDEN.png PICTURE.png DIFF.png [TOLERANCE] [SHARE]
// Prints the share of pixels whose channels all lie within TOLERANCE levels
// (default 8) of the golden picture, writes the diff picture, and exits with 1
// when the share is below SHARE (default 0.99) or the sizes differ.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/paint_png/paint_png.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: paint_png_compare GOLDEN.png PICTURE.png DIFF.png [TOLERANCE] [SHARE]\n");
    return 2;
  }
  const int tolerance = argc > 4 ? std::atoi(argv[4]) : 8;
  const double wanted = argc > 5 ? std::atof(argv[5]) : 0.99;
  paint_png::Surface pictures[2];
  for (int i = 0; i < 2; ++i) {
    pictures[i].reset(cairo_image_surface_create_from_png(argv[1 + i]));
    if (cairo_surface_status(pictures[i].get()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "paint_png_compare: could not read %s\n", argv[1 + i]);
      return 2;
    }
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
