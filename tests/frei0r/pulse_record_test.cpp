// The filter's record of the live pulse: what a host that plays frames in order shows,
// kept as far back as a frame's history reaches and no further.
#include "frei0r/pulse_record.h"

#include <gtest/gtest.h>

namespace {

using undulor_frei0r::PulseRecord;

// A level that changes every frame of an hour at 25 fps: the record stays the size of
// the last minute, and reads as the whole record would over the time any frame reads.
TEST(Frei0rPulseRecord, AnHourOfChangesKeepsTheLastMinuteAndReadsAsTheWholeRecord) {
  PulseRecord record;
  std::vector<hostsim::Key> all;
  const auto level = [](long frame) { return double(frame % 201) - 100.0; };
  constexpr long kFrames = 3600 * 25;
  size_t most = 0;
  for (long f = 0; f < kFrames; ++f) {
    record.Record(A_long(f * 40), level(f));
    all.push_back({double(f * 40) / 1000, level(f), true});
    most = std::max(most, record.size());
  }
  EXPECT_LE(most, size_t(2 * PulseRecord::kKeptSeconds * 25 + 2));
  const hostsim::Animated kept = record.History(), whole(all);
  const double now = double((kFrames - 1) * 40) / 1000;
  for (double back = 0; back <= 45.0; back += 0.013) {
    ASSERT_EQ(kept.At(now - back), whole.At(now - back)) << back << " s back";
  }
}

TEST(Frei0rPulseRecord, AnEarlierFrameStartsAfreshAndRepeatsAddNoKey) {
  PulseRecord record;
  record.Record(0, 10);
  record.Record(40, 10);
  record.Record(80, 30);
  EXPECT_EQ(record.size(), 2u);
  EXPECT_EQ(record.History().At(0.06), 10);
  EXPECT_EQ(record.History().At(0.08), 30);
  record.Record(40, 50);  // a seek back
  EXPECT_EQ(record.size(), 1u);
  EXPECT_EQ(record.History().At(0.0), 50);
}

}  // namespace
