// Footage made by the ffmpeg command line, as users' files are made, and pictures that
// say which they are: each carries its number as bars, so that a frame read back names
// the picture it shows.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

#include "media_fixtures.h"

namespace footage_test {

// An input of ffmpeg's filter graph: `pictures` pictures of `width` x 32 at `rate`
// frames a second, picture n drawn with n as eight bars of 8 pixels, bar k white when bit
// k of n is set, black otherwise. `more` is added to its filters (",format=rgba" ...).
std::vector<std::string> NumberedPictures(int pictures, const std::string& rate,
                                          const std::string& more = "", int width = 64);

// The number a picture read back shows from its first eight bars; -1 when a bar is
// neither black nor white.
int PictureNumber(const OIIO::ImageBuf& rgba);

// A video's field order as FFmpeg reads it ("tt", "bb", "progressive", "unknown"): as
// its stream is tagged, and as its first picture is decoded ("progressive" for codecs that
// code no fields).
struct FieldOrders {
  std::string tagged, decoded;
};
FieldOrders FieldOrderOf(const std::string& path);

// The "timecode" tag of a file's video stream, else of the file; empty for none.
std::string TimecodeTagOf(const std::string& path);

}  // namespace footage_test
