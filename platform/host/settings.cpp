/*
 * Looks a name up in a process-wide map of overrides first, then in the environment under a
 * prefixed name.
 */
#include "platform/host/settings.h"

#include <cstdlib>
#include <map>

namespace pf {
namespace {
std::map<std::string, std::string>& overrides() {
  static std::map<std::string, std::string> m;
  return m;
}
}  // namespace

std::string setting(const char* name, const char* fallback) {
  if (!name) return fallback ? fallback : "";
  auto it = overrides().find(name);
  // An override holding an empty string still counts as set and hides the environment's value.
  if (it != overrides().end()) return it->second;
  std::string env = std::string("CORVANE_") + name;
  if (const char* v = std::getenv(env.c_str())) return v;
  return fallback ? fallback : "";
}

void setSetting(const char* name, const char* value) {
  if (!name) return;
  if (value) overrides()[name] = value; else overrides().erase(name);
}

}  // namespace pf
