#include <cstring>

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

// The length of `text` cut to at most `limit` bytes without splitting a two-byte GBK
// character: a lead byte (0x81 to 0xFE) and the byte after it stay together.
size_t WholeGbkPrefix(const char* text, size_t limit) {
  size_t i = 0;
  while (text[i] != '\0') {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t width = lead >= 0x81 && lead <= 0xFE && text[i + 1] != '\0' ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return i;
}

}  // namespace

PF_Err HandleAbout(PF_InData* in_data, PF_OutData* out_data) {
  // The host's old message, read no further than its buffer, terminated or not.
  char old_message[PF_MAX_EFFECT_MSG_LEN + 1];
  std::memcpy(old_message, out_data->return_msg, PF_MAX_EFFECT_MSG_LEN);
  old_message[PF_MAX_EFFECT_MSG_LEN] = '\0';

  char buffer[kAboutBufferSize];
  in_data->utils->ansi.sprintf(buffer, "%s\r%s, v%d.%d  (%s)\r%s%s", kProductFamily, kEffectName,
                               kMajorVersion, kMinorVersion, kPlatformText, kDescription,
                               old_message);
  // The host's buffer holds 255 bytes and a NUL.
  buffer[WholeGbkPrefix(buffer, PF_MAX_EFFECT_MSG_LEN)] = '\0';
  in_data->utils->ansi.sprintf(out_data->return_msg, "%s", buffer);
  return PF_Err_NONE;
}
