/* The records handed to the entry point and the host callbacks they carry. */
#ifndef UNDULOR_HOST_EFFECT_RECORDS_H
#define UNDULOR_HOST_EFFECT_RECORDS_H

#include "effect_params.h"
#include "effect_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SPBasicSuite;

typedef PF_Err (*PF_IteratePixel8Func)(void *refconP, A_long xL, A_long yL, PF_Pixel8 *inP,
                                       PF_Pixel8 *outP);
typedef PF_Err (*PF_IteratePixel16Func)(void *refconP, A_long xL, A_long yL, PF_Pixel16 *inP,
                                        PF_Pixel16 *outP);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void *refconP, A_long xL, A_long yL,
                                           PF_PixelFloat *inP, PF_PixelFloat *outP);

typedef struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef *param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef *param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
} PF_InteractCallbacks;

typedef struct PF_ANSICallbacks {
  A_FpLong (*sqrt)(A_FpLong x);
  A_long (*sprintf)(A_char *buffer, const A_char *format, ...);
  A_char *(*strcpy)(A_char *dest, const A_char *src);
} PF_ANSICallbacks;

typedef struct PF_UtilCallbacks {
  /* A null rectangle is the whole world; unequal rectangles stretch. */
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld *src, PF_EffectWorld *dst,
                 const PF_Rect *src_r, const PF_Rect *dst_r);
  /* An 8-bit colour, converted to the world's depth; null is transparent black. */
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel8 *color, const PF_Rect *dst_rect,
                 PF_EffectWorld *world);
  PF_Err (*iterate)(struct PF_InData *in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                    PF_IteratePixel8Func pix_fn, PF_EffectWorld *dst);
  PF_Err (*iterate16)(struct PF_InData *in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                      PF_IteratePixel16Func pix_fn, PF_EffectWorld *dst);
  PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

typedef struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks *utils;
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  A_long num_params;
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale; /* time units per second */
  PF_Field field;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_InFlags in_flags;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  struct SPBasicSuite *pica_basicP;
} PF_InData;

enum { PF_MAX_EFFECT_MSG_LEN = 255 };

typedef struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  PF_OutFlags2 out_flags2;
} PF_OutData;

typedef PF_Err (*PF_EffectEntryFunc)(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                     PF_ParamDef *params[], PF_LayerDef *output, void *extra);

#ifdef __cplusplus
}
#endif

#endif
