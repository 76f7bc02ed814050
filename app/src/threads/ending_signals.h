#pragma once
// SIGTERM, SIGINT and SIGHUP: each ends the application as its default
// action would (the same status for whoever waits on us), after removing the
// files named for removal (the tray's picture, which lives in a folder of
// ours while the process runs). Except while a hold is taken: an undo must
// never be cut between moving an entry back and removing its Trash
// description, or the Trash keeps listing an entry whose file is gone. Then
// the end waits for the last hold's release, on the thread that releases it.
//
// Only lock-free atomics and system calls in the handler and on the way out.

#include <string>

namespace sorvane::app::threads {

// Installs the handler for each of the three signals that is still at its
// default action; one ignored on purpose (nohup) stays ignored.
void install_ending_signal_hook();

// The file and then the folder to remove on the way out; empty texts name
// none. Paths too long to keep are not removed.
void remove_on_ending(const std::string& file, const std::string& folder);

// While any hold is taken, an ending signal waits. Taking one after the
// signal came ends the process there and then: nothing held may start.
void hold_ending_signals();
// The end that waited, if any, happens in this call when the last hold goes.
void release_ending_signals();

}  // namespace sorvane::app::threads
