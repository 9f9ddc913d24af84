// The bundle renders the frames of the module's reference table: the same pixels as the
// effect's own module on the stand-in host, so that the Linux and the Windows bundle are
// held to one table, and to the module.
#include <map>

#include "ofx_frames.h"
#include "reference_layer.h"

namespace {

using namespace ofx_test;
using hostsim::Depth;

const std::map<std::string, uint64_t> kReference = {
#include "../module_fingerprints.inc"
};

constexpr int kH = undulor_test::kReferenceHeight;

TEST(OfxBundleFingerprints, EveryDepthAndQualityRendersTheModulesReferencePixels) {
  auto host = LoadedHost();
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (bool bump : {false, true}) {
      for (bool draft : {true, false}) {
        const std::string name = std::string(depth == Depth::k8    ? "8"
                                             : depth == Depth::k16 ? "16"
                                                                   : "32") +
                                 (bump ? "-bump" : "-ripple") + (draft ? "-draft" : "-best") +
                                 "-smart";
        SCOPED_TRACE(name);
        Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, depth);
        host->Connect(inst, PictureOf(undulor_test::ReferenceLayer(depth)));
        // The module's frame: 50 units at 30 a second, its controls in the host's terms
        // (the centre at layer pixel (20, 15) is canonical (20, 36 - 15)).
        SetKeys(inst, "pulse", {{0.0, -30.0}, {1.0, 70.0, true}, {1.4, 10.0}});
        SetValue(inst, "amplitude", 240.0);
        SetPoint(inst, "center", 20.0, kH - 15.0);
        SetValue(inst, "bump", bump ? 1.0 : 0.0);
        FrameRequest request;
        request.time = 50;
        request.draft = draft;
        const Frame frame = host->Render(inst, request);
        ASSERT_EQ(frame.status, kOfxStatOK);
        EXPECT_EQ(hostsim::WorldFingerprint(WorldOf(frame.output, depth)), kReference.at(name));
        host->DestroyInstance(inst);
      }
    }
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
  EXPECT_EQ(host->TakeMessages().size(), 0u);
}

}  // namespace
