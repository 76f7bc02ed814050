// Build-time writer of the installed icon theme entries.
//
//   sorvane-icon-export FOLDER SIZE...
//
// Writes FOLDER/hicolor/SIZExSIZE/apps/dev.sorvane.app.png for each size,
// drawn by the same function as the window icon, so the menu, the task bar
// and the window show one picture.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "context/app_context.h"
#include "context/identity.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
      return 2;
    }
    const auto icon = sorvane::app::context::draw_app_icon(size);
    const std::string dir =
        folder + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) {
      std::perror(dir.c_str());
      return 1;
    }
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size,
                                             size * 4, nullptr, nullptr);
    const std::string file = dir + "/" + std::string(sorvane::app::context::kAppIdentifier) + ".png";
    GError* error = nullptr;
    const bool ok = gdk_pixbuf_save(pb, file.c_str(), "png", &error, nullptr);
    g_object_unref(pb);
    if (!ok) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "could not write");
      g_clear_error(&error);
      return 1;
    }
  }
  return 0;
}
