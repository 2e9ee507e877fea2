#include "kelvo-safe/kelvo_meter/meter.h"
#include <gtest/gtest.h>
namespace kelvo { namespace { TEST(Meter, Placeholder) { EXPECT_EQ(meter_current_slot(), 0u); } } }
