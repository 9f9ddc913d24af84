/* The stand-in host's own suite, which no other host offers: its iteration and samplers
 * a row or a run of pixels per call instead of one pixel. An effect that finds it hands
 * the host whole rows and runs of source points; one that does not (the real host has
 * no such suite) calls the host's iteration and samplers a pixel at a time. Each run call
 * gives every pixel what the host's per-pixel call would give it. */
#ifndef UNDULOR_HOST_RUN_SUITE_H
#define UNDULOR_HOST_RUN_SUITE_H

#include "effect_records.h"
#include "effect_types.h"
#include "suites.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes pixels x0 .. x0 + count - 1 of row y of the destination; out points at pixel
 * x0. A code other than PF_Err_NONE stops the iteration, as a pixel function's does. */
typedef PF_Err (*HostsimRow8Func)(void *refcon, A_long x0, A_long y, A_long count, PF_Pixel8 *out);
typedef PF_Err (*HostsimRow16Func)(void *refcon, A_long x0, A_long y, A_long count,
                                   PF_Pixel16 *out);
typedef PF_Err (*HostsimRowFloatFunc)(void *refcon, A_long x0, A_long y, A_long count,
                                      PF_PixelFloat *out);

#define kHostsimRunSuite "Stand-in Host Run Suite"
#define kHostsimRunSuiteVersion1 1
typedef struct HostsimRunSuite1 {
  /* The row function over each row of `area` (clipped to dst), in bands of rows on the
   * host's threads, as the host's iterate runs a pixel function. */
  PF_Err (*iterate_rows8)(PF_InData *in_data, const PF_Rect *area, void *refcon,
                          HostsimRow8Func row_fn, PF_EffectWorld *dst);
  PF_Err (*iterate_rows16)(PF_InData *in_data, const PF_Rect *area, void *refcon,
                           HostsimRow16Func row_fn, PF_EffectWorld *dst);
  PF_Err (*iterate_rows_float)(PF_InData *in_data, const PF_Rect *area, void *refcon,
                               HostsimRowFloatFunc row_fn, PF_EffectWorld *dst);
  /* out[i] = subpixel_sample at (x[i], y[i]) of params->src, for i < count. */
  PF_Err (*subpixel_sample_run8)(PF_ProgPtr effect_ref, A_long count, const PF_Fixed *x,
                                 const PF_Fixed *y, const PF_SampPB *params, PF_Pixel8 *out);
  PF_Err (*subpixel_sample_run16)(PF_ProgPtr effect_ref, A_long count, const PF_Fixed *x,
                                  const PF_Fixed *y, const PF_SampPB *params, PF_Pixel16 *out);
  PF_Err (*subpixel_sample_run_float)(PF_ProgPtr effect_ref, A_long count, const PF_Fixed *x,
                                      const PF_Fixed *y, const PF_SampPB *params,
                                      PF_PixelFloat *out);
  /* out[i] = area_sample at (x[i], y[i]) of params->src with the box x_radius[i],
   * y_radius[i], area[i] (the block's own box is not looked at), for i < count. */
  PF_Err (*area_sample_run8)(PF_ProgPtr effect_ref, A_long count, const PF_Fixed *x,
                             const PF_Fixed *y, const PF_Fixed *x_radius, const PF_Fixed *y_radius,
                             const PF_Fixed *area, const PF_SampPB *params, PF_Pixel8 *out);
  PF_Err (*area_sample_run16)(PF_ProgPtr effect_ref, A_long count, const PF_Fixed *x,
                              const PF_Fixed *y, const PF_Fixed *x_radius, const PF_Fixed *y_radius,
                              const PF_Fixed *area, const PF_SampPB *params, PF_Pixel16 *out);
  PF_Err (*area_sample_run_float)(PF_ProgPtr effect_ref, A_long count, const PF_Fixed *x,
                                  const PF_Fixed *y, const PF_Fixed *x_radius,
                                  const PF_Fixed *y_radius, const PF_Fixed *area,
                                  const PF_SampPB *params, PF_PixelFloat *out);
} HostsimRunSuite1;

#ifdef __cplusplus
}
#endif

#endif
