/*
 * Puts a save request through its checks and writes the bytes only when the last one passes.
 */
#include "commands/save_png.h"

#include <sys/stat.h>

#include <string_view>

#include "base/ascii.h"
#include "base/paths.h"
#include "state/files.h"

namespace sorvane::app::commands {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

bool is_png_path(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::string_view trimmed(path);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  // Trailing slashes are gone by now, so "/a/b.png/" is judged by "b.png".
  std::string_view name = file_name(trimmed);
  if (name == "..") return false;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequals(name.substr(dot + 1), "png");
}

std::optional<std::string> save_png(Shell& shell, const std::string& path, const std::string& data) {
  // The name is tested first, so a path without the extension leaves the dialog's answer unused.
  // Past this line the answer is spent, and a failed save needs a new one.
  if (!is_png_path(path) || !shell.take_save_dialog_choice(path)) return "choose a .png file";
  if (data.size() < kPngSignature.size() || std::string_view(data).substr(0, 8) != kPngSignature)
    return "not a PNG image";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "that's a folder";
  if (auto error = state::write_in_place(path, data, 0666)) return "could not save: " + error->text();
  return std::nullopt;
}

}  // namespace sorvane::app::commands
