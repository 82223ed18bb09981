"""Procedural sound recipes of the factory package: each takes a seeded generator and returns
mono float samples at RATE. Everything here is deterministic for a given seed."""

import numpy as np
from scipy import signal

RATE = 48000


def seconds(n):
    return int(round(n * RATE))


def envelope(n, attack, release, shape=1.0):
    """Linear attack, then a curved release to zero over the rest."""
    a = max(1, seconds(attack))
    r = max(1, min(n - a, seconds(release)))
    env = np.ones(n)
    env[:a] = np.linspace(0.0, 1.0, a)
    env[n - r:] = np.linspace(1.0, 0.0, r) ** shape
    return env


def decay(n, time):
    return np.exp(-np.arange(n) / (time * RATE))


def band(noise, low, high, order=2):
    sos = signal.butter(order, [low, min(high, RATE * 0.45)], btype="bandpass", fs=RATE, output="sos")
    return signal.sosfilt(sos, noise)


def lowpass(x, cutoff, order=2):
    return signal.sosfilt(signal.butter(order, min(cutoff, RATE * 0.45), fs=RATE, output="sos"), x)


def highpass(x, cutoff, order=2):
    return signal.sosfilt(signal.butter(order, cutoff, btype="highpass", fs=RATE, output="sos"), x)


def swept_band(noise, centres, width):
    """Noise through a band-pass whose centre follows `centres` (one per 256-sample chunk)."""
    out = np.zeros_like(noise)
    chunk = 256
    zi = None
    for k, start in enumerate(range(0, len(noise), chunk)):
        c = float(centres[min(k, len(centres) - 1)])
        lo, hi = max(30.0, c / width), min(c * width, RATE * 0.45)
        sos = signal.butter(2, [lo, hi], btype="bandpass", fs=RATE, output="sos")
        if zi is None:
            zi = np.zeros((sos.shape[0], 2))
        out[start:start + chunk], zi = signal.sosfilt(sos, noise[start:start + chunk], zi=zi)
    return out


def resonators(x, modes):
    """A bank of two-pole resonators: (frequency, decay seconds, gain) each."""
    out = np.zeros_like(x)
    for freq, time, gain in modes:
        r = np.exp(-1.0 / (time * RATE))
        w = 2 * np.pi * freq / RATE
        out += gain * signal.lfilter([1 - r], [1, -2 * r * np.cos(w), r * r], x)
    return out


def normalise(x, peak=0.7):
    m = np.max(np.abs(x))
    return x * (peak / m) if m > 0 else x


# ---- recipes ---------------------------------------------------------------------------------

def whoosh(rng, length=1.4):
    n = seconds(length)
    t = np.linspace(0, 1, n)
    lo, hi = rng.uniform(200, 500), rng.uniform(2500, 7000)
    peak = rng.uniform(0.35, 0.65)
    curve = np.where(t < peak, t / peak, (1 - t) / (1 - peak))
    centres = lo + (hi - lo) * curve[::256] ** 1.5
    x = swept_band(rng.standard_normal(n), centres, 1.6)
    return normalise(x * curve ** 2)


def riser(rng, length=3.0):
    n = seconds(length)
    t = np.linspace(0, 1, n)
    centres = 150 * (40 ** t[::256])
    x = swept_band(rng.standard_normal(n), centres, 1.3)
    f0 = rng.uniform(60, 110)
    phase = 2 * np.pi * np.cumsum(f0 * 8 ** t) / RATE
    tone = np.sin(phase) + 0.3 * np.sin(2.01 * phase)
    return normalise((x + 0.15 * tone) * t ** 2 * envelope(n, 0.01, 0.05))


def rain(rng, length=4.0, density=400):
    n = seconds(length)
    bed = band(rng.standard_normal(n), 800, 9000) * 0.25
    drops = np.zeros(n)
    for at in rng.integers(0, n - 2000, int(density * length)):
        drops[at] += rng.uniform(0.2, 1.0) * rng.choice([-1, 1])
    drops = resonators(drops, [(rng.uniform(1500, 4000), 0.004, 1.0), (rng.uniform(4000, 8000), 0.002, 0.6)])
    return normalise((bed + drops) * envelope(n, 0.3, 0.3))


def wind(rng, length=4.0):
    n = seconds(length)
    slow = lowpass(rng.standard_normal(n), 0.8, 1)
    slow = 0.5 + 0.5 * slow / (np.max(np.abs(slow)) + 1e-9)
    centres = 250 + 900 * slow[::256]
    x = swept_band(rng.standard_normal(n), centres, 1.5)
    return normalise(x * (0.3 + slow) * envelope(n, 0.4, 0.4))


def thunder(rng, length=4.0):
    n = seconds(length)
    crack = highpass(rng.standard_normal(n), 1500) * decay(n, 0.05)
    rumble = lowpass(rng.standard_normal(n), 180, 4) * decay(n, 1.2) * 6
    rolls = np.zeros(n)
    for at in rng.integers(seconds(0.2), seconds(2.0), 6):
        rolls[at:] += decay(n - at, 0.4) * rng.uniform(0.3, 1)
    return normalise(crack + rumble * (1 + rolls))


def impact(rng, length=2.0, body=60.0):
    n = seconds(length)
    t = np.arange(n) / RATE
    thump = np.sin(2 * np.pi * (body * t + 40 * (1 - np.exp(-t / 0.03)) * 0.03)) * decay(n, 0.35)
    hit = band(rng.standard_normal(n), 300, 6000) * decay(n, 0.04)
    ring = resonators(hit, [(rng.uniform(300, 600), 0.3, 0.5), (rng.uniform(900, 1500), 0.2, 0.3)])
    return normalise(thump + 0.6 * hit + 0.4 * ring)


SURFACES = {
    "Gravel": dict(grains=14, low=600, high=8000, modes=[], spread=0.06),
    "Wood": dict(grains=2, low=150, high=3000, modes=[(180, 0.05, 1.0), (420, 0.03, 0.6), (900, 0.02, 0.3)], spread=0.01),
    "Metal": dict(grains=2, low=500, high=9000, modes=[(620, 0.25, 0.6), (1730, 0.18, 0.5), (3410, 0.12, 0.4)], spread=0.01),
    "Snow": dict(grains=30, low=300, high=4000, modes=[], spread=0.12),
    "Concrete": dict(grains=3, low=400, high=7000, modes=[(300, 0.01, 0.5)], spread=0.008),
}


def footstep(rng, surface):
    s = SURFACES[surface]
    n = seconds(0.6)
    x = np.zeros(n)
    heel, toe = seconds(0.02), seconds(rng.uniform(0.09, 0.14))
    for start, weight in ((heel, 1.0), (toe, 0.6)):
        for _ in range(s["grains"]):
            at = start + int(abs(rng.normal(0, s["spread"])) * RATE)
            length = seconds(rng.uniform(0.004, 0.02))
            if at + length < n:
                x[at:at + length] += weight * rng.standard_normal(length) * decay(length, 0.006)
    x = band(x, s["low"], s["high"])
    if s["modes"]:
        x = x + resonators(x, s["modes"])
    return normalise(x * envelope(n, 0.001, 0.1))


def engine_sweep(rng, length=6.0, low=22.0, high=95.0, cylinders=4):
    """Firing pulses whose rate climbs from low to high and falls back, through the body's formants."""
    n = seconds(length)
    t = np.linspace(0, 1, n)
    rate = low + (high - low) * np.sin(np.pi * np.clip(t * 1.15, 0, 1)) ** 1.3
    rate *= 1 + 0.01 * lowpass(rng.standard_normal(n), 5, 1)
    phase = np.cumsum(rate) / RATE
    fire = np.zeros(n)
    edges = np.nonzero(np.diff(np.floor(phase)) > 0)[0]
    for k, at in enumerate(edges):
        fire[at] = 0.6 * (1.0 if k % cylinders else 1.25) * rng.uniform(0.9, 1.1)
    formants = [(rng.uniform(90, 140), 0.02, 1.0), (rng.uniform(300, 420), 0.008, 0.7), (rng.uniform(900, 1300), 0.004, 0.35)]
    body = normalise(resonators(fire, formants), 0.4)
    hiss = band(rng.standard_normal(n), 2000, 7000) * 0.02
    # Each firing opens with a sharp pop: one steep rise per cycle, steeper than anything in the
    # body, is where the Vehicle engine's cycle analysis cuts its cycles.
    pops = np.zeros(n)
    pops[edges] = 1.0
    pops = signal.lfilter([0.28], [1, -np.exp(-1.0 / 4.0)], pops)
    return body + hiss * (rate / high) + pops


def engine_idle(rng, length=4.0, rate=24.0):
    return engine_sweep(rng, length, rate, rate * 1.05, cylinders=rng.choice([4, 6]))


def click(rng):
    n = seconds(0.08)
    x = np.zeros(n)
    x[0] = 1.0
    x = resonators(x, [(rng.uniform(1500, 5000), 0.004, 1.0), (rng.uniform(6000, 9000), 0.002, 0.5)])
    return normalise(x)


def beep(rng):
    n = seconds(rng.uniform(0.12, 0.35))
    t = np.arange(n) / RATE
    f = rng.choice([660, 880, 990, 1320, 1760])
    tones = np.sin(2 * np.pi * f * t)
    if rng.random() < 0.5:
        half = n // 2
        tones[half:] = np.sin(2 * np.pi * f * 1.5 * t[half:])
    return normalise(tones * envelope(n, 0.004, 0.03), 0.5)


def drone(rng, length=5.0):
    n = seconds(length)
    t = np.arange(n) / RATE
    root = rng.choice([36.7, 41.2, 43.65, 49.0, 55.0])
    x = np.zeros(n)
    for ratio in (1.0, 1.5, 2.0, 3.0):
        for detune in (-0.3, 0.0, 0.35):
            f = root * ratio + detune
            x += signal.sawtooth(2 * np.pi * f * t + rng.uniform(0, 6.28)) / ratio
    sweep = 300 + 1200 * (0.5 + 0.5 * np.sin(2 * np.pi * t / length))
    out = np.zeros(n)
    chunk = 1024
    zi = np.zeros((1, 2))
    for k in range(0, n, chunk):
        sos = signal.butter(2, sweep[k], fs=RATE, output="sos")
        out[k:k + chunk], zi = signal.sosfilt(sos, x[k:k + chunk], zi=zi)
    return normalise(out * envelope(n, 0.8, 0.8))


def texture(rng, length=4.0):
    n = seconds(length)
    x = np.zeros(n)
    for at in rng.integers(0, n - seconds(0.1), 300):
        g = seconds(rng.uniform(0.02, 0.08))
        f = rng.uniform(200, 3000)
        t = np.arange(g) / RATE
        x[at:at + g] += np.sin(2 * np.pi * f * t) * np.hanning(g) * rng.uniform(0.1, 0.5)
    return normalise(x * envelope(n, 0.5, 0.5))


def cloth(rng, length=1.2):
    n = seconds(length)
    amp = np.abs(lowpass(rng.standard_normal(n), 12, 1))
    return normalise(band(rng.standard_normal(n), 800, 8000) * amp * envelope(n, 0.05, 0.2))


def creak(rng, length=1.6):
    n = seconds(length)
    t = np.linspace(0, 1, n)
    rate = rng.uniform(30, 60) + rng.uniform(20, 80) * np.sin(np.pi * t) ** 2
    phase = np.cumsum(rate) / RATE
    stick = np.zeros(n)
    stick[np.nonzero(np.diff(np.floor(phase)) > 0)[0]] = 1.0
    body = resonators(stick, [(rng.uniform(500, 800), 0.01, 1.0), (rng.uniform(1200, 1800), 0.008, 0.6), (rng.uniform(2500, 3200), 0.005, 0.3)])
    return normalise(body * envelope(n, 0.05, 0.2))


def glass(rng):
    n = seconds(1.2)
    x = np.zeros(n)
    x[0] = 1.0
    base = rng.uniform(1800, 3200)
    return normalise(resonators(x, [(base, 0.5, 1.0), (base * 2.76, 0.3, 0.5), (base * 5.4, 0.15, 0.3)]))


def paper(rng, length=0.9):
    n = seconds(length)
    x = np.zeros(n)
    for at in rng.integers(0, n - 500, 60):
        length = int(rng.integers(50, 400))
        x[at:at + length] += rng.standard_normal(length) * rng.uniform(0.2, 1.0)
    return normalise(band(x, 1500, 10000) * envelope(n, 0.01, 0.1))


def room_tone(rng, length=4.0):
    n = seconds(length)
    hum = np.sin(2 * np.pi * 50 * np.arange(n) / RATE) * 0.05
    return normalise((lowpass(rng.standard_normal(n), 400, 2) + hum) * envelope(n, 0.5, 0.5), 0.4)


def sea(rng, length=5.0):
    n = seconds(length)
    t = np.arange(n) / RATE
    swell = 0.5 + 0.5 * np.sin(2 * np.pi * t / rng.uniform(2.5, 4.0) + rng.uniform(0, 6.28))
    centres = 300 + 2500 * swell[::256]
    return normalise(swept_band(rng.standard_normal(n), centres, 2.0) * (0.2 + swell) * envelope(n, 0.5, 0.5))


def forest(rng, length=5.0):
    n = seconds(length)
    x = band(rng.standard_normal(n), 200, 2000) * 0.05
    for at in rng.integers(0, n - seconds(0.3), 12):
        g = seconds(rng.uniform(0.05, 0.15))
        t = np.arange(g) / RATE
        f = rng.uniform(2500, 5000)
        chirp = np.sin(2 * np.pi * (f * t + rng.uniform(-8000, 8000) * t * t)) * np.hanning(g)
        x[at:at + g] += chirp * rng.uniform(0.2, 0.6)
    return normalise(x * envelope(n, 0.5, 0.5))


def city(rng, length=5.0):
    n = seconds(length)
    x = lowpass(rng.standard_normal(n), 600, 2) * 0.6
    for at in rng.integers(0, n - seconds(1.5), 4):
        x[at:at + seconds(1.5)] += lowpass(engine_idle(rng, 1.5, rng.uniform(20, 40)), 800) * np.hanning(seconds(1.5)) * 0.5
    return normalise(x * envelope(n, 0.5, 0.5))


def bed(rng, kind, length):
    """A stereo ambience bed: two takes of the recipe, partly mixed, so the sides differ but
    belong together. The ambience generator takes beds of 30 s of 48 kHz stereo and longer."""
    make = globals()[kind]
    left, right = make(rng, length), make(rng, length)
    return normalise(np.stack([0.8 * left + 0.2 * right, 0.2 * left + 0.8 * right], axis=1), 0.4 if kind == "room_tone" else 0.7)


def gunshot(rng):
    n = seconds(1.5)
    crack = band(rng.standard_normal(n), 800, 10000) * decay(n, 0.012)
    boom = lowpass(rng.standard_normal(n), 200, 4) * decay(n, 0.12) * 4
    tail = band(rng.standard_normal(n), 300, 3000) * decay(n, 0.5) * 0.15
    return normalise(crack + boom + tail)


def laser(rng):
    n = seconds(rng.uniform(0.3, 0.6))
    t = np.arange(n) / RATE
    f = rng.uniform(2000, 4000) * np.exp(-t / rng.uniform(0.05, 0.12)) + 150
    phase = 2 * np.pi * np.cumsum(f) / RATE
    return normalise(signal.square(phase) * 0.3 * decay(n, 0.15) + np.sin(phase) * decay(n, 0.2))


def blade(rng):
    swish = whoosh(rng, 0.5)
    ring = resonators(np.r_[1.0, np.zeros(seconds(1.0) - 1)], [(rng.uniform(2500, 3500), 0.4, 1.0), (rng.uniform(5000, 6500), 0.3, 0.5)])
    out = np.zeros(seconds(1.0))
    out[:len(swish)] += swish
    out[seconds(0.2):] += normalise(ring, 0.3)[:len(out) - seconds(0.2)]
    return normalise(out)


# ---- impulse responses -------------------------------------------------------------------

def impulse_response(rng, length, rt60_low, rt60_high, reflections, predelay=0.005):
    """A stereo response: early reflections, then decorrelated noise whose decay shortens with
    frequency; each channel scaled to unit energy."""
    n = seconds(length)
    bands = [(20, 250), (250, 1000), (1000, 4000), (4000, 16000)]
    channels = []
    for _ in range(2):
        tail = np.zeros(n)
        for k, (lo, hi) in enumerate(bands):
            rt = rt60_low + (rt60_high - rt60_low) * k / (len(bands) - 1)
            tail += band(rng.standard_normal(n), lo, hi, 3) * np.exp(-6.91 * np.arange(n) / (rt * RATE))
        onset = seconds(predelay + 0.02)
        tail[:onset] *= np.linspace(0, 1, onset) ** 2
        early = np.zeros(n)
        early[seconds(predelay)] = 1.0
        for at in np.sort(rng.uniform(predelay, predelay + 0.08, reflections)):
            early[seconds(at)] += rng.uniform(-0.6, 0.6)
        x = early + 0.5 * tail / (np.sqrt(np.sum(tail ** 2)) + 1e-12) * np.sqrt(RATE * 0.05)
        channels.append(x / np.sqrt(np.sum(x ** 2)))
    stereo = np.stack(channels, axis=1)
    peak = np.max(np.abs(stereo))
    return stereo * min(1.0, 0.9 / peak)
