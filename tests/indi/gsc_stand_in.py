#!/usr/bin/env python3
"""A stand-in for the Guide Star Catalog's `gsc` program, which Debian does not
ship and libindi's CCD simulator runs to learn which stars to draw:

    gsc -c RA_DEG DEC_DEG -r RADIUS_ARCMIN -m 0 LIMITING_MAG -n COUNT

It prints a fixed field of stars around the centre it is given, one a line, in
the columns the simulator reads (id, RA, Dec, position error, magnitude,
magnitude error, band, class, plate, origin, distance, direction), so that the
camera sees the same stars wherever the telescope points.
"""

import math
import random
import sys


def option(name, count, default):
    args = sys.argv[1:]
    if name in args:
        at = args.index(name)
        return args[at + 1:at + 1 + count]
    return default


def main():
    ra, dec = (float(v) for v in option("-c", 2, ["0", "0"]))
    radius = float(option("-r", 1, ["10"])[0])
    limit = float(option("-m", 2, ["0", "12"])[1])
    # The same field every time: the star's place as a share of the radius.
    field = random.Random(7)
    print("GSC-ID       RA(deg)    DEC(deg)  PosEr  Mag   MagEr B C Plate Ob  Dist  Dir")
    cos_dec = max(math.cos(math.radians(dec)), 1e-6)
    for number in range(60):
        distance = radius * 0.8 * math.sqrt(field.random())
        direction = field.uniform(0, 360)
        magnitude = field.uniform(3.0, 7.5)
        if magnitude > limit:
            continue
        d_dec = distance / 60 * math.cos(math.radians(direction))
        d_ra = distance / 60 * math.sin(math.radians(direction)) / cos_dec
        print("%-10s %10.5f %+10.5f %4.1f %5.2f %4.2f %d %d %-4s %-2s %6.2f %3d" % (
            "ZF%05d" % number, (ra + d_ra) % 360, dec + d_dec, 0.2, magnitude, 0.4, 0, 0, "ZELM", "ZF",
            distance, int(direction)))


if __name__ == "__main__":
    main()
