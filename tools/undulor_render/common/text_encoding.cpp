#include "tools/undulor_render/common/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace undulor_render {

namespace {

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

constexpr const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  iconv_t raw = iconv_open("UTF-8", "GBK");
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::string(gbk);
  std::unique_ptr<void, IconvCloser> cd(raw);

  std::string in(gbk);
  std::string out;
  char* src = in.data();
  size_t src_left = in.size();
  char buffer[256];
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t rc = iconv(raw, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or truncated sequence: replace one byte and go on.
      out += kReplacement;
      ++src;
      --src_left;
    }
  }
  return out;
}

}  // namespace undulor_render
