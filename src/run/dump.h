// SPDX-License-Identifier: GPL-2.0-or-later
// The dump run shared by every executable: settings report, lines to rest, 1024 reads, image files.
#pragma once

// Runs the whole dump on whatever port the executable links; DEMO says the cartridge is the
// simulator's made-up one; VERIFY reads the cartridge a second time after the run, and saves the
// image only when the two reads agree; ST2FILE, when given, has the second window read too (twice
// with VERIFY) and both saved as that .st2 image with ROM.BIN. Returns the exit status (EXITOK
// when ROM.BIN and any .st2 image were saved, EXITDIFFER when the two reads differ, else
// EXITFAILED, also when the port was lost in the middle). FACTS, when given, gets what the run's
// report says of the dump: what was read, compared and saved.
struct RUNFACTS;
int DUMP(bool DEMO, bool VERIFY = false, const char *ST2FILE = nullptr, RUNFACTS *FACTS = nullptr);
