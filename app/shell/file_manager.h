#pragma once
// Showing a file in the desktop's file manager: the FileManager1 service's
// ShowItems with the file's URI, else the folder that holds it opened by the
// default handler. GUI thread; `done` gets no value or the error text.

#include <functional>
#include <string>

#include "shell.h"

namespace sorvane::app::shell {

// "file://" URI of a path of raw bytes: every byte outside the URI's
// unreserved set (a space, "#", a byte that is not UTF-8) percent-encoded.
std::string file_uri(const std::string& path);

void reveal_in_file_manager(const std::string& path, std::function<void(ShellError)> done);

}  // namespace sorvane::app::shell
