// Bodies of the geometric-transform, quadrilateral-warp and stylising kit effects
// (kit_effects_transform.cpp, kit_effects_stylise.cpp), named in the dispatcher's table.
// Kit bodies follow the flow their table entry names (see named_effects.h); own bodies
// run their flow's steps themselves and return true when they loaded a result.
#pragma once

#include "filters/named_effects.h"

namespace plr {
namespace kit {
// transforms (flow G) and the quadrilateral warps
bool elliptical(const EffectArgs&);
bool lens(const EffectArgs&);
bool marble(const EffectArgs&);
bool offset(const EffectArgs&);
bool perspective(const EffectArgs&);
bool warp(const EffectArgs&);
bool pinch(const EffectArgs&);
bool ripple(const EffectArgs&);
bool spin(const EffectArgs&);
bool spinWave(const EffectArgs&);
bool wave(const EffectArgs&);
bool wow(const EffectArgs&);
bool zigZag(const EffectArgs&);
bool frostedGlass(const EffectArgs&);
// stylising
bool oilPaint(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool stipple(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool halftone(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool mosaic(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool bevel(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool crackle(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool dropShadow(const EffectArgs&);
bool emboss(const EffectArgs&);
bool fingerprint(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool gausy(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool scribble(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool edge2(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool deinterlace(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
}  // namespace kit
}  // namespace plr
