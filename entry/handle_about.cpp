#include "effect/effect_info.h"
#include "entry/handlers.h"

namespace {

// A credit, one blank, then the effect's description in the GBK code page: "custom
// ripple-shaped distortion; the pulse level defines the waveform's profile; it must be
// animated".
constexpr const char kDescription[] =
    "Concentric ripples by the Undulor developers. "
    "\xD7\xD4\xB6\xA8\xD2\xE5\xB2\xA8\xCE\xC6\xD0\xCE\xD7\xB4\xCA\xA7\xD5\xE6,"
    "\xC2\xF6\xB3\xE5\xB5\xE7\xC6\xBD\xB6\xA8\xD2\xE5\xB2\xA8\xD0\xCE\xC2\xD6\xC0\xAA,"
    "\xB1\xD8\xD0\xEB\xC9\xE8\xD6\xC3\xB6\xAF\xBB\xAD.";

// Room for the whole text, the host's old message included.
constexpr int kAboutBufferSize = 1280;

}  // namespace

PF_Err HandleAbout(PF_InData* in_data, PF_OutData* out_data) {
  char buffer[kAboutBufferSize];
  in_data->utils->ansi.sprintf(buffer, "%s\r%s, v%d.%d  (%s)\r%s%s", kProductFamily, kEffectName,
                               kMajorVersion, kMinorVersion, kPlatformText, kDescription,
                               out_data->return_msg);
  buffer[PF_MAX_EFFECT_MSG_LEN] = '\0';  // the host's buffer holds 255 characters and a NUL
  in_data->utils->ansi.sprintf(out_data->return_msg, "%s", buffer);
  return PF_Err_NONE;
}
