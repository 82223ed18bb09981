"""More procedural recipes, for the web service's packages and sound library. Same contract as
sounds.py: a seeded generator in, mono float samples at RATE out (or frames x 2 for beds)."""

import numpy as np
from scipy import signal

from sounds import RATE, band, decay, envelope, highpass, lowpass, normalise, resonators, seconds, whoosh


def drip(rng):
    """A drop into water: a short sine whose pitch rises as the bubble closes."""
    n = seconds(0.4)
    t = np.arange(n) / RATE
    f0 = rng.uniform(600, 1400)
    f = f0 * (1 + 1.5 * (1 - np.exp(-t / 0.02)))
    tone = np.sin(2 * np.pi * np.cumsum(f) / RATE) * decay(n, 0.03)
    splash = band(rng.standard_normal(n), 2000, 9000) * decay(n, 0.005) * 0.3
    return normalise(tone + splash)


def stream(rng, length=4.0):
    """Running water: a bed of band noise with many small bubbles on it."""
    n = seconds(length)
    bed = band(rng.standard_normal(n), 300, 5000) * 0.3
    bubbles = np.zeros(n)
    g = seconds(0.03)
    t = np.arange(g) / RATE
    for at in rng.integers(0, n - g, int(90 * length)):
        f = rng.uniform(400, 2500)
        bubbles[at:at + g] += np.sin(2 * np.pi * f * (1 + 3 * t) * t) * decay(g, 0.008) * rng.uniform(0.1, 0.5)
    return normalise((bed + bubbles) * envelope(n, 0.3, 0.3))


def fire(rng, length=4.0):
    """A fire: a low roar, hiss and sharp crackles."""
    n = seconds(length)
    roar = lowpass(rng.standard_normal(n), 300, 2) * (0.6 + 0.4 * np.abs(lowpass(rng.standard_normal(n), 2, 1)) * 20)
    hiss = band(rng.standard_normal(n), 3000, 10000) * 0.05
    pops = np.zeros(n)
    for at in rng.integers(0, n - 1000, int(25 * length)):
        pops[at] += rng.uniform(0.3, 1.0) * rng.choice([-1, 1])
    crackle = resonators(highpass(pops, 1000), [(rng.uniform(2000, 5000), 0.002, 1.0)])
    return normalise((normalise(roar, 0.3) + hiss + normalise(crackle, 0.9)) * envelope(n, 0.3, 0.3))


def knock(rng, hits=None):
    """Knuckles on a wooden door: two to four hits through the panel's modes."""
    hits = int(rng.integers(2, 5)) if hits is None else hits
    gap = rng.uniform(0.14, 0.22)
    n = seconds(gap * hits + 0.4)
    x = np.zeros(n)
    for k in range(hits):
        at = seconds(k * gap + rng.uniform(0, 0.015))
        x[at:at + 200] += rng.standard_normal(200) * decay(200, 0.001) * rng.uniform(0.7, 1.0)
    modes = [(rng.uniform(140, 200), 0.05, 1.0), (rng.uniform(380, 460), 0.03, 0.6), (rng.uniform(900, 1100), 0.015, 0.3)]
    return normalise(resonators(x, modes) + 0.2 * band(x, 1000, 6000))


def metal_hit(rng):
    """A struck metal object: inharmonic modes that ring out."""
    n = seconds(2.5)
    x = np.zeros(n)
    x[:100] = rng.standard_normal(100) * decay(100, 0.0005)
    base = rng.uniform(180, 500)
    ratios = (1.0, 2.32, 4.25, 6.63, 9.38)
    modes = [(base * r * rng.uniform(0.98, 1.02), rng.uniform(0.4, 1.2) / (1 + k * 0.4), 1.0 / (1 + k)) for k, r in enumerate(ratios)]
    return normalise(resonators(x, modes) + 0.3 * band(x, 2000, 10000))


def debris(rng, length=2.0):
    """Falling rubble: many small impacts, thinning out."""
    n = seconds(length)
    x = np.zeros(n)
    times = np.sort(rng.exponential(0.35, 60))
    for at in (times[times < length - 0.1] * RATE).astype(int):
        g = seconds(rng.uniform(0.003, 0.02))
        x[at:at + g] += rng.standard_normal(g) * decay(g, 0.004) * rng.uniform(0.2, 1.0)
    body = resonators(x, [(rng.uniform(200, 400), 0.02, 0.6), (rng.uniform(700, 1200), 0.01, 0.4)])
    return normalise(band(x, 300, 8000) + body)


def sub_drop(rng):
    """A falling sub-bass sine for trailer hits."""
    n = seconds(2.5)
    t = np.arange(n) / RATE
    start, end = rng.uniform(90, 140), rng.uniform(28, 40)
    f = end + (start - end) * np.exp(-t / rng.uniform(0.3, 0.6))
    tone = np.sin(2 * np.pi * np.cumsum(f) / RATE)
    return normalise(np.tanh(1.5 * tone) * envelope(n, 0.005, 1.2, 2.0))


def reverse_whoosh(rng, length=1.4):
    """A whoosh played backwards: swells into a sudden stop."""
    x = whoosh(rng, length)[::-1]
    return normalise(x * envelope(len(x), 0.001, 0.01))


def chime(rng, steps):
    """Two or three notes on a soft bell: steps are semitones from a base (up confirms, down errs)."""
    note = seconds(0.12)
    n = note * len(steps) + seconds(0.5)
    base = rng.choice([523.25, 587.33, 659.25, 698.46, 783.99])
    x = np.zeros(n)
    for k, step in enumerate(steps):
        f = base * 2 ** (step / 12)
        t = np.arange(n - k * note) / RATE
        x[k * note:] += (np.sin(2 * np.pi * f * t) + 0.3 * np.sin(2 * np.pi * 2.01 * f * t)) * decay(len(t), 0.15)
    return normalise(x * envelope(n, 0.002, 0.05), 0.5)


def confirm(rng):
    return chime(rng, [0, int(rng.choice([4, 5, 7]))])


def error(rng):
    return chime(rng, [0, -int(rng.choice([1, 6])), -int(rng.choice([6, 12]))])


def hum(rng, length=4.0):
    """Mains hum and buzz of an electrical device."""
    n = seconds(length)
    t = np.arange(n) / RATE
    mains = rng.choice([50.0, 60.0])
    x = sum(np.sin(2 * np.pi * mains * h * t + rng.uniform(0, 6.28)) / h for h in range(1, 9))
    buzz = signal.sawtooth(2 * np.pi * mains * 2 * t) * 0.1
    wobble = 1 + 0.1 * lowpass(rng.standard_normal(n), 1.0, 1) * 30
    return normalise((x + buzz) * wobble * envelope(n, 0.2, 0.2), 0.6)

