#include "entry/clamp_rect.h"

#include <algorithm>

void ClampRectTo(const PF_LRect& bounds, PF_LRect& rect) {
  if (IsEmptyRect(bounds)) {
    rect = bounds;
    return;
  }
  rect.left = std::clamp(rect.left, bounds.left, bounds.right);
  rect.right = std::clamp(rect.right, bounds.left, bounds.right);
  rect.top = std::clamp(rect.top, bounds.top, bounds.bottom);
  rect.bottom = std::clamp(rect.bottom, bounds.top, bounds.bottom);
}
