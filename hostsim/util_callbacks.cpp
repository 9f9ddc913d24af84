// in_data->utils, filled whole as a host fills it: the services this host carries out,
// and a reporting stand-in in every other slot.
#include "hostsim/host_state.h"
#include "hostsim/unimplemented.h"

namespace hostsim {

#define UNIMPLEMENTED_UTIL(member) \
  utils.member = HOSTSIM_UNIMPLEMENTED(decltype(utils.member), "utils->" #member)
#define UNIMPLEMENTED_COLOR(member) \
  utils.colorCB.member = HOSTSIM_UNIMPLEMENTED(decltype(utils.colorCB.member), "utils->colorCB." #member)

void InstallUtilCallbacks(PF_UtilCallbacks& utils) {
  utils = PF_UtilCallbacks{};
  utils.copy = HostCopy;
  utils.fill = HostFill;
  utils.iterate = HostIterate8;
  utils.iterate16 = HostIterate16;
  InstallAnsiCallbacks(utils.ansi);
  // The same handles as the handle suite's.
  const PF_HandleSuite1& handles = *HandleSuite();
  utils.host_new_handle = handles.host_new_handle;
  utils.host_lock_handle = handles.host_lock_handle;
  utils.host_unlock_handle = handles.host_unlock_handle;
  utils.host_dispose_handle = handles.host_dispose_handle;
  utils.host_get_handle_size = handles.host_get_handle_size;
  utils.host_resize_handle = handles.host_resize_handle;

  UNIMPLEMENTED_UTIL(begin_sampling);
  UNIMPLEMENTED_UTIL(subpixel_sample);
  UNIMPLEMENTED_UTIL(area_sample);
  UNIMPLEMENTED_UTIL(end_sampling);
  UNIMPLEMENTED_UTIL(composite_rect);
  UNIMPLEMENTED_UTIL(blend);
  UNIMPLEMENTED_UTIL(convolve);
  UNIMPLEMENTED_UTIL(gaussian_kernel);
  UNIMPLEMENTED_UTIL(premultiply);
  UNIMPLEMENTED_UTIL(premultiply_color);
  UNIMPLEMENTED_UTIL(new_world);
  UNIMPLEMENTED_UTIL(dispose_world);
  UNIMPLEMENTED_UTIL(iterate_origin);
  UNIMPLEMENTED_UTIL(iterate_lut);
  UNIMPLEMENTED_UTIL(transfer_rect);
  UNIMPLEMENTED_UTIL(transform_world);
  UNIMPLEMENTED_UTIL(get_callback_addr);
  utils.app = UnimplementedApp;
  UNIMPLEMENTED_COLOR(RGBtoHLS);
  UNIMPLEMENTED_COLOR(HLStoRGB);
  UNIMPLEMENTED_COLOR(RGBtoYIQ);
  UNIMPLEMENTED_COLOR(YIQtoRGB);
  UNIMPLEMENTED_COLOR(Luminance);
  UNIMPLEMENTED_COLOR(Hue);
  UNIMPLEMENTED_COLOR(Lightness);
  UNIMPLEMENTED_COLOR(Saturation);
  UNIMPLEMENTED_UTIL(get_platform_data);
  UNIMPLEMENTED_UTIL(iterate_origin_non_clip_src);
  UNIMPLEMENTED_UTIL(iterate_generic);
  UNIMPLEMENTED_UTIL(subpixel_sample16);
  UNIMPLEMENTED_UTIL(area_sample16);
  UNIMPLEMENTED_UTIL(fill16);
  UNIMPLEMENTED_UTIL(premultiply_color16);
  UNIMPLEMENTED_UTIL(iterate_origin16);
  UNIMPLEMENTED_UTIL(iterate_origin_non_clip_src16);
  UNIMPLEMENTED_UTIL(get_pixel_data8);
  UNIMPLEMENTED_UTIL(get_pixel_data16);
}

}  // namespace hostsim
