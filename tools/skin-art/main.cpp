// pelmor-skin-art RESOURCES_DIR: draws every skin picture into RESOURCES_DIR/<type>/<id>.png.
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "art.h"

namespace {

// The caller owns the returned surface and must destroy it. `scene` goes straight to the painter,
// which may find null backgrounds in it while main is still drawing those.
cairo_surface_t* Draw(const skinart::Picture& picture, const skinart::Scene& scene) {
  cairo_surface_t* surface =
      cairo_image_surface_create(picture.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, picture.width, picture.height);
  cairo_t* cr = cairo_create(surface);
  picture.paint(cr, picture.width, picture.height, scene);
  // Destroying the context drops only its own reference, so the surface lives on. The flush
  // completes pending drawing before other code reads the pixels.
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: pelmor-skin-art RESOURCES_DIR\n\n"
                "Draws every skin picture of the setup into RESOURCES_DIR/<type>/<id>.png\n"
                "(ninja -C build skin-art redraws the committed art with it).\n");
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOURCES_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root(argv[1]);

  // The backgrounds come first; every other picture may copy from them.
  skinart::Scene scene{nullptr, nullptr};
  const skinart::Picture welcome{"bitmap", 191, 622, 405, false, "", skinart::PaintWelcomeBackground};
  const skinart::Picture finish{"bitmap", 185, 622, 405, false, "", skinart::PaintFinishBackground};
  // The order matters: the welcome painter runs with both scene pointers null, the finish painter
  // already has the welcome picture. Both surfaces must stay alive until the loop below has drawn
  // its last picture.
  scene.welcome = Draw(welcome, scene);
  scene.finish = Draw(finish, scene);

  int failures = 0;
  for (const skinart::Picture& picture : skinart::Pictures()) {
    const std::filesystem::path folder = root / picture.type;
    std::error_code error;
    // This overload reports through `error` instead of throwing. A folder that could not be made
    // shows up as a failed write below.
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (std::to_string(picture.id) + ".png")).string();
    cairo_surface_t* surface = Draw(picture, scene);
    // A failed write is counted and the loop goes on, so one run names each path that failed and
    // then exits with 1.
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failures;
    }
    cairo_surface_destroy(surface);
  }
  cairo_surface_destroy(scene.welcome);
  cairo_surface_destroy(scene.finish);
  std::printf("%zu pictures drawn into %s\n", skinart::Pictures().size(), root.string().c_str());
  return failures == 0 ? 0 : 1;
}
