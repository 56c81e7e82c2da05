// Engine settings: named strings that a host sets in the environment as CORVANE_<NAME>
// (for example CORVANE_TABLET_BACKEND), or a test sets in-process. The engine has no
// settings file of its own; each setting says where it is read.
#pragma once

#include <string>

namespace pf {

// The in-process value when one is set, else the environment's, else fallback.
std::string setting(const char* name, const char* fallback = "");
// Sets the in-process value; null clears it (the environment counts again).
void setSetting(const char* name, const char* value);

}  // namespace pf
