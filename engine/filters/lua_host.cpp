// The Lua 5.1 filter host: one fresh state per run, the script reads SrcBuffer32 (or
// DstBuffer32 in single-buffer mode) and writes DstBuffer32, which is then loaded into the
// current layer through the selection mask and the Texture.
//
// Pixel format: RGBA32, bytes red, green, blue, alpha, rows packed at width x 4. A byte
// reaches a script as byte x 0.00392156862745098 (0..1) and comes back as trunc(v x 255)
// clamped to 0..255; coordinates truncate toward zero. Every number from a script is
// range-checked in double before any conversion to an integer, so NaN, inf and huge values
// only ever select "outside" or a clamped end.
//
// Lua raises errors with longjmp: the C functions below hold no object with a destructor
// and keep the run's state in one plain static record, set once per run, so the pixel
// calls make no lookups and no allocations.
//
// Scripts are shared between users, so the standard libraries are opened and then trimmed
// of what reaches the system: process control, environment, file writing and removal,
// C modules and the debug library. Files are read only inside the script's own folder, and
// precompiled chunks (which Lua 5.1 does not verify) are refused everywhere.
#include <lua.hpp>

#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document/document.h"
#include "filters/filter_load.h"
#include "imaging/colour_models.h"
#include "pelorin.h"
#include "platform/host/message_sink.h"

namespace plr {
namespace {

constexpr double kByteToUnit = 0.00392156862745098;
constexpr size_t kMaxLoadMessage = 2047;
constexpr const char* kLoadErrorCaption = "Lua Script Error";
constexpr const char* kProgressTitle = "Lua Filter";

enum class Phase { Setup, Loading, LoadFailed, Ran };

// The running script's view of the engine; valid while its state is open.
struct LuaRun {
  uint8_t* src = nullptr;
  uint8_t* dst = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t bytes = 0;
  bool single = false;  // the single-buffer switch
  int lastPercent = -1;
  const char* path = nullptr;
  int32_t values[6] = {};
  int32_t flags[6] = {};
  Phase phase = Phase::Setup;
  char folder[PATH_MAX] = {};  // the script's real folder, no trailing slash ("" when unknown)
  size_t folderLen = 0;
  char message[kMaxLoadMessage + 1] = {};
};
LuaRun gRun;

// ---- numbers from scripts ---------------------------------------------------------

// The pixel (x, y) of the first two arguments: trunc toward zero, so -0.5 is pixel 0.
inline bool pixelArg(lua_State* L, size_t& offset) {
  const double fx = lua_tonumber(L, 1), fy = lua_tonumber(L, 2);
  if (!(fx > -1.0 && fx < double(gRun.width) && fy > -1.0 && fy < double(gRun.height))) return false;
  offset = (size_t(int32_t(fy)) * size_t(gRun.width) + size_t(int32_t(fx))) * 4;
  return true;
}

inline const uint8_t* readAt(size_t offset) { return (gRun.single ? gRun.dst : gRun.src) + offset; }

// trunc(v x 255) clamped to 0..255; NaN gives 0.
inline uint8_t channelArg(lua_State* L, int index) {
  const double v = lua_tonumber(L, index) * 255;
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : uint8_t(int32_t(v));
}

// The argument limited to lo..hi; NaN gives lo.
inline double clampedArg(lua_State* L, int index, double lo, double hi) {
  const double v = lua_tonumber(L, index);
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

inline void pushUnit(lua_State* L, uint8_t byte) { lua_pushnumber(L, byte * kByteToUnit); }

// ---- pixel functions --------------------------------------------------------------

int getValue(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  const uint8_t* p = readAt(o);
  lua_pushnumber(L, (p[0] * kByteToUnit + p[1] * kByteToUnit + p[2] * kByteToUnit) * 0.3333333333333333);
  return 1;
}

int setValue(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  p[0] = p[1] = p[2] = channelArg(L, 3);
  return 0;
}

int getRgb(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) {
    for (int i = 0; i < 3; ++i) lua_pushnumber(L, 0);
    return 3;
  }
  const uint8_t* p = readAt(o);
  for (int i = 0; i < 3; ++i) pushUnit(L, p[i]);
  return 3;
}

int setRgb(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  for (int i = 0; i < 3; ++i) p[i] = channelArg(L, 3 + i);
  return 0;
}

int getAlpha(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  pushUnit(L, readAt(o)[3]);
  return 1;
}

int setAlpha(lua_State* L) {
  size_t o;
  if (pixelArg(L, o)) gRun.dst[o + 3] = channelArg(L, 3);
  return 0;
}

int getRgba(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) {
    for (int i = 0; i < 4; ++i) lua_pushnumber(L, 0);
    return 4;
  }
  const uint8_t* p = readAt(o);
  for (int i = 0; i < 4; ++i) pushUnit(L, p[i]);
  return 4;
}

int setRgba(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  for (int i = 0; i < 4; ++i) p[i] = channelArg(L, 3 + i);
  return 0;
}

int push3(lua_State* L, double a, double b, double c) {
  lua_pushnumber(L, a);
  lua_pushnumber(L, b);
  lua_pushnumber(L, c);
  return 3;
}

int getHsv(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return push3(L, -1, 0, 0);
  const uint8_t* p = readAt(o);
  double h, s, v;
  RgbToHsv(p[0], p[1], p[2], h, s, v);
  return push3(L, h, s, v);
}

int setHsv(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  HsvToRgb(clampedArg(L, 3, 0, 359), clampedArg(L, 4, 0, 1), clampedArg(L, 5, 0, 1), p[0], p[1], p[2]);
  return 0;
}

int getHsl(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return push3(L, 0, 0, 0);
  const uint8_t* p = readAt(o);
  double h, s, l;
  RgbToHsl(p[0], p[1], p[2], h, s, l);
  return push3(L, h, s, l);
}

int setHsl(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  HslToRgb(clampedArg(L, 3, 0, 359), clampedArg(L, 4, 0, 1), clampedArg(L, 5, 0, 1), p[0], p[1], p[2]);
  return 0;
}

int getLab(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return push3(L, 0, 0, 0);
  const uint8_t* p = readAt(o);
  double X, Y, Z, Ls, as, bs;
  RgbToXyz(p[0], p[1], p[2], X, Y, Z);
  XyzToLab(X, Y, Z, Ls, as, bs);
  return push3(L, Ls, as, bs);
}

int setLab(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  // Unclamped: the conversion itself clamps (and takes NaN and inf safely).
  LabToRgb(lua_tonumber(L, 3), lua_tonumber(L, 4), lua_tonumber(L, 5), p[0], p[1], p[2]);
  return 0;
}

int getCmyk(lua_State* L) {
  size_t o;
  double C = 0, M = 0, Y = 0, K = 1;
  if (pixelArg(L, o)) {
    const uint8_t* p = readAt(o);
    RgbToCmyk(1 - p[0] * kByteToUnit, 1 - p[1] * kByteToUnit, 1 - p[2] * kByteToUnit, C, M, Y, K);
  }
  push3(L, C, M, Y);
  lua_pushnumber(L, K);
  return 4;
}

int setCmyk(lua_State* L) {
  size_t o;
  if (!pixelArg(L, o)) return 0;
  uint8_t* p = gRun.dst + o;
  // Components are limited to 0..1, the conversion's domain.
  CmykToRgb(clampedArg(L, 3, 0, 1), clampedArg(L, 4, 0, 1), clampedArg(L, 5, 0, 1), clampedArg(L, 6, 0, 1),
            p[0], p[1], p[2]);
  return 0;
}

int pushColour(lua_State* L, const uint16_t* rgb) {
  return push3(L, (rgb[0] >> 8) * kByteToUnit, (rgb[1] >> 8) * kByteToUnit, (rgb[2] >> 8) * kByteToUnit);
}
int getColor(lua_State* L) { return pushColour(L, doc().tool.color); }
int getColor1(lua_State* L) { return pushColour(L, doc().tool.banks[0]); }
int getColor2(lua_State* L) { return pushColour(L, doc().tool.banks[1]); }
int getColor3(lua_State* L) { return pushColour(L, doc().tool.banks[2]); }
int getColor4(lua_State* L) { return pushColour(L, doc().tool.banks[3]); }

int flush(lua_State*) {
  std::memcpy(gRun.src, gRun.dst, gRun.bytes);
  return 0;
}

int singleBuffer(lua_State* L) {
  gRun.single = lua_toboolean(L, 1) != 0;
  return 0;
}

// A number on 0..1 becomes a percentage for the message sink; repeats are not posted.
int progress(lua_State* L) {
  if (lua_type(L, 1) != LUA_TNUMBER) return 0;
  const double v = lua_tonumber(L, 1) * 100;
  const int percent = !(v > 0) ? 0 : v >= 100 ? 100 : int(v);
  if (percent != gRun.lastPercent) {
    gRun.lastPercent = percent;
    pf::postProgress(kProgressTitle, percent);
  }
  return 0;
}

// A string or number as text; anything else is no text.
const char* textArg(lua_State* L, int index) {
  const int t = lua_type(L, index);
  return (t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(L, index) : nullptr;
}

int messageBox(lua_State* L) {
  const char* text = textArg(L, 1);
  const char* caption = textArg(L, 2);
  pf::postMessage(caption, text);
  return 0;
}

struct HostFunction {
  const char* name;
  lua_CFunction fn;
};
// Registered in this order.
constexpr HostFunction kHostFunctions[] = {
    {"get_value", getValue}, {"set_value", setValue}, {"get_rgb", getRgb},       {"set_rgb", setRgb},
    {"get_alpha", getAlpha}, {"set_alpha", setAlpha}, {"get_rgba", getRgba},     {"set_rgba", setRgba},
    {"get_hsv", getHsv},     {"set_hsv", setHsv},     {"get_hsl", getHsl},       {"set_hsl", setHsl},
    {"get_lab", getLab},     {"set_lab", setLab},     {"get_cmyk", getCmyk},     {"set_cmyk", setCmyk},
    {"get_color", getColor}, {"get_color1", getColor1}, {"get_color2", getColor2}, {"get_color3", getColor3},
    {"get_color4", getColor4}, {"flush", flush},      {"single_buffer", singleBuffer}, {"progress", progress},
    {"message_box", messageBox},
};

// ---- math.random on the engine generator ------------------------------------------

// An integer argument as a double: trunc toward zero after limiting to the int range.
double intArg(lua_State* L, int index) {
  const double v = luaL_checknumber(L, index);
  if (!(v == v)) return 0;
  if (v < double(INT32_MIN)) return double(INT32_MIN);
  if (v > double(INT32_MAX)) return double(INT32_MAX);
  return std::trunc(v);
}

// The generator draws 0..0x7FFF, so r lies in [0, 1).
int mathRandom(lua_State* L) {
  const double r = double(engineRandom() % 0x7FFF) / double(0x7FFF);
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      const double u = intArg(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      const double l = intArg(L, 1), u = intArg(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (u - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int mathRandomSeed(lua_State* L) {
  seedEngineRandom(uint32_t(int32_t(intArg(L, 1))));
  return 0;
}

// ---- files: read only, inside the script's folder, text chunks only -------------------

// name (relative names are taken from the script's folder) resolved with every link; true
// with the real path in out when it names an existing file inside that folder.
bool resolveInFolder(const char* name, char (&out)[PATH_MAX]) {
  if (!gRun.folderLen || !name || !*name) return false;
  char joined[PATH_MAX];
  const int n = name[0] == '/' ? std::snprintf(joined, sizeof joined, "%s", name)
                               : std::snprintf(joined, sizeof joined, "%s/%s", gRun.folder, name);
  if (n < 0 || size_t(n) >= sizeof joined) return false;
  if (!realpath(joined, out)) return false;
  if (std::strncmp(out, gRun.folder, gRun.folderLen) != 0) return false;
  return gRun.folderLen == 1 || out[gRun.folderLen] == '/';  // folder "/" holds everything
}

struct FileReader {
  FILE* f;
  bool extraLine;
  char buffer[LUAL_BUFFERSIZE];
};

const char* readChunkPiece(lua_State*, void* ud, size_t* size) {
  FileReader* r = static_cast<FileReader*>(ud);
  if (r->extraLine) {
    r->extraLine = false;
    *size = 1;
    return "\n";
  }
  if (std::feof(r->f)) return nullptr;
  *size = std::fread(r->buffer, 1, sizeof r->buffer, r->f);
  return *size > 0 ? r->buffer : nullptr;
}

// luaL_loadfile without stdin and without precompiled chunks: pushes the chunk (0) or a
// message (an error status). A first line starting with '#' is skipped, keeping line numbers.
int loadTextFile(lua_State* L, const char* path, const char* shownName) {
  lua_pushfstring(L, "@%s", shownName);
  const int nameIndex = lua_gettop(L);
  FileReader r;
  r.extraLine = false;
  r.f = std::fopen(path, "r");
  if (!r.f) {
    const int err = errno;
    lua_pushfstring(L, "cannot open %s: %s", shownName, std::strerror(err));
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
  }
  int c = std::getc(r.f);
  if (c == '#') {
    r.extraLine = true;
    while ((c = std::getc(r.f)) != EOF && c != '\n') {
    }
    if (c == '\n') c = std::getc(r.f);
  }
  if (c == LUA_SIGNATURE[0]) {
    std::fclose(r.f);
    lua_pushfstring(L, "%s: precompiled chunks are not accepted", shownName);
    lua_remove(L, nameIndex);
    return LUA_ERRSYNTAX;
  }
  if (c != EOF) std::ungetc(c, r.f);
  const int status = lua_load(L, readChunkPiece, &r, lua_tostring(L, nameIndex));
  const bool readError = std::ferror(r.f) != 0;
  std::fclose(r.f);
  if (readError) {
    lua_settop(L, nameIndex);
    lua_pushfstring(L, "cannot read %s", shownName);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
  }
  lua_remove(L, nameIndex);
  return status;
}

int forbidden(lua_State* L, const char* what) { return luaL_error(L, "%s is not available to filter scripts", what); }

// io.open(name [, "r" | "rb"]) in the script's folder; other modes raise an error.
int ioOpen(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  const bool binary = std::strcmp(mode, "rb") == 0;
  if (!binary && std::strcmp(mode, "r") != 0) return forbidden(L, "opening a file for writing");
  char real[PATH_MAX];
  if (!resolveInFolder(name, real)) {
    lua_pushnil(L);
    lua_pushfstring(L, "%s: no such file in the script's folder", name);
    return 2;
  }
  lua_settop(L, 0);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushstring(L, real);
  lua_pushstring(L, binary ? "rb" : "r");
  lua_call(L, 2, LUA_MULTRET);
  return lua_gettop(L);
}

// Calls the wrapped original with the arguments as they are now.
int forward(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int ioInput(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    char real[PATH_MAX];
    if (!resolveInFolder(lua_tostring(L, 1), real))
      return luaL_error(L, "%s: no such file in the script's folder", lua_tostring(L, 1));
    lua_pushstring(L, real);
    lua_replace(L, 1);
  }
  return forward(L);
}

int ioOutput(lua_State* L) {
  if (!lua_isnoneornil(L, 1) && lua_type(L, 1) != LUA_TUSERDATA) return forbidden(L, "io.output on a path");
  return forward(L);
}

int ioLines(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) return forbidden(L, "io.lines on a path");
  return forward(L);
}

// The real path of a file in the script's folder named by argument 1, or an error.
const char* folderFileArg(lua_State* L, char (&real)[PATH_MAX]) {
  const char* name = luaL_checkstring(L, 1);
  if (!resolveInFolder(name, real)) luaL_error(L, "cannot open %s: no such file in the script's folder", name);
  return name;
}

int baseDofile(lua_State* L) {
  char real[PATH_MAX];
  const char* name = folderFileArg(L, real);
  lua_settop(L, 1);
  if (loadTextFile(L, real, name) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int baseLoadfile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  char real[PATH_MAX];
  if (!resolveInFolder(name, real)) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s: no such file in the script's folder", name);
    return 2;
  }
  lua_settop(L, 1);
  if (loadTextFile(L, real, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int refusePrecompiled(lua_State* L) {
  lua_pushnil(L);
  lua_pushliteral(L, "precompiled chunks are not accepted");
  return 2;
}

int baseLoadstring(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  if (len > 0 && s[0] == LUA_SIGNATURE[0]) return refusePrecompiled(L);
  return forward(L);
}

// load(reader [, chunkname]): the pieces are gathered first so the chunk can be checked.
int baseLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  lua_newtable(L);  // 3: the pieces
  int count = 0;
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    lua_rawseti(L, 3, ++count);
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, 3, i);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len;
  const char* chunk = lua_tolstring(L, -1, &len);
  if (len > 0 && chunk[0] == LUA_SIGNATURE[0]) return refusePrecompiled(L);
  if (luaL_loadbuffer(L, chunk, len, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// require's only file searcher: name.lua (dots as folders) inside the script's folder.
int searchScriptFolder(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  char relative[PATH_MAX];
  const int n = std::snprintf(relative, sizeof relative, "%s.lua", name);
  if (n < 0 || size_t(n) >= sizeof relative) {
    lua_pushliteral(L, "\n\tmodule name too long");
    return 1;
  }
  for (char* c = relative; c < relative + n - 4; ++c)
    if (*c == '.') *c = '/';
  char real[PATH_MAX];
  if (!resolveInFolder(relative, real)) {
    lua_pushfstring(L, "\n\tno file '%s' in the script's folder", relative);
    return 1;
  }
  if (loadTextFile(L, real, relative) != 0)
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, relative, lua_tostring(L, -1));
  return 1;
}

void clearFields(lua_State* L, const char* table, const char* const* names) {
  lua_getglobal(L, table);
  for (; *names; ++names) {
    lua_pushnil(L);
    lua_setfield(L, -2, *names);
  }
  lua_pop(L, 1);
}

// table[name] := fn wrapping the current table[name] (as upvalue 1).
void wrapField(lua_State* L, const char* table, const char* name, lua_CFunction fn) {
  lua_getglobal(L, table);
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, fn, 1);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void setField(lua_State* L, const char* table, const char* name, lua_CFunction fn) {
  lua_getglobal(L, table);
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void trimLibraries(lua_State* L) {
  static const char* const kOs[] = {"execute", "remove", "rename", "exit", "tmpname", "getenv", "setlocale", nullptr};
  static const char* const kIo[] = {"popen", "tmpfile", nullptr};
  static const char* const kPackage[] = {"loadlib", nullptr};
  clearFields(L, "os", kOs);
  clearFields(L, "io", kIo);
  clearFields(L, "package", kPackage);
  wrapField(L, "io", "open", ioOpen);
  wrapField(L, "io", "input", ioInput);
  wrapField(L, "io", "output", ioOutput);
  wrapField(L, "io", "lines", ioLines);
  wrapField(L, "_G", "loadstring", baseLoadstring);
  setField(L, "_G", "dofile", baseDofile);
  setField(L, "_G", "loadfile", baseLoadfile);
  setField(L, "_G", "load", baseLoad);
  setField(L, "math", "random", mathRandom);
  setField(L, "math", "randomseed", mathRandomSeed);

  // require: the preloaded modules, then the script's folder; no C modules.
  lua_getglobal(L, "package");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pushfstring(L, "%s/?.lua", gRun.folder);
  lua_setfield(L, -2, "path");
  lua_getfield(L, -1, "loaders");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, searchScriptFolder);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 1);
  lua_getfield(L, -1, "loaded");
  lua_pushnil(L);
  lua_setfield(L, -2, "debug");
  lua_pop(L, 2);
  lua_pushnil(L);
  lua_setglobal(L, "debug");
}

void setNumber(lua_State* L, const char* name, double v) {
  lua_pushnumber(L, v);
  lua_setglobal(L, name);
}

// Everything inside one protected call, so a memory error anywhere is caught.
int runProtected(lua_State* L) {
  luaL_openlibs(L);
  trimLibraries(L);
  for (const HostFunction& f : kHostFunctions) {
    lua_pushcfunction(L, f.fn);
    lua_setglobal(L, f.name);
  }
  setNumber(L, "width", gRun.width);
  setNumber(L, "height", gRun.height);
  setNumber(L, "bound_x0", 0);
  setNumber(L, "bound_y0", 0);
  setNumber(L, "bound_x1", gRun.width - 1);
  setNumber(L, "bound_y1", gRun.height - 1);
  static const char* const kSliders[6] = {"sliderVal1", "sliderVal2", "sliderVal3", "sliderVal4", "sliderVal5", "sliderVal6"};
  static const char* const kFlags[6] = {"flagVal1", "flagVal2", "flagVal3", "flagVal4", "flagVal5", "flagVal6"};
  for (int k = 0; k < 6; ++k) setNumber(L, kSliders[k], gRun.values[k] * 0.001);
  for (int k = 0; k < 6; ++k) {
    lua_pushboolean(L, (gRun.flags[k] & 0xFF) != 0);
    lua_setglobal(L, kFlags[k]);
  }

  gRun.phase = Phase::Loading;
  if (loadTextFile(L, gRun.path, gRun.path) != 0) {
    const char* msg = lua_tostring(L, -1);
    std::snprintf(gRun.message, sizeof gRun.message, "%s", msg ? msg : "");
    lua_pop(L, 1);
    gRun.phase = Phase::LoadFailed;
    return 0;
  }
  lua_pcall(L, 0, 0, 0);  // a run-time error ends the script where it happened
  gRun.phase = Phase::Ran;
  return 0;
}

void findFolder(const char* path) {
  gRun.folder[0] = 0;
  gRun.folderLen = 0;
  char real[PATH_MAX];
  if (!realpath(path, real)) return;
  char* slash = std::strrchr(real, '/');
  if (!slash) return;
  if (slash == real) slash[1] = 0;  // a script in "/"
  else *slash = 0;
  std::snprintf(gRun.folder, sizeof gRun.folder, "%s", real);
  gRun.folderLen = std::strlen(gRun.folder);
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" PLR_API void PLR_LuaFilterRun(const char* scriptPath, int32_t value1, int32_t value2, int32_t value3,
                                         int32_t value4, int32_t value5, int32_t value6, int32_t, int32_t,
                                         int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4,
                                         int32_t flag5, int32_t flag6) noexcept {
  EngineDocument& d = doc();
  uint8_t* src = canvasWorkBuffer(d.work.src32, 4);
  uint8_t* dst = canvasWorkBuffer(d.work.dst32, 4);
  if (!src || !dst || !scriptPath) return;
  LuaRun& run = gRun;
  run.src = src;
  run.dst = dst;
  run.width = d.width;
  run.height = d.height;
  run.bytes = pixelCount(d.width, d.height) * 4;
  const int32_t values[6] = {value1, value2, value3, value4, value5, value6};
  const int32_t flags[6] = {flag1, flag2, flag3, flag4, flag5, flag6};
  std::memcpy(run.values, values, sizeof values);
  std::memcpy(run.flags, flags, sizeof flags);
  run.path = scriptPath;
  run.lastPercent = -1;
  run.phase = Phase::Setup;
  run.message[0] = 0;
  findFolder(scriptPath);

  std::memcpy(dst, src, run.bytes);
  run.single = false;
  lua_State* L = luaL_newstate();
  if (!L) return;
  const int status = lua_cpcall(L, runProtected, nullptr);
  if (status != 0 && run.phase == Phase::Loading) {  // no memory while loading
    const char* msg = lua_tostring(L, -1);
    std::snprintf(run.message, sizeof run.message, "%s", msg ? msg : "not enough memory");
    run.phase = Phase::LoadFailed;
  }
  if (run.phase == Phase::LoadFailed) pf::postError(kLoadErrorCaption, run.message);
  if (run.phase == Phase::Ran) loadWorkResultIntoCurrentLayer(dst);
  if (run.single) std::memcpy(src, dst, run.bytes);
  lua_close(L);
}
