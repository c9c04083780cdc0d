// The platform's process services the driver needs: where the running program file is, the
// process environment, where Pro Tools keeps its plug-in cache lists, the system's temporary
// folder and a private folder made in one step.
// The conversion code reaches the operating system only through these and the machine
// interfaces, so that a Windows build supplies its own implementation of the same calls.
#pragma once

#include <string>
#include <vector>

namespace korrin::platform {

// The separator with which the driver joins folder and file names ("/" on POSIX).
const char* path_separator();

// The path of the running program file as the system knows it (/proc/self/exe on Linux, so
// that a program started through PATH still finds the files beside it); argv0 when the system
// cannot tell. May be relative only in that fallback.
std::string program_path(const char* argv0);

// Sets the variable in the process environment for the rest of the run, replacing any value;
// false when the system refuses (a name holding "=", or no memory).
bool set_env(const char* name, const std::string& value);
// Removes the variable from the process environment (nothing when it is not set).
void unset_env(const char* name);

// The folders in which Pro Tools keeps its plug-in cache lists on this system, as absolute
// paths: on POSIX the macOS one, /Users/Shared/Pro Tools/AAXPlugInCache (a Linux machine has
// none, and the folder is simply not there). A Windows build gives the Public folder's own.
std::vector<std::string> plugin_cache_folders();

// The system's own temporary folder, used when no temporary-folder variable is set.
std::string system_temp_folder();

// Makes a new folder inside the parent whose name is the prefix and a random suffix, in one
// step that fails when the name is taken (never a folder that already existed), readable and
// writable by this user only. True with its path in made; false leaves made unchanged.
bool make_private_dir(const std::string& parent, const std::string& prefix, std::string& made);

// Removes the folder when it is an empty folder (never a file, never a folder's contents);
// true when it was removed.
bool remove_empty_dir(const std::string& path);

}  // namespace korrin::platform
