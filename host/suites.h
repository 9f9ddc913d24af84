/* The host's basic suite and the named suites this effect acquires from it. */
#ifndef UNDULOR_HOST_SUITES_H
#define UNDULOR_HOST_SUITES_H

#include "effect_records.h"
#include "effect_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;

typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char *name, int32_t version, const void **suite);
  SPErr (*ReleaseSuite)(const char *name, int32_t version);
  int32_t (*IsEqual)(const char *token1, const char *token2);
  SPErr (*AllocateBlock)(size_t size, void **block);
  SPErr (*FreeBlock)(void *block);
  SPErr (*ReallocateBlock)(void *block, size_t new_size, void **new_block);
} SPBasicSuite;

/* What a sampling call reads besides the position: the world to sample and, for area
 * sampling, the box's half-extents and area in 16.16. */
typedef struct PF_SampPB {
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
  PF_EffectWorld *src;
  A_long samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  A_long comp_mode;
  PF_PixelPtr mask0;
  A_long reserved[8];
} PF_SampPB;

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
typedef struct PF_HandleSuite2 {
  PF_Handle (*host_new_handle)(A_u_long size);
  void *(*host_lock_handle)(PF_Handle pf_handle);
  void (*host_unlock_handle)(PF_Handle pf_handle);
  void (*host_dispose_handle)(PF_Handle pf_handle);
  A_u_long (*host_get_handle_size)(PF_Handle pf_handle);
} PF_HandleSuite2;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
typedef struct PF_WorldSuite2 {
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld *world, PF_PixelFormat *pixel_format);
} PF_WorldSuite2;

#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling8SuiteVersion1 1
typedef struct PF_Sampling8Suite1 {
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                            PF_Pixel8 *dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                        PF_Pixel8 *dst_pixel);
} PF_Sampling8Suite1;

#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSampling16SuiteVersion1 1
typedef struct PF_Sampling16Suite1 {
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB *params, PF_Pixel16 *dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                          PF_Pixel16 *dst_pixel);
} PF_Sampling16Suite1;

#define kPFSamplingFloatSuite "PF SamplingFloat Suite"
#define kPFSamplingFloatSuiteVersion1 1
typedef struct PF_SamplingFloatSuite1 {
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                  const PF_SampPB *params, PF_PixelFloat *dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB *params, PF_PixelFloat *dst_pixel);
} PF_SamplingFloatSuite1;

#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
typedef struct PF_iterateFloatSuite1 {
  PF_Err (*iterate)(PF_InData *in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld *dst);
} PF_iterateFloatSuite1;

#ifdef __cplusplus
}
#endif

#endif
