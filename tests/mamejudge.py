# SPDX-License-Identifier: GPL-2.0-or-later
"""What the tests that have MAME judge the dump share: their command line, and the skip where the
machine has no MAME."""

import os
import shutil
import sys


def simulator_and_mame(usage):
    """studio2dump-sim's path and MAME's from the command line (SIM [MAME]); USAGE where it is
    wrong; exit 77, said, where MAME is not installed."""
    if len(sys.argv) not in (2, 3):
        sys.exit(usage.strip())
    sim = os.path.abspath(sys.argv[1])
    mame = sys.argv[2] if len(sys.argv) == 3 else shutil.which('mame') or '/usr/games/mame'
    if not os.access(mame, os.X_OK):
        print('skipped: MAME is not installed (Debian: mame)')
        sys.exit(77)
    return sim, mame
