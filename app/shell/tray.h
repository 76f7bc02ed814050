#pragma once
// The tray icon through an app-indicator library loaded at run time
// (libayatana-appindicator3, else libappindicator3): its menu, its label
// (the short text beside the icon) and its title (what hosts show as the
// tooltip). A desktop without the library runs without a tray; creating one
// then fails with a text saying why. GUI thread only.
//
// The library names the icon by file, so its picture lives in a folder of
// ours in the runtime folder while the process runs. The process leaves
// without running destructors, so whoever ends it removes the folder
// (`remove_picture`); SIGTERM, SIGINT and SIGHUP remove it on their way
// (threads/ending_signals.h, installed at start-up).

#include <functional>
#include <map>
#include <string>

#include "shell.h"

typedef struct _GtkWidget GtkWidget;

namespace sorvane::app::shell {

class Tray {
 public:
  Tray() = default;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  ShellError create(const TraySpec& spec, std::function<void(const std::string&)> on_item);
  bool exists() const { return indicator_ != nullptr; }
  void set_label(const std::string& label);
  void set_title(const std::string& title);
  // Activates the menu row as a click on it does.
  void activate(const std::string& item_id);
  // A row was activated: hands its id to the application.
  void dispatch(const std::string& item_id);
  // Removes the picture and its folder, for a process about to end or to
  // start again in place; the icon itself stays as the host shows it.
  void remove_picture();
  const std::string& label() const { return label_; }
  const std::string& title() const { return title_; }

  struct Api;

 private:
  const Api* api_ = nullptr;
  void* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::function<void(const std::string&)> on_item_;
  std::string icon_dir_;
  std::string label_, title_;
};

}  // namespace sorvane::app::shell
