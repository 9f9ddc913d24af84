// The OpenFX plug-in's identity: the identifier hosts store in projects, and the names
// they list it under. The version and names are the effect's own.
#pragma once

#include <string>

#include "effect/effect_info.h"

inline constexpr const char kOfxPluginIdentifier[] = "com.orvane.Undulor";

// The effect's category without its localisation key: "Distort".
inline std::string OfxPluginGrouping() {
  const std::string category = kEffectCategory;
  return category.substr(category.find('=') + 1);
}
