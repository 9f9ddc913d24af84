// Indices of the effect's parameters in the host's array; each is also the identifier
// given to the host.
#pragma once

enum ParamId {
  PARAM_INPUT = 0,
  PARAM_CENTER,
  PARAM_PULSE_LEVEL,
  PARAM_TIME_SPAN,
  PARAM_AMPLITUDE,
  PARAM_BUMP_MAP,
  PARAM_COUNT
};
