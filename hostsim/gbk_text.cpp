#include "hostsim/gbk_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#include <memory>
#endif

namespace hostsim {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

#if defined(_WIN32)

std::string GbkToUtf8(std::string_view gbk) {
  if (gbk.empty()) return {};
  // Code page 936 is GBK; an invalid byte becomes U+FFFD as the flag asks.
  const int size = static_cast<int>(gbk.size());
  const int wide_len = MultiByteToWideChar(936, 0, gbk.data(), size, nullptr, 0);
  if (wide_len <= 0) return kReplacement;
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), size, wide.data(), wide_len);
  const int len =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, out.data(), len, nullptr, nullptr);
  return out;
}

#else

std::string GbkToUtf8(std::string_view gbk) {
  iconv_t raw = iconv_open("UTF-8", "GBK");
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::string(gbk);
  const auto close = [](void* cd) { iconv_close(static_cast<iconv_t>(cd)); };
  std::unique_ptr<void, decltype(close)> cd(raw, close);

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

#endif

}  // namespace hostsim
