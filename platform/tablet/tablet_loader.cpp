/*
 * Loads a shared library, asks its entry function for a table of calls, and keeps the handle and
 * the table in two globals that are set together. A table pointer handed out earlier must not be
 * used after unbinding, because it points into the library being closed.
 */
#include "platform/tablet/tablet_loader.h"

#include <dlfcn.h>

#include <string>

#include "platform/host/settings.h"

namespace pf {
namespace {

void* gHandle = nullptr;
const CorvaneTabletBackend* gBackend = nullptr;

std::string besideThisLibrary(const std::string& name) {
  // The address of tabletBackend leads dladdr to the file holding this code: /a/b/libx.so gives
  // /a/b/ plus name. A path without a slash gives an empty string, which skips this attempt.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&tabletBackend), &info) || !info.dli_fname) return {};
  std::string self = info.dli_fname;
  auto slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + name;
}

void* openLibrary(const std::string& name) {
  if (name.find('/') == std::string::npos) {
    std::string beside = besideThisLibrary(name);
    if (!beside.empty())
      if (void* h = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  }
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

const CorvaneTabletBackend* tabletBackend() {
  if (gBackend) return gBackend;
  std::string name = setting("TABLET_BACKEND", kDefaultTabletBackend);
  if (name.empty()) return nullptr;
  void* h = openLibrary(name);
  if (!h) return nullptr;
  auto entry = reinterpret_cast<CorvaneTabletBackendEntry>(dlsym(h, CORVANE_TABLET_BACKEND_ENTRY));
  const CorvaneTabletBackend* b = entry ? entry() : nullptr;
  // The version is tested before the other members, whose layout is known only for a matching
  // version.
  if (!b || b->version != CORVANE_TABLET_BACKEND_VERSION || !b->pressure_axis || !b->open ||
      !b->close || !b->queue_size_set || !b->packets_get || !b->client_origin) {
    dlclose(h);
    return nullptr;
  }
  gHandle = h;
  gBackend = b;
  return gBackend;
}

void unbindTabletBackend() {
  gBackend = nullptr;
  if (gHandle) dlclose(gHandle);
  gHandle = nullptr;
}

}  // namespace pf
