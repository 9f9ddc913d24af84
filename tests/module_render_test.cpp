// Renders through the built module, loaded by path: SmartFX against the classic frame,
// and every render's fingerprint against the reference table, so that the Linux and
// Windows modules are held to the same pixels. Every render is made both ways the module
// reaches the host's services: through the stand-in host's run suite, and through the
// per-pixel calls every host offers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "hostsim/effect_module.h"
#include "hostsim/host.h"
#include "hostsim/world_ops.h"
#include "reference_layer.h"

namespace {

using hostsim::Animated;
using hostsim::Depth;
using hostsim::World;

constexpr A_long kW = undulor_test::kReferenceWidth, kH = undulor_test::kReferenceHeight;

struct Render {
  std::string name;
  Depth depth;
  bool bump;
  PF_Quality quality;
  bool smart;
  bool inline_suite = false;
};

const char* DepthName(Depth d) { return d == Depth::k8 ? "8" : d == Depth::k16 ? "16" : "32"; }

std::vector<Render> AllRenders() {
  std::vector<Render> out;
  for (Depth d : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (bool bump : {false, true}) {
      for (PF_Quality q : {PF_Quality_LO, PF_Quality_HI}) {
        for (bool smart : {false, true}) {
          if (d == Depth::kFloat && !smart) continue;  // float worlds come through SmartFX only
          out.push_back({std::string(DepthName(d)) + (bump ? "-bump" : "-ripple") +
                             (q == PF_Quality_HI ? "-best" : "-draft") + (smart ? "-smart" : "-classic"),
                         d, bump, q, smart});
          out.push_back(out.back());
          out.back().inline_suite = true;
        }
      }
    }
  }
  return out;
}

class ModuleRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module_.Load(UNDULOR_MODULE_PATH, "MainEntry", error)) << error;
  }

  std::unique_ptr<hostsim::Host> MakeHost(const Render& r) {
    hostsim::HostSettings s;
    s.layer_width = kW;
    s.layer_height = kH;
    s.threads = 2;
    s.smart_fx = r.smart;
    s.quality = r.quality;
    s.current_time = 50;
    s.inline_suite = r.inline_suite;
    auto host = std::make_unique<hostsim::Host>(module_.entry(), s);
    EXPECT_EQ(host->Setup(), PF_Err_NONE);
    host->SetValue(2, Animated({{0.0, -30.0}, {1.0, 70.0, true}, {1.4, 10.0}}));
    host->SetValue(4, 240.0);
    host->SetPoint(1, 20.0, 15.0);
    host->SetValue(5, r.bump ? 1.0 : 0.0);
    return host;
  }

  World RenderOne(const Render& r, const PF_LRect* request = nullptr) {
    auto host = MakeHost(r);
    World input = undulor_test::ReferenceLayer(r.depth);
    World output;
    if (r.smart) {
      EXPECT_EQ(host->RenderSmart(input, output, request), PF_Err_NONE) << r.name;
    } else {
      output = World(r.depth, kW, kH);
      EXPECT_EQ(host->RenderClassic(input, output), PF_Err_NONE) << r.name;
    }
    EXPECT_EQ(host->TotalHeldSuites(), 0) << r.name;
    EXPECT_EQ(host->OpenCheckouts(), 0) << r.name;
    // The path the render was to take is the one it took.
    const bool by_rows = !host->trace().Of(hostsim::HostCall::kIterateRows).empty();
    EXPECT_EQ(by_rows, r.inline_suite) << r.name;
    return output;
  }

  hostsim::EffectModule module_;
};

// Against the classic frame at 8 and 16 bits, the whole SmartFX frame in float.
TEST_F(ModuleRender, SmartPartEqualsTheWholeFrame) {
  const PF_LRect request = {7, 4, 41, 30};
  for (const Render& r : AllRenders()) {
    if (!r.smart) continue;
    Render classic = r;
    classic.smart = r.depth == Depth::kFloat;
    const World whole = RenderOne(classic);
    const World part = RenderOne(r, &request);
    ASSERT_EQ(part.width(), 34);
    ASSERT_EQ(part.height(), 26);
    const PF_LRect shifted = {0, 0, 34, 26};
    // Compare part(x, y) with whole(x + 7, y + 4).
    int differing = 0;
    for (A_long y = shifted.top; y < shifted.bottom; ++y) {
      for (A_long x = shifted.left; x < shifted.right; ++x) {
        const PF_PixelFloat a = hostsim::ReadUnit(*part.get(), x, y);
        const PF_PixelFloat b = hostsim::ReadUnit(*whole.get(), x + 7, y + 4);
        differing += a.alpha != b.alpha || a.red != b.red || a.green != b.green || a.blue != b.blue;
      }
    }
    EXPECT_EQ(differing, 0) << r.name << (r.inline_suite ? " inline" : " host calls");
  }
}

// The reference table: one line per render, "name fingerprint". Regenerate it, after a
// deliberate change of the pixels, by running this test with
// UNDULOR_WRITE_FINGERPRINTS=tests/module_fingerprints.inc.
const std::map<std::string, uint64_t> kReference = {
#include "module_fingerprints.inc"
};

TEST_F(ModuleRender, EveryRenderMatchesTheReference) {
  const char* out_path = std::getenv("UNDULOR_WRITE_FINGERPRINTS");
  std::FILE* out = out_path ? std::fopen(out_path, "w") : nullptr;
  for (const Render& r : AllRenders()) {
    const uint64_t fp = hostsim::WorldFingerprint(RenderOne(r));
    if (out) {
      if (r.inline_suite) continue;  // one line a render, both ways held to it
      std::fprintf(out, "{\"%s\", 0x%016llxull},\n", r.name.c_str(), static_cast<unsigned long long>(fp));
      continue;
    }
    const auto it = kReference.find(r.name);
    ASSERT_NE(it, kReference.end()) << r.name << " has no reference";
    EXPECT_EQ(fp, it->second) << r.name << (r.inline_suite ? " inline" : " host calls");
  }
  if (out) std::fclose(out);
}

}  // namespace
