#pragma once
// The desktop application's home and data folders.
//
// Home: $HOME when set and not empty, else the home of the user's
// password-database entry when not empty. Base data folder: $XDG_DATA_HOME
// when it is absolute, else <home>/.local/share. The application's data
// folder is the base data folder joined with the application identifier.
// Nothing is created here but by create_folders.

#include <sys/types.h>

#include <optional>
#include <string>

namespace sorvane::app {

// SEAM: the home of the current user's password-database entry, read with
// getpwuid_r by default. A test of a user the database gives no home (the
// root of a CI machine always has one) puts its own lookup in place; set it
// while no other thread reads a home. Returns the lookup it replaced.
using PasswordHomeLookup = std::optional<std::string> (*)();
PasswordHomeLookup set_password_home_lookup(PasswordHomeLookup lookup);

// A user's entry in the password database (getpwuid_r); texts may be empty.
struct PasswordEntry {
  std::string name;
  std::string home;
};
std::optional<PasswordEntry> password_entry(uid_t uid);

std::optional<std::string> home_folder();
// No value when neither a usable $XDG_DATA_HOME nor a home folder exists.
std::optional<std::string> data_folder();

// Creates `folder` and its missing parents, each 0700 (before the umask):
// the data folder holds a user's scans, cleanups and the instance lock,
// none of them for other users to read or lock. A folder that exists keeps
// its mode. True when it is a folder afterwards.
bool create_folders(const std::string& folder);

// A data folder that is not the effective user's: the folder itself when it
// exists, else the nearest folder above it, which a start would create it
// in (root's own folders, such as /home or /tmp, excepted). A run as root
// with a user's HOME would otherwise leave files there that the user's own
// runs can no longer append to.
struct ForeignFolder {
  std::string folder;  // the data folder, or the folder above it that exists
  uid_t owner = 0;
};
std::optional<ForeignFolder> foreign_data_folder(const std::string& data_dir);

// Takes group and other permissions off the data folder and off the folders
// and regular files of this user in it (folders made by earlier versions
// were 0755, their files 0644). Never follows a symbolic link inside it.
void make_data_folder_private(const std::string& data_dir);

}  // namespace sorvane::app
