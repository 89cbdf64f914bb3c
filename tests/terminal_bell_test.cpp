#include <gtest/gtest.h>

#include "terminal/bell.h"

namespace {

// A paste of a million refused keys within one gap rings once; the next gap rings again.
TEST(Bell, RingsAtMostOncePerGap) {
  BellGate bell;
  EXPECT_TRUE(bell.Ring(5000));
  int rung = 0;
  for (int i = 0; i < 1'000'000; ++i) rung += bell.Ring(5000 + i % kBellGapMs) ? 1 : 0;
  EXPECT_EQ(rung, 0);
  EXPECT_TRUE(bell.Ring(5000 + kBellGapMs));
  EXPECT_FALSE(bell.Ring(5000 + kBellGapMs + 50));
  EXPECT_TRUE(bell.Ring(5000 + 3 * kBellGapMs));
  BellGate first;
  EXPECT_TRUE(first.Ring(0));  // the first bell rings whatever the clock says
}

}  // namespace
