"""The preset browser's catalogue of the factory presets, shipped with the package for a start
without the web service's catalogue: the categories with a thumbnail each (a small spectrogram
of one of the category's sounds, embedded as a PNG data address so that it shows with no
network), and every preset by its file name with its label, the words that describe its sound."""

import base64
import colorsys
import json
import struct
import wave
import zlib
from pathlib import Path

import numpy as np

from recipes import CATEGORIES, PRESETS, SLUG

THUMBNAIL_SIZE = 96

DESCRIPTIONS = {
    "Whoosh": "Air passes, swipes and risers",
    "Weapon": "Shots, lasers, blades and ricochets",
    "Weather": "Rain, wind and thunder",
    "Vehicle": "Engines through their rpm range",
    "Footsteps": "Steps on gravel, wood, metal, snow and concrete",
    "Cinematic": "Drones, impacts, textures and hand drums",
    "Foley": "Cloth, creaks, glass, paper and percussion",
    "Ambiences": "Rooms, coasts, forests and streets",
    "Interface": "Clicks, beeps and tones",
}


def category_id(category):
    return category.lower()


def png_bytes(rgb):
    """An 8-bit RGB PNG of an (height, width, 3) array; the same array always gives the same bytes."""
    height, width, _ = rgb.shape
    rows = b"".join(b"\x00" + rgb[y].astype(np.uint8).tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def read_mono(path):
    with wave.open(str(path), "rb") as source:
        frames = np.frombuffer(source.readframes(source.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        return frames.reshape(-1, source.getnchannels()).mean(axis=1)


def spectrogram_thumbnail(samples, hue):
    """Log-frequency spectrogram, loud bins bright in the category's hue, low frequencies at the bottom."""
    size = THUMBNAIL_SIZE
    fft = 1024
    length = max(len(samples), fft + size)
    samples = np.pad(samples, (0, length - len(samples)))
    starts = np.linspace(0, length - fft, size).astype(int)
    window = np.hanning(fft)
    spectra = np.abs(np.array([np.fft.rfft(samples[s:s + fft] * window) for s in starts]))
    bins = np.geomspace(2, fft // 2, size + 1).astype(int)
    bands = np.array([spectra[:, lo:max(hi, lo + 1)].mean(axis=1) for lo, hi in zip(bins[:-1], bins[1:])])
    level = 20 * np.log10(bands + 1e-9)
    level = np.clip((level - (level.max() - 60.0)) / 60.0, 0.0, 1.0)[::-1]
    background = np.array(colorsys.hsv_to_rgb(hue, 0.55, 0.18))
    bright = np.array(colorsys.hsv_to_rgb(hue, 0.45, 1.0))
    rgb = background + level[..., None] ** 1.5 * (bright - background)
    return np.round(rgb * 255.0)


def first_sound_of(category, presets=PRESETS):
    for preset in presets:
        if preset["category"] == category:
            for module in preset["modules"]:
                if module.get("samples"):
                    return module["samples"][0]
    return None


def engine_of(preset):
    for module in preset["modules"]:
        if module["type"] == "CoreEngine":
            return "Granular" if module["params"].get("Mode", 0.0) >= 0.25 else "Sampler"
        if module["type"] in ("Vehicle", "Morphane"):
            return module["type"]
    return "Synth"


def subcategory_of(preset):
    """The sound folder of the preset's first sample without its category's name."""
    for module in preset["modules"]:
        if module.get("samples"):
            folder = Path(module["samples"][0]).parent.name
            return folder[len(preset["category"]):].strip() if folder.startswith(preset["category"]) else folder
    return ""


def catalogue_text(assets_root, slug=SLUG, category_names=CATEGORIES, preset_list=PRESETS, descriptions=DESCRIPTIONS):
    """The factory package's catalogue, or another package's from its own tables."""
    categories = []
    for index, category in enumerate(category_names):
        sound = first_sound_of(category, preset_list)
        samples = read_mono(assets_root / sound) if sound else np.zeros(48000)
        thumbnail = png_bytes(spectrogram_thumbnail(samples, index / len(category_names)))
        categories.append({category_id(category): {
            "name": category,
            "description": descriptions[category],
            "thumbnailUrl": "data:image/png;base64," + base64.b64encode(thumbnail).decode("ascii"),
        }})

    presets = {category_id(c): [] for c in category_names}
    for preset in preset_list:
        engine = engine_of(preset)
        presets[category_id(preset["category"])].append({
            "name": preset["name"],
            "label": preset["label"],
            "subcategory": subcategory_of(preset),
            "engine": engine,
            "package": slug,
            "sampleUrl": "",
            "description": f"{engine}: " + ", ".join(preset["tags"]),
            "thumbnailUrl": "",
            "tags": preset["tags"],
        })

    return json.dumps({"version": "2", "categories": categories, "presets": presets}, ensure_ascii=False, indent=1)
