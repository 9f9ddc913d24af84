#include "tools/undulor_render/footage/display_matrix.h"

#include <algorithm>
#include <cstdlib>

namespace undulor_render {

int OrientationOfDisplayMatrix(const int32_t matrix[9]) {
  // A point (p, q) of the stored picture is shown at (a p + c q, b p + d q).
  const int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  const int64_t largest = std::max({std::llabs(a), std::llabs(b), std::llabs(c), std::llabs(d)});
  if (largest == 0) return 0;
  // Each term as -1, 0 or 1; anything between is a turn by another angle, or a shear.
  int sign[4];
  const int64_t terms[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    const int64_t t = terms[i];
    if (std::llabs(t) * 1000 <= largest) {
      sign[i] = 0;
    } else if (std::llabs(t) * 1000 >= largest * 999) {
      sign[i] = t > 0 ? 1 : -1;
    } else {
      return 0;
    }
  }
  struct Case {
    int a, b, c, d, orientation;
  };
  static const Case kCases[] = {
      {1, 0, 0, 1, 1}, {-1, 0, 0, 1, 2}, {-1, 0, 0, -1, 3}, {1, 0, 0, -1, 4},
      {0, 1, 1, 0, 5}, {0, 1, -1, 0, 6}, {0, -1, -1, 0, 7}, {0, -1, 1, 0, 8},
  };
  for (const Case& k : kCases) {
    if (sign[0] == k.a && sign[1] == k.b && sign[2] == k.c && sign[3] == k.d) return k.orientation;
  }
  return 0;
}

}  // namespace undulor_render
