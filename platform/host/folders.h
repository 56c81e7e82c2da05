// Folders the engine finds files in: the program's own folder and the user's private
// configuration folder. Paths are plain UTF-8 strings without a trailing slash.
#pragma once

#include <string>

namespace pf {

// The folder of the running executable (from /proc/self/exe); "." when it cannot be found.
std::string programFolder();

// The user's configuration folder for Corvane: $XDG_CONFIG_HOME/corvane when that variable
// holds an absolute path, else <home>/.config/corvane with home from $HOME (absolute) or the
// password database. Empty when no home can be found. The folder need not exist.
std::string userConfigFolder();

// `name` when it is an absolute path, else folder/name. Empty for a null or empty name.
std::string resolveInFolder(const std::string& folder, const char* name);

}  // namespace pf
