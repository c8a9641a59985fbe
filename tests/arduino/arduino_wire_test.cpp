// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-arduino's wire beyond what one read asks: more levels and samples than one flush of
// the board holds go out in several, each sample taken once, before the level it was asked for
// ahead of. Over the simulated board the lifecycle's row plugs (lifecycle_arduino.cpp).
#include <gtest/gtest.h>

#include "arduinoport.h"
#include "lifecycle.h"
#include "port.h"
#include "portio.h"
#include "testutil.h"

TEST(ArduinoWire, MoreThanOneFlushHolds)
{
	int status = inChild(
		[]() -> int {
			LIFECYCLE.plug(randomImage(51));
			testing::internal::CaptureStderr();
			if (ARDUINOOPEN(LIFECYCLE.args[1].c_str()) != 0)
				return 10;
			uint8_t samples[400];
			// Samples with no level between them, six times what a flush holds.
			for (int i = 0; i < 400; i++)
				PORTSAMPLE(PORT + 1, &samples[i]);
			PORTFLUSH();
			if (PORTLOST())
				return 11;
			// Levels, each a sample before it, past the queue's end many times over.
			for (int i = 0; i < 400; i++) {
				PORTSAMPLE(PORT + 1, &samples[i]);
				PORTWRITE(PORT, static_cast<uint8_t>(RESTLINES | (i & 1)));
				PORTPAUSE();
				PORTPAUSE();
			}
			PORTFLUSH();
			if (PORTLOST())
				return 12;
			for (uint8_t sample : samples)
				if (sample != 0 && sample != DATAIN)
					return 13;
			ARDUINOCLOSE();
			return 0;
		},
		60);
	EXPECT_EQ(status, 0)
		<< "10: not opened, 11 and 12: the board's counts did not add up, 13: a sample of no level";
}
