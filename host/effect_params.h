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
  A_long value;
  PF_Boolean dephault;
  A_char reserved;
  A_short reserved1;
  union {
    const A_char *nameptr; /* the text beside the box, handed over by pointer */
  } u;
} PF_CheckBoxDef;

typedef union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_FixedSliderDef fd;
  PF_PointDef td;
  PF_CheckBoxDef bd;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
  union {
    A_long id;
    A_long change_flags;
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
