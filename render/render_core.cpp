#include "render/render_core.h"

#include "host/suites.h"
#include "render/render_frame.h"

PF_PixelFormat QueryPixelFormat(RenderContext& ctx) {
  if (ctx.pixel_format != PF_PixelFormat_INVALID || !ctx.output) return ctx.pixel_format;
  SPBasicSuite* basic = ctx.in_data->pica_basicP;
  const void* suite = nullptr;
  if (basic->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite) == 0 && suite) {
    // The answer is not looked at: a code left at "badf" is refused by RenderCore.
    static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(ctx.output, &ctx.pixel_format);
    basic->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
  } else {
    ctx.pixel_format = (ctx.output->world_flags & PF_WorldFlag_DEEP) ? PF_PixelFormat_ARGB64
                                                                     : PF_PixelFormat_ARGB32;
  }
  return ctx.pixel_format;
}

PF_Err RenderCore(RenderContext& ctx) {
  switch (QueryPixelFormat(ctx)) {
    case PF_PixelFormat_ARGB128:
      return RenderFrame<PF_PixelFloat>(ctx);
    case PF_PixelFormat_ARGB64:
      return RenderFrame<PF_Pixel16>(ctx);
    case PF_PixelFormat_ARGB32:
      return RenderFrame<PF_Pixel8>(ctx);
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
}
