// What an earlier run left, for --skip-existing: a frame is skipped only when its file
// reads whole at the frame's size, and a video only when it holds every frame, so that a
// file cut short (a full disk, a copy that stopped) or a video closed early by a stop is
// rendered again rather than taken for done.
#pragma once

#include <string>
#include <vector>

namespace undulor_render {

// For each of `paths`: whether its file is there and every pixel of it decodes, at
// width x height, without an error or a warning of the image library. The files are
// read on several threads, in strips, so that checking many holds little memory.
std::vector<bool> WholeFrameFiles(const std::vector<std::string>& paths, int width, int height);

// Whether the video `path` is there and holds at least `frames` frames of width x height.
bool WholeVideo(const std::string& path, long long frames, int width, int height);

}  // namespace undulor_render
