// A host's first steps with what is installed: the bundle found on OFX_PLUGIN_PATH as a
// host searches it, loaded, described and one frame rendered. Exits 0 when all went well.
#include <cstdio>
#include <cstdlib>

#include "test_host.h"

int main() {
  const char* path = std::getenv("OFX_PLUGIN_PATH");
  const std::vector<std::string> found = ofx_test::FindPluginBinaries(path ? path : "");
  if (found.size() != 1) {
    std::fprintf(stderr, "found %zu plug-in binaries on OFX_PLUGIN_PATH=%s\n", found.size(),
                 path ? path : "");
    return 1;
  }
  try {
    ofx_test::TestHost host;
    host.Load(found[0]);
    if (host.DescribeInContext(kOfxImageEffectContextFilter) != kOfxStatOK)
      throw std::runtime_error("describe");
    ofx_test::Effect& inst = host.CreateInstance(kOfxImageEffectContextFilter, hostsim::Depth::k8);
    ofx_test::Picture picture;
    picture.width = 32;
    picture.height = 24;
    picture.rgba.assign(size_t(32 * 24 * 4), 0.5f);
    host.Connect(inst, picture);
    ofx_test::FrameRequest request;
    request.time = 3;
    if (host.Render(inst, request).status != kOfxStatOK) throw std::runtime_error("render");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", found[0].c_str(), e.what());
    return 1;
  }
  const std::vector<std::string> broken = ofx_test::TakeViolations();
  for (const std::string& b : broken) std::fprintf(stderr, "%s\n", b.c_str());
  std::printf("%s: loaded, described and rendered\n", found[0].c_str());
  return broken.empty() ? 0 : 1;
}
