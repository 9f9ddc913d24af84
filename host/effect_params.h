/* Parameter definitions as declared to the host and handed back by checkout_param. */
#ifndef UNDULOR_HOST_EFFECT_PARAMS_H
#define UNDULOR_HOST_EFFECT_PARAMS_H

#include "effect_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6
};

enum { PF_MAX_EFFECT_PARAM_NAME_LEN = 31 };
enum { PF_MAX_PARAM_VALUE_LEN = 31 };

typedef A_char PF_ValueStr[PF_MAX_PARAM_VALUE_LEN + 1];

typedef struct PF_FixedSliderDef {
  PF_Fixed value;
  PF_ValueStr value_str;
  PF_ValueStr value_desc;
  PF_Fixed valid_min, valid_max;
  PF_Fixed slider_min, slider_max;
  PF_Fixed dephault;
  A_short precision; /* decimals shown */
  PF_ValueDisplayFlags display_flags;
} PF_FixedSliderDef;

/* A point's value is in layer pixels at the current downsampling; its defaults are
 * percent of the layer. */
typedef struct PF_PointDef {
  PF_Fixed x_value;
  PF_Fixed y_value;
  A_char reserved[3];
  PF_Boolean restrict_bounds;
  PF_Fixed x_dephault;
  PF_Fixed y_dephault;
} PF_PointDef;

typedef struct PF_CheckBoxDef {
  PF_ParamValue value;
  PF_Boolean dephault;
  A_char reserved;
  A_short reserved1;
  union {
    const A_char *nameptr; /* the text beside the box, handed over by pointer */
  } u;
} PF_CheckBoxDef;

/* The other control types, which this effect does not declare and the stand-in host
 * does not offer: opaque, of the host's size and alignment, so that the union below has
 * the host's layout. */
typedef struct PF_SliderDef {
  A_long opaque[22];
} PF_SliderDef;
typedef struct PF_AngleDef {
  A_long opaque[4];
} PF_AngleDef;
typedef struct PF_ColorDef {
  A_long opaque[2];
} PF_ColorDef;
typedef struct PF_PopupDef {
  A_u_longlong opaque[2];
} PF_PopupDef;
typedef struct PF_FloatSliderDef {
  A_u_longlong opaque[11];
} PF_FloatSliderDef;
typedef struct PF_ArbitraryDef {
  A_u_longlong opaque[4];
} PF_ArbitraryDef;
typedef struct PF_PathDef {
  A_long opaque[3];
} PF_PathDef;
typedef struct PF_ButtonDef {
  A_u_longlong opaque[2];
} PF_ButtonDef;
typedef struct PF_Point3DDef {
  A_u_longlong opaque[8];
} PF_Point3DDef;

typedef union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_FixedSliderDef fd;
  PF_AngleDef ad;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_PointDef td;
  PF_PopupDef pd;
  PF_FloatSliderDef fs_d;
  PF_ArbitraryDef arb_d;
  PF_PathDef path_d;
  PF_ButtonDef button_d;
  PF_Point3DDef point3d_d;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
  union {
    A_long id;
    PF_ChangeFlags change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
} PF_ParamDef;

typedef PF_ParamDef *PF_ParamDefPtr;
typedef PF_ParamDef **PF_ParamList;

#ifdef __cplusplus
}
#endif

#endif
