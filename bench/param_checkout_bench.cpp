// One parameter checkout and its check-in on the stand-in host, untraced, as the pulse
// history makes them: the animated level read one step further back each time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/scene.h"
#include "effect/param_ids.h"
#include "hostsim/host_state.h"

namespace undulor_bench {
namespace {

void CheckoutBench(benchmark::State& st) {
  auto host = MakeLongProfileHost(k1080p, 1);
  hostsim::HostState& state = host->state();
  state.RefreshInData();
  host->trace().enabled = false;
  const PF_InData& in = state.in_data;
  A_long t = in.current_time;
  PF_ParamDef def;
  for (auto _ : st) {
    if (--t < 0) t = in.current_time;
    in.inter.checkout_param(in.effect_ref, PARAM_PULSE_LEVEL, t, 0, in.time_scale, &def);
    benchmark::DoNotOptimize(def.u.fd.value);
    in.inter.checkin_param(in.effect_ref, &def);
  }
  st.SetLabel("one checkout and its check-in");
}
BENCHMARK(CheckoutBench)->Name("fixed/checkout_param_and_checkin");

}  // namespace
}  // namespace undulor_bench
