// The named effects that run on the effect script library (effects/qiv.h, its flat
// interface only): the numbered single effects, distortions and generators, "Charcoal"
// and the four script-picture groups.
//
// Pixel formats: the engine's work buffers are RGBA32 (red, green, blue, alpha); the
// library works on BGRA32 (blue, green, red, fourth byte), so buffers whose colour order
// matters are swapped before and after each run. Rows are packed at canvas width.
//
// Settings (platform/host/settings.h):
//   BACKGROUNDS_FOLDER  folder of the "Backgrounds" scripts; PAPERS_FOLDER  folder of the
//   "Texturize Emboss", "Texturize Bump" and "Displacement Bump" scripts. A script path
//   given as a relative name is looked up there; both default to the program folder.
//   CHARCOAL_SCRIPT  the "Charcoal" script file; default <user config>/charcoal_filter.isf
//   ($XDG_CONFIG_HOME/corvane or ~/.config/corvane), a folder only its owner writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/named_effects.h"

namespace plr {
namespace qivfx {

// Bodies of the named-effect table. Each brackets its use of the library with
// QIV_Initialize and QIV_Finish; true when something was loaded into the layer.
bool numbered(const EffectArgs& a);  // the 34 numbered names (looked up by a.name)
bool charcoal(const EffectArgs& a);
bool backgrounds(const EffectArgs& a);
bool texturizeEmboss(const EffectArgs& a);
bool texturizeBump(const EffectArgs& a);
bool displacementBump(const EffectArgs& a);

// How a numbered name runs: one effect over the layer with red and blue swapped (Single,
// Generator), or twice, over the alpha and then the colours, without swapping (Distortion).
enum class QivKind : uint8_t { Single, Distortion, Generator };

struct SlotValue {
  int32_t slot;
  int32_t value;
};
constexpr int kMaxSlotValues = 16;

struct NumberedEffect {
  const char* name;
  int32_t effect;  // library effect number
  QivKind kind;
};
// The numbered name's row; null for any other name.
const NumberedEffect* findNumberedEffect(const char* name);
// The slot words the name's row sets for the derived arguments `a` (s, area counts,
// variant, flags, style, colour), in the row's order. Returns how many (0 for no row).
int slotValues(const char* name, const EffectArgs& a, SlotValue out[kMaxSlotValues]);

// Where the scripts are read.
std::string charcoalScriptPath();
enum class ScriptGroup : uint8_t { Backgrounds, Papers };
std::string scriptPath(ScriptGroup group, const char* ustring);

}  // namespace qivfx
}  // namespace plr
