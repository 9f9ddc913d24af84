/* The host's basic suite and the named suites this effect acquires from it, whole and
 * in the host's order. */
#ifndef UNDULOR_HOST_SUITES_H
#define UNDULOR_HOST_SUITES_H

#include "effect_records.h"
#include "effect_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;
typedef int32_t SPBoolean;

typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char *name, int32_t version, const void **suite);
  SPErr (*ReleaseSuite)(const char *name, int32_t version);
  SPBoolean (*IsEqual)(const char *token1, const char *token2);
  SPErr (*AllocateBlock)(size_t size, void **block);
  SPErr (*FreeBlock)(void *block);
  SPErr (*ReallocateBlock)(void *block, size_t new_size, void **new_block);
  SPErr (*Undefined)(void);
} SPBasicSuite;

/* How a sampled pixel would be composited; not used by the sampling calls here. */
typedef struct PF_CompositeMode {
  A_long opaque[3];
} PF_CompositeMode;

/* What a sampling call reads besides the position: the world to sample and, for area
 * sampling, the box's half-extents and area in 16.16. */
typedef struct PF_SampPB {
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
  PF_EffectWorld *src;
  PF_SampleEdgeBehav samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  PF_CompositeMode comp_mode;
  PF_PixelPtr mask0;
  A_u_char *fcm_table;
  A_u_char *fcd_table;
  A_long reserved[8];
} PF_SampPB;

/* "PF Handle Suite": relocatable blocks with 64-bit sizes. */
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
typedef struct PF_HandleSuite1 {
  PF_Handle (*host_new_handle)(A_u_longlong size);
  void *(*host_lock_handle)(PF_Handle pf_handle);
  void (*host_unlock_handle)(PF_Handle pf_handle);
  void (*host_dispose_handle)(PF_Handle pf_handle);
  A_u_longlong (*host_get_handle_size)(PF_Handle pf_handle);
  PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle *handle);
} PF_HandleSuite1;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
typedef struct PF_WorldSuite2 {
  PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long width, A_long height,
                        PF_Boolean clear_pix, PF_PixelFormat pixel_format, PF_EffectWorld *world);
  PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld *world);
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld *world, PF_PixelFormat *pixel_format);
} PF_WorldSuite2;

#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling8SuiteVersion1 1
typedef struct PF_Sampling8Suite1 {
  PF_Err (*nn_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                      PF_Pixel8 *dst_pixel);
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                            PF_Pixel8 *dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                        PF_Pixel8 *dst_pixel);
} PF_Sampling8Suite1;

#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSampling16SuiteVersion1 1
typedef struct PF_Sampling16Suite1 {
  PF_Err (*nn_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                        PF_Pixel16 *dst_pixel);
  PF_Err (*subpixel_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB *params, PF_Pixel16 *dst_pixel);
  PF_Err (*area_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB *params,
                          PF_Pixel16 *dst_pixel);
} PF_Sampling16Suite1;

#define kPFSamplingFloatSuite "PF SamplingFloat Suite"
#define kPFSamplingFloatSuiteVersion1 1
typedef struct PF_SamplingFloatSuite1 {
  PF_Err (*nn_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                            const PF_SampPB *params, PF_PixelFloat *dst_pixel);
  PF_Err (*subpixel_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                  const PF_SampPB *params, PF_PixelFloat *dst_pixel);
  PF_Err (*area_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB *params, PF_PixelFloat *dst_pixel);
} PF_SamplingFloatSuite1;

#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
typedef struct PF_iterateFloatSuite1 {
  PF_Err (*iterate)(PF_InData *in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld *dst);
  PF_Err (*iterate_origin)(PF_InData *in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld *src, const PF_Rect *area, const PF_Point *origin,
                           void *refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld *dst);
  PF_Err (*iterate_origin_non_clip_src)(PF_InData *in_data, A_long progress_base,
                                        A_long progress_final, PF_EffectWorld *src,
                                        const PF_Rect *area, const PF_Point *origin,
                                        void *refcon, PF_IteratePixelFloatFunc pix_fn,
                                        PF_EffectWorld *dst);
} PF_iterateFloatSuite1;

#ifdef __cplusplus
}
#endif

#endif
