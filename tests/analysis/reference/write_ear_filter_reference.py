#!/usr/bin/python3
"""Writes EarFilterReference.h: the 51 FIR taps that scipy's firwin2 designs for the ear
filter's gain targets at 44.1 and 48 kHz, for the ear filter tests to compare with.

Run with Debian's interpreter (python3-numpy, python3-scipy):
    /usr/bin/python3 tests/analysis/reference/write_ear_filter_reference.py
"""

import os

import numpy as np
import scipy
from scipy import signal

CURVE = [(0.0, None), (100, -28.8), (150, -19.8), (200, -14.3), (300, -7.8), (400, -3.8),
         (500, -1.8), (700, -0.5), (1000, 0.0), (1500, 1.2), (2000, 3.2), (2500, 5.4),
         (3000, 7.1), (3500, 8.1), (4000, 8.1), (4500, 7.2), (5000, 5.2), (6000, -0.4),
         (7000, -6.7), (8000, -11.1), (9000, -12.8), (10000, -12.2), (20000, -12.2)]
FLOOR = 2.0 ** -23
POINTS = 512
TAPS = 51


def fir_targets(rate):
    nyquist = rate / 2
    freqs = [f for f, _ in CURVE]
    gains = [FLOOR if db is None else 10 ** (db / 20) for _, db in CURVE]
    if nyquist > 20000:
        freqs.append(nyquist)
        gains.append(gains[-1])

    # The section: a resonant two-pole low-pass (680 Hz, q 0.65) minus the signal.
    f, q = 680 / rate, 0.65
    r = np.exp(-np.pi * f / q)
    omega = 2 * np.pi * f * np.sqrt(1 - 1 / (4 * q * q))
    a = np.array([1.0, -2 * r * np.cos(omega), r * r])
    b = np.array([a.sum() - 1, -a[1], -a[2]])

    design = np.arange(POINTS) / POINTS * nyquist
    _, h = signal.freqz(b, a, worN=design, fs=rate)
    power = np.abs(h) ** 2

    target = np.interp(design, freqs, gains)
    fir = np.where(power != 0, target / np.where(power != 0, power, 1) + FLOOR, 0.0)
    fir[design < 100] = 1.0
    return fir


def main():
    grid = np.linspace(0, 1, POINTS)
    lines = ["#pragma once",
             "",
             "// Written by write_ear_filter_reference.py with scipy " + scipy.__version__ + ": firwin2 ("
             + str(TAPS) + " taps, nfreqs " + str(POINTS + 1) + ") of the ear filter's FIR gain targets.",
             "",
             "namespace vardel::test",
             "{",
             "    struct EarFilterReferenceTaps",
             "    {",
             "        float sampleRate;",
             "        float taps[" + str(TAPS) + "];",
             "    };",
             "",
             "    inline constexpr EarFilterReferenceTaps earFilterReferenceTaps[] = {"]
    for rate in (44100.0, 48000.0):
        taps = signal.firwin2(TAPS, grid, fir_targets(rate), nfreqs=POINTS + 1)
        rows = [", ".join("%.9ef" % t for t in taps[i:i + 6]) for i in range(0, TAPS, 6)]
        lines.append("        { %.1ff, {" % rate)
        lines += ["            " + row + "," for row in rows]
        lines.append("        } },")
    lines += ["    };", "}", ""]

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "EarFilterReference.h")
    with open(out + ".tmp", "w") as f:
        f.write("\n".join(lines))
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
