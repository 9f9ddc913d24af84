// The effect's texts are stored in the GBK code page; the terminal speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace undulor_render {

// Bytes that are not GBK become U+FFFD, so a broken label still prints.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace undulor_render
