/* The records handed to the entry point and the host callbacks they carry, whole and in
 * the host's order. Callbacks this effect does not call keep the host's names and
 * argument classes; their pointer arguments are left untyped where the record they
 * point to is one the effect never sees. */
#ifndef UNDULOR_HOST_EFFECT_RECORDS_H
#define UNDULOR_HOST_EFFECT_RECORDS_H

#include "effect_params.h"
#include "effect_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Binary contract between the host and the effect: each command reaches the entry point with a
   PF_InData to read and a PF_OutData to fill. Calls back into the host go through the table
   embedded in in_data->inter or the larger one behind in_data->utils, and most take
   in_data->effect_ref or in_data itself to say which instance is asking. Members are found by
   position alone, so adding, dropping, reordering or resizing one moves what follows it; the
   compile-time layout checks hold these records to the host's offsets. */
struct SPBasicSuite;
struct PF_InData;
struct PF_SampPB;

/* Called once per pixel by the iterate callbacks: refconP is the refcon given to the iterator,
   passed through untouched, and the result is written to outP. */
typedef PF_Err (*PF_IteratePixel8Func)(void *refconP, A_long xL, A_long yL, PF_Pixel8 *inP,
                                       PF_Pixel8 *outP);
typedef PF_Err (*PF_IteratePixel16Func)(void *refconP, A_long xL, A_long yL, PF_Pixel16 *inP,
                                        PF_Pixel16 *outP);
/* No iterator in PF_UtilCallbacks takes this type; those in the table stop at 16 bits a channel. */
typedef PF_Err (*PF_IteratePixelFloatFunc)(void *refconP, A_long xL, A_long yL,
                                           PF_PixelFloat *inP, PF_PixelFloat *outP);

/* The sound a command carries; this effect has no audio. */
typedef struct PF_SoundWorld {
  /* Four 64-bit words rather than bytes, because the alignment of 8 matters as much as the size of
     32: in PF_InData it puts src_snd at 352, after four bytes of padding behind total_sampL. */
  A_u_longlong opaque[4];
} PF_SoundWorld;

typedef struct PF_InteractCallbacks {
  /* Fills the caller's own PF_ParamDef with the parameter's value at what_time, counted in units
     of 1/time_scale second. Each successful checkout must be matched by a checkin_param on the
     same record, on error paths too. */
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef *param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef *param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  /* PF_Interrupt_CANCEL once the user has asked the host to stop. */
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  /* The ratio current/total is what counts, so the units are the caller's choice: 50 of 200
     reports a quarter done. Like abort, it can return a non-zero code when the user cancels, which
     the caller should pass on. */
  PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, void *cust_info);
  PF_Err (*checkout_layer_audio)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long start_time,
                                 A_long duration, A_u_long time_scale, A_u_long rate,
                                 A_long bytes_per_sample, A_long num_channels, A_long fmt,
                                 void *audio);
  PF_Err (*checkin_layer_audio)(PF_ProgPtr effect_ref, void *audio);
  PF_Err (*get_audio_data)(PF_ProgPtr effect_ref, void *audio, void *data, void *num_samples,
                           void *rate, void *bytes_per_sample, void *num_channels, void *fmt);
  /* Never called, but they hold space: nine callbacks and these thirteen pointers make 22 * 8 =
     176 bytes, which is where PF_InData expects utils. */
  void *reserved_str[3];
  void *reserved[10];
} PF_InteractCallbacks;

typedef struct PF_ANSICallbacks {
  A_FpLong (*atan)(A_FpLong);
  A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
  A_FpLong (*ceil)(A_FpLong);
  A_FpLong (*cos)(A_FpLong);
  A_FpLong (*exp)(A_FpLong);
  A_FpLong (*fabs)(A_FpLong);
  A_FpLong (*floor)(A_FpLong);
  A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
  A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
  A_FpLong (*log)(A_FpLong);
  A_FpLong (*log10)(A_FpLong);
  A_FpLong (*pow)(A_FpLong x, A_FpLong y);
  A_FpLong (*sin)(A_FpLong);
  A_FpLong (*sqrt)(A_FpLong);
  A_FpLong (*tan)(A_FpLong);
  /* The buffer's length is not passed, so the caller must make it large enough for the formatted
     text and its terminator. The variadic arguments are not converted to match the format either. */
  A_long (*sprintf)(A_char *buffer, const A_char *format, ...);
  A_char *(*strcpy)(A_char *dest, const A_char *src);
  A_FpLong (*asin)(A_FpLong);
  A_FpLong (*acos)(A_FpLong);
  /* Four bytes, then four of padding: 19 pointers take 152 bytes, this ends at 156, and the record
     rounds up to 160. PF_UtilCallbacks embeds the record whole, so colorCB starts at 208 + 160 =
     368. */
  A_long ansi_procs[1];
} PF_ANSICallbacks;

/* Colour-space conversions of single pixels; this effect does not use them. */
typedef struct PF_ColorCallbacks {
  PF_Err (*RGBtoHLS)(PF_ProgPtr effect_ref, PF_Pixel *rgb, void *hls);
  PF_Err (*HLStoRGB)(PF_ProgPtr effect_ref, void *hls, PF_Pixel *rgb);
  PF_Err (*RGBtoYIQ)(PF_ProgPtr effect_ref, PF_Pixel *rgb, void *yiq);
  PF_Err (*YIQtoRGB)(PF_ProgPtr effect_ref, void *yiq, PF_Pixel *rgb);
  PF_Err (*Luminance)(PF_ProgPtr effect_ref, PF_Pixel *rgb, A_long *lum100);
  PF_Err (*Hue)(PF_ProgPtr effect_ref, PF_Pixel *rgb, A_long *hue);
  PF_Err (*Lightness)(PF_ProgPtr effect_ref, PF_Pixel *rgb, A_long *lightness);
  PF_Err (*Saturation)(PF_ProgPtr effect_ref, PF_Pixel *rgb, A_long *saturation);
} PF_ColorCallbacks;

/* Coordinates are signed 16.16, so x = 98304 means 1.5 pixels. Whole pixel numbers must be shifted
   up by 16 bits first, which limits positions to below 32768. */
typedef PF_Err (*PF_LegacySampleFunc8)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                       const struct PF_SampPB *params, PF_Pixel8 *dst_pixel);
typedef PF_Err (*PF_LegacySampleFunc16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                        const struct PF_SampPB *params, PF_Pixel16 *dst_pixel);

typedef struct PF_UtilCallbacks {
  PF_Err (*begin_sampling)(PF_ProgPtr effect_ref, PF_Quality qual, PF_ModeFlags mf,
                           struct PF_SampPB *params);
  PF_LegacySampleFunc8 subpixel_sample;
  PF_LegacySampleFunc8 area_sample;
  /* Keeps its slot only: a data pointer is as wide as a function pointer on the 64-bit targets, so
     area_sample and end_sampling stay in place around it. */
  void *get_batch_func_is_deprecated;
  PF_Err (*end_sampling)(PF_ProgPtr effect_ref, PF_Quality qual, PF_ModeFlags mf,
                         struct PF_SampPB *params);
  PF_Err (*composite_rect)(PF_ProgPtr effect_ref, PF_Rect *src_rect, A_long src_opacity,
                           PF_EffectWorld *source_wld, A_long dest_x, A_long dest_y,
                           PF_Field field_rdr, PF_XferMode xfer_mode, PF_EffectWorld *dest_wld);
  PF_Err (*blend)(PF_ProgPtr effect_ref, const PF_EffectWorld *src1, const PF_EffectWorld *src2,
                  PF_Fixed ratio, PF_EffectWorld *dst);
  PF_Err (*convolve)(PF_ProgPtr effect_ref, PF_EffectWorld *src, const PF_Rect *area,
                     PF_KernelFlags flags, A_long kernel_size, void *a_kernel, void *r_kernel,
                     void *g_kernel, void *b_kernel, PF_EffectWorld *dst);
  /* A null rectangle is the whole world; unequal rectangles stretch. */
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld *src, PF_EffectWorld *dst,
                 const PF_Rect *src_r, const PF_Rect *dst_r);
  /* An 8-bit colour, converted to the world's depth; null is transparent black. */
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel8 *color, const PF_Rect *dst_rect,
                 PF_EffectWorld *world);
  PF_Err (*gaussian_kernel)(PF_ProgPtr effect_ref, A_FpLong k_radius, PF_KernelFlags flags,
                            A_FpLong multiplier, A_long *diameter, void *kernel);
  /* Takes in_data where most neighbours take effect_ref. The pixel function works on 8-bit pixels,
     so a 16-bit world needs iterate16 instead; the wrong one would step through the rows at the
     wrong pixel size. */
  PF_Err (*iterate)(struct PF_InData *in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                    PF_IteratePixel8Func pix_fn, PF_EffectWorld *dst);
  PF_Err (*premultiply)(PF_ProgPtr effect_ref, A_long forward, PF_EffectWorld *dst);
  PF_Err (*premultiply_color)(PF_ProgPtr effect_ref, PF_EffectWorld *src, const PF_Pixel *color,
                              A_long forward, PF_EffectWorld *dst);
  /* The caller supplies the PF_EffectWorld record and the host allocates the pixels behind it.
     Every world made here must go back through dispose_world, including when a later step fails. */
  PF_Err (*new_world)(PF_ProgPtr effect_ref, A_long width, A_long height, PF_NewWorldFlags flags,
                      PF_EffectWorld *world);
  PF_Err (*dispose_world)(PF_ProgPtr effect_ref, PF_EffectWorld *world);
  PF_Err (*iterate_origin)(struct PF_InData *in_data, A_long progress_base,
                           A_long progress_final, PF_EffectWorld *src, const PF_Rect *area,
                           const PF_Point *origin, void *refcon, PF_IteratePixel8Func pix_fn,
                           PF_EffectWorld *dst);
  PF_Err (*iterate_lut)(struct PF_InData *in_data, A_long progress_base, A_long progress_final,
                        PF_EffectWorld *src, const PF_Rect *area, A_u_char *a_lut0,
                        A_u_char *r_lut0, A_u_char *g_lut0, A_u_char *b_lut0,
                        PF_EffectWorld *dst);
  PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags,
                          PF_Field field, const PF_Rect *src_rec, const PF_EffectWorld *src_world,
                          const void *comp_mode, const void *mask_world0, A_long dest_x,
                          A_long dest_y, PF_EffectWorld *dst_world);
  PF_Err (*transform_world)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags,
                            PF_Field field, const PF_EffectWorld *src_world,
                            const void *comp_mode, const void *mask_world0,
                            const void *matrices, A_long num_matrices, PF_Boolean src2dst_matrix,
                            const PF_Rect *dest_rect, PF_EffectWorld *dst_world);
  /* Returns the handle itself, not a PF_Err, so a failed allocation shows only as a null handle.
     The size is in bytes. Memory is reached through host_lock_handle and released with
     host_dispose_handle, not free. */
  PF_Handle (*host_new_handle)(A_u_longlong size);
  void *(*host_lock_handle)(PF_Handle pf_handle);
  void (*host_unlock_handle)(PF_Handle pf_handle);
  void (*host_dispose_handle)(PF_Handle pf_handle);
  PF_Err (*get_callback_addr)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags mode_flags,
                              PF_CallbackID which_callback, void *fn_ptr);
  PF_Err (*app)(PF_ProgPtr effect_ref, A_long selector, ...);
  /* Embedded by value, as is colorCB, so a change of size in either record shifts every callback
     from get_platform_data onwards. */
  PF_ANSICallbacks ansi;
  PF_ColorCallbacks colorCB;
  PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void *data);
  A_u_longlong (*host_get_handle_size)(PF_Handle pf_handle);
  PF_Err (*iterate_origin_non_clip_src)(struct PF_InData *in_data, A_long progress_base,
                                        A_long progress_final, PF_EffectWorld *src,
                                        const PF_Rect *area, const PF_Point *origin,
                                        void *refcon, PF_IteratePixel8Func pix_fn,
                                        PF_EffectWorld *dst);
  /* Runs fn_func for a number of iterations with no world involved. Calls may run on several
     threads at once and share one refcon, so anything written through it must be kept apart, for
     instance by i or thread_index. */
  PF_Err (*iterate_generic)(A_long iterations, void *refcon,
                            PF_Err (*fn_func)(void *refcon, A_long thread_index, A_long i,
                                              A_long iterations));
  /* Takes the address of the handle because resizing may replace it; pointers obtained from an
     earlier lock must not be used afterwards. */
  PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle *handle);
  PF_LegacySampleFunc16 subpixel_sample16;
  PF_LegacySampleFunc16 area_sample16;
  /* The 16-bit counterpart of fill: full scale in color is 32768, not 255 or 65535. */
  PF_Err (*fill16)(PF_ProgPtr effect_ref, const PF_Pixel16 *color, const PF_Rect *dst_rect,
                   PF_EffectWorld *world);
  PF_Err (*premultiply_color16)(PF_ProgPtr effect_ref, PF_EffectWorld *src,
                                const PF_Pixel16 *color, A_long forward, PF_EffectWorld *dst);
  PF_Err (*iterate16)(struct PF_InData *in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                      PF_IteratePixel16Func pix_fn, PF_EffectWorld *dst);
  PF_Err (*iterate_origin16)(struct PF_InData *in_data, A_long progress_base,
                             A_long progress_final, PF_EffectWorld *src, const PF_Rect *area,
                             const PF_Point *origin, void *refcon, PF_IteratePixel16Func pix_fn,
                             PF_EffectWorld *dst);
  PF_Err (*iterate_origin_non_clip_src16)(struct PF_InData *in_data, A_long progress_base,
                                          A_long progress_final, PF_EffectWorld *src,
                                          const PF_Rect *area, const PF_Point *origin,
                                          void *refcon, PF_IteratePixel16Func pix_fn,
                                          PF_EffectWorld *dst);
  PF_Err (*get_pixel_data8)(PF_EffectWorld *world, PF_PixelPtr pixels, PF_Pixel8 **pixPP);
  PF_Err (*get_pixel_data16)(PF_EffectWorld *world, PF_PixelPtr pixels, PF_Pixel16 **pixPP);
  A_long reserved[1];
} PF_UtilCallbacks;

typedef struct PF_InData {
  /* Held by value while utils is a pointer, hence in_data->inter.abort but in_data->utils->copy. */
  PF_InteractCallbacks inter;
  PF_UtilCallbacks *utils;
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  PF_SpecVersion version;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  /* Divide by time_scale for seconds: current_time 36 at time_scale 24 is 1.5 s. time_scale is
     unsigned and the times are signed, so widen or convert before dividing, or a negative time
     wraps to a huge value. */
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale; /* time units per second */
  PF_Field field;
  PF_Fixed shutter_angle;
  A_long width;  /* the layer at full resolution */
  A_long height;
  PF_Rect extent_hint; /* in layer coordinates */
  A_long output_origin_x;
  A_long output_origin_y;
  /* A fraction of full resolution: at 1/2, layer position 100 falls on buffer position 50. Lengths
     given in full-resolution pixels must be scaled by num/den, separately for x and y, since the
     two may differ. */
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_InFlags in_flags;
  /* These three handles carry the effect's state between commands: what it stores in the
     PF_OutData members of the same names comes back here on later calls. */
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  A_long start_sampL;
  A_long dur_sampL;
  A_long total_sampL;
  PF_SoundWorld src_snd;
  struct SPBasicSuite *pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;
} PF_InData;

/* Neither length counts the terminator, so the arrays below add one: 256 bytes for return_msg and
   32 for name. */
enum { PF_MAX_EFFECT_MSG_LEN = 255 };
enum { PF_MAX_EFFECT_NAME_LEN = 31 };

typedef struct PF_OutData {
  A_u_long my_version;
  /* Ends at byte 36, so four bytes of padding follow to bring global_data to 40. */
  A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  /* Not interchangeable with out_flags2, as the same bit means different things in each: 16-bit
     colour support is declared here with PF_OutFlag_DEEP_COLOR_AWARE, float support there with
     PF_OutFlag2_FLOAT_COLOR_AWARE. */
  PF_OutFlags out_flags;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  A_long start_sampL;
  A_long dur_sampL;
  PF_SoundWorld dest_snd;
  PF_OutFlags2 out_flags2;
} PF_OutData;

/* cmd decides which arguments carry meaning and what extra points to, so extra must be cast only
   after cmd has been examined. The result is a PF_Err, with PF_Err_NONE for success. */
typedef PF_Err (*PF_EffectEntryFunc)(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                     PF_ParamDef *params[], PF_LayerDef *output, void *extra);

#ifdef __cplusplus
}
#endif

#endif
