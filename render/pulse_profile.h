// The ripple's radial profile, built from the pulse level's recent history.
#pragma once

#include <vector>

#include "host/effect_records.h"
#include "render/frame_geometry.h"

constexpr int kProfileMargin = 8;
constexpr int kMinProfileSamples = 2;
constexpr int kMaxProfileSamples = 4000;

enum class ProfileDepth { k8, k16, kFloat };

// Position j stands for the distance j * R / N from the centre and the time t - j * dT.
// With the bump map off it holds the level's change per step, twice smoothed, in
// full-resolution pixels; with it on, the level itself as an offset around mid-grey in
// the output channel's scale.
struct PulseProfile {
  std::vector<double> p;  // N + kProfileMargin entries
  int n = 0;              // steps mapped onto the radius
  double k = 0;           // profile positions per full-resolution unit: N / R
};

// Step count N for a radius of r full-resolution units and a span of the given seconds.
int ProfileStepCount(double r, const ScaleFactors& s, double span, A_u_long time_scale);

// Reads PARAM_PULSE_LEVEL at N + 8 past times and builds the profile. A non-zero `err`
// (the frame's running error) is returned unchanged and nothing is read; a host error
// from a checkout or check-in is returned and `out` is left empty.
PF_Err BuildPulseProfile(const PF_InData& in_data, double r, const ScaleFactors& s, double span,
                         double amp, bool bump, ProfileDepth depth, A_long t, A_u_long time_scale,
                         PF_Err err, PulseProfile& out);
