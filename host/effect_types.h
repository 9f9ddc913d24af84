/* Scalar types, geometry, pixels, worlds, codes and flags of the host's effect API, laid
 * out as the host's published interface lays them out on 64-bit Windows. Fixed-width
 * types only, so that Linux lays every record out the same way. */
#ifndef UNDULOR_HOST_EFFECT_TYPES_H
#define UNDULOR_HOST_EFFECT_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef double A_FpLong;
typedef float A_FpShort;
typedef float PF_FpShort;
typedef double PF_FpLong;

typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;

typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_long PF_Fixed; /* signed 16.16 */
typedef A_u_char PF_Boolean;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_InFlags;
typedef A_long PF_Quality;
typedef A_long PF_Field;
typedef A_long PF_ChannelMask;
typedef A_short PF_RenderOutputFlags;
typedef A_long PF_WorldFlags;
typedef A_long PF_PixelFormat;
typedef A_short PF_ValueDisplayFlags;
typedef A_long PF_ParamValue;
typedef A_long PF_ChangeFlags;
typedef A_long PF_SampleEdgeBehav;
typedef A_long PF_ModeFlags;
typedef A_long PF_KernelFlags;
typedef A_long PF_XferMode;
typedef A_long PF_NewWorldFlags;
typedef A_long PF_CallbackID;
typedef A_long PF_PlatDataID;

/* The API version the host speaks. */
typedef struct PF_SpecVersion {
  A_short major;
  A_short minor;
} PF_SpecVersion;

/* The host's opaque reference to one effect instance, handed back in every callback. */
typedef void *PF_ProgPtr;
/* A relocatable block: a pointer to the host's pointer to the memory. */
typedef void **PF_Handle;

typedef struct PF_LRect {
  A_long left, top, right, bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;
/* A rectangle the host lets a world's extent_hint be read as either of its two rectangle
 * types; both are four 32-bit edges here. */
typedef PF_LRect PF_UnionableRect;

typedef struct PF_Point {
  A_long h, v;
} PF_Point;

typedef struct PF_RationalScale {
  A_long num;
  A_u_long den;
} PF_RationalScale;

/* Straight (not premultiplied) colour, alpha first. */
typedef struct PF_Pixel8 {
  A_u_char alpha, red, green, blue;
} PF_Pixel8;
typedef PF_Pixel8 PF_Pixel;

/* 16-bit channels run from 0 to 32768. */
typedef struct PF_Pixel16 {
  A_u_short alpha, red, green, blue;
} PF_Pixel16;

/* 1.0 is full scale; values beyond are legal. */
typedef struct PF_PixelFloat {
  PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;

typedef void *PF_PixelPtr;

/* A world: the host's pixel buffer and its description. */
typedef struct PF_LayerDef {
  void *reserved0; /* host-private */
  void *reserved1; /* host-private */
  PF_WorldFlags world_flags;
  PF_PixelPtr data;
  A_long rowbytes; /* bytes from one row to the next; may exceed width * pixel size */
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint; /* the part of the world that holds or needs pixels */
  void *platform_ref;
  A_long reserved_long1;
  void *reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void *reserved_long2;
  A_long origin_x; /* layer position of the buffer's pixel (0, 0) */
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

/* Error codes. */
enum {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517
};

/* Commands. */
enum {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_EVENT = 15,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
  PF_Cmd_COMPLETELY_GENERAL = 17,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_AUDIO_RENDER = 19,
  PF_Cmd_AUDIO_SETUP = 20,
  PF_Cmd_AUDIO_SETDOWN = 21,
  PF_Cmd_ARBITRARY_CALLBACK = 22,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24
};

/* Global out flags. */
enum {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_WIDE_TIME_INPUT = 0x2,
  PF_OutFlag_NON_PARAM_VARY = 0x4,
  PF_OutFlag_USE_OUTPUT_EXTENT = 0x40,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
  PF_OutFlag_DEEP_COLOR_AWARE = 0x02000000
};

/* Global out flags 2. */
enum {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 0x08000000
};

enum { PF_Quality_LO = 0, PF_Quality_HI = 1 };

enum { PF_WorldFlag_DEEP = 0x1, PF_WorldFlag_WRITEABLE = 0x2 };

enum { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };

/* Pixel formats: four characters read as a little-endian 32-bit word, the first
 * character in the lowest byte. */
enum {
  PF_PixelFormat_ARGB32 = 0x62677261,  /* "argb", 8-bit */
  PF_PixelFormat_ARGB64 = 0x36316561,  /* "ae16", 16-bit */
  PF_PixelFormat_ARGB128 = 0x32336561, /* "ae32", 32-bit float */
  PF_PixelFormat_INVALID = 0x66646162  /* "badf", not known yet or invalid */
};

#ifdef __cplusplus
}
#endif

#endif
