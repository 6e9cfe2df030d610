#!/usr/bin/env python3
"""The test run's wine processes start without address randomisation, which they inherit from
scripts/test-windows.sh: Debian's wine has no preloader, and a randomised loader heap now and
then covers the addresses Windows fixes, so that a process ends before it has begun."""
import sys

ADDR_NO_RANDOMIZE = 0x0040000

with open("/proc/self/personality") as f:
    personality = int(f.read(), 16)
if not personality & ADDR_NO_RANDOMIZE:
    sys.exit("FAIL: address randomisation is on; run the Windows tests through "
             "scripts/test-windows.sh")
print("ok: no address randomisation")
