// A click track drawn in code: a short decaying tone on every beat, for demos that
// ripple a picture to sound.
#pragma once

#include <vector>

namespace undulor_render {

struct ClickTrack {
  double bpm = 120;      // beats a minute
  double seconds = 4;    // length
  int rate = 48000;      // samples a second
  double pitch = 1000;   // Hz of the click's tone
  double click = 0.06;   // seconds a click lasts
};

// Mono samples in full-scale units; the first beat at 0.
std::vector<float> MakeClickTrack(const ClickTrack& track);

}  // namespace undulor_render
