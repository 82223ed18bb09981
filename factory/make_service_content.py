#!/usr/bin/python3
"""Makes the web service's content from the recipes of this folder (service_recipes.py) and
freely licensed Debian recordings. Three steps, each run by the build when its inputs change:

  packages WORK                          each package's audio, preset recipes and preset
                                         catalogue into WORK/<slug>
  sounds OUT LICENCES                    the sound library (OUT/sounds.json and
                                         OUT/sounds/{previews,masters}/<id>.wav), and its
                                         recordings' licence lines into the file LICENCES
  finish FACTORY OUT WORK LICENCES       the archives, thumbnails and lists: OUT/packages.json,
                                         OUT/packages/, OUT/presets/ and OUT/LICENSES

Between the first and the last step the product writes each package's presets into
WORK/<slug>/Presets (vardel_factory_tool presets). The same inputs always give the same bytes."""

import colorsys
import hashlib
import json
import os
import shutil
import subprocess
import sys
import wave
import zipfile
from multiprocessing import Pool
from pathlib import Path

import numpy as np
from scipy import signal

import service_sounds
import sounds
from catalogue import catalogue_text, first_sound_of, png_bytes, read_mono
from make_content import seed_of, write_wav
from service_recipes import (FACTORY_ENTRY, LIBRARY_RECORDINGS, LIBRARY_TAKES, PACKAGES, PREVIEW_SECONDS, RECORDING_SECONDS,
                             RELEASED_AT)

PREVIEW_RATE = 22050
THUMBNAIL_SIZE = 264
ZIP_TIME = (2026, 12, 1, 0, 0, 0)
ASSETS = "Factory Assets"


def recipe(kind):
    return getattr(service_sounds, kind, None) or getattr(sounds, kind)


def render(key, recipe_tuple):
    """One take of a recipe, seeded by its key."""
    kind, *arguments = recipe_tuple
    return recipe(kind)(np.random.default_rng(seed_of(key)), *arguments)


# ---- packages -------------------------------------------------------------------------------

def asset_list(package):
    return [(f"{package['slug']}/{folder}/{name}.wav", category, recipe_tuple)
            for folder, (category, recipe_tuple, names) in package["folders"].items() for name in names]


def make_package_asset(job):
    root, relative, recipe_tuple, description = job
    write_wav(root / ASSETS / relative, render(relative, recipe_tuple), description)


def make_package_sources(work, pool):
    jobs = [(work / package["slug"], relative, recipe_tuple, package["sound_descriptions"][Path(relative).parent.name])
            for package in PACKAGES for relative, _, recipe_tuple in asset_list(package)]
    pool.map(make_package_asset, jobs, chunksize=1)
    for package in PACKAGES:
        write_package_lists(work / package["slug"], package)


def write_package_lists(root, package):
    (root / "presets.json").write_text(json.dumps(package["presets"], indent=1), encoding="utf-8")
    catalogue = catalogue_text(root / ASSETS, package["slug"], package["categories"], package["presets"], package["descriptions"])
    (root / "presetCatalogue.json").write_text(catalogue, encoding="utf-8")


def manifest_text(package):
    presets = [f"{p['category']}/{p['name']}.vsp" for p in package["presets"]]
    manifest = {
        "manifest_version": 1,
        "name": package["name"],
        "slug": package["slug"],
        "version": "1.0.0",
        "description": package["desc"],
        "categories": package["categories"],
        "tags": package["tags"],
        "author": "Vardel",
        "resources": [{"presets": presets, "images": [], "audio_assets": [relative for relative, _, _ in asset_list(package)]}],
        "assets_only": not presets,
    }
    return json.dumps(manifest, ensure_ascii=False, indent=1)


def write_zip(path, entries):
    """A zip of (name, bytes) in the given order, with fixed times and modes."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            archive.writestr(info, data, compresslevel=6)


def package_archive(work, package):
    """The installer's layout: the slug as top folder, its manifest, the audio below
    "Factory Assets" and the presets below "Presets"."""
    slug = package["slug"]
    root = work / slug
    entries = [(f"{slug}/manifest.json", manifest_text(package).encode("utf-8"))]
    for preset in package["presets"]:
        relative = f"{preset['category']}/{preset['name']}.vsp"
        source = root / "Presets" / relative
        if not source.is_file():
            raise SystemExit(f"missing preset {source} (vardel_factory_tool presets writes it)")
        entries.append((f"{slug}/Presets/{relative}", source.read_bytes()))
    for relative, _, _ in asset_list(package):
        entries.append((f"{slug}/{ASSETS}/{relative}", (root / ASSETS / relative).read_bytes()))
    return entries


def size_text(size):
    return f"{size / (1024 * 1024):.1f} MB"


def thumbnail(samples, hue):
    """A square tile in the package's hue: a soft gradient, a ring, and the loudness of one of its
    sounds as mirrored bars across the middle."""
    size = THUMBNAIL_SIZE
    y, x = np.mgrid[0:size, 0:size] / (size - 1)
    top, bottom = np.array(colorsys.hsv_to_rgb(hue, 0.55, 0.42)), np.array(colorsys.hsv_to_rgb(hue, 0.65, 0.12))
    rgb = top + (bottom - top) * ((x + y) / 2)[..., None]

    radius = np.hypot(x - 0.5, y - 0.5)
    ring = np.clip(1 - np.abs(radius - 0.38) / 0.012, 0, 1)[..., None]
    bright = np.array(colorsys.hsv_to_rgb(hue, 0.35, 1.0))
    rgb = rgb + ring * 0.35 * (bright - rgb)

    bars = 33
    chunks = np.array_split(np.abs(samples) if len(samples) else np.zeros(bars), bars)
    level = np.array([np.sqrt(np.mean(c ** 2)) if len(c) else 0.0 for c in chunks])
    level = np.clip(1 + 20 * np.log10(level / (level.max() + 1e-12) + 1e-12) / 36, 0, 1)
    left, width = 0.14, 0.72
    slot = (x - left) / width * bars
    column = np.clip(slot[0].astype(int), 0, bars - 1)
    inside = (np.abs(y - 0.5) <= 0.02 + 0.22 * level[column][None, :]) & (slot % 1 < 0.6) & (slot >= 0) & (slot < bars)
    rgb = np.where(inside[..., None], 0.2 * rgb + 0.8 * bright, rgb)
    return png_bytes(np.round(np.clip(rgb, 0, 1) * 255.0))


def package_entry(name, slug, desc, version, categories, tags, size, checksum, archive, thumbnail_path, quality):
    return {"name": name, "slug": slug, "desc": desc, "version": version, "audio_quality": quality, "released_at": RELEASED_AT,
            "tags": tags, "categories": categories, "requirements": {}, "pkg_size": size_text(size), "checksum": checksum,
            "archive": archive, "thumbnail": thumbnail_path}


def factory_entry(factory, out):
    manifest = json.loads((factory / "manifest.json").read_text(encoding="utf-8"))
    slug = manifest["slug"]
    size = sum(p.stat().st_size for p in sorted(factory.rglob("*")) if p.is_file())
    shutil.copyfile(factory / ASSETS / slug / "presetCatalogue.json", out / "presets" / f"{slug}.json")
    sound = first_sound_of(manifest["categories"][0])
    (out / "packages" / f"{slug}.png").write_bytes(thumbnail(read_mono(factory / ASSETS / sound), FACTORY_ENTRY["hue"]))
    return package_entry(FACTORY_ENTRY["name"], slug, FACTORY_ENTRY["desc"], manifest["version"], manifest["categories"],
                         FACTORY_ENTRY["tags"], size, "", "", f"packages/{slug}.png", "16-bit / 48 kHz")


def finish(factory, out, work, licences):
    for folder in ("packages", "presets"):
        shutil.rmtree(out / folder, ignore_errors=True)
        (out / folder).mkdir(parents=True)

    entries = [factory_entry(factory, out)]
    for package in PACKAGES:
        slug = package["slug"]
        archive = out / "packages" / f"{slug}.zip"
        write_zip(archive, package_archive(work, package))
        data = archive.read_bytes()
        first = asset_list(package)[0][0]
        (out / "packages" / f"{slug}.png").write_bytes(thumbnail(read_mono(work / slug / ASSETS / first), package["hue"]))
        shutil.copyfile(work / slug / "presetCatalogue.json", out / "presets" / f"{slug}.json")
        entries.append(package_entry(package["name"], slug, package["desc"], "1.0.0", package["categories"], package["tags"],
                                     len(data), hashlib.md5(data).hexdigest(), f"packages/{slug}.zip", f"packages/{slug}.png",
                                     "16-bit / 48 kHz"))
    (out / "packages.json").write_text(json.dumps(entries, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")

    lines = ["Recorded files of the web service's content, one a line: the file, the Debian package it comes from,",
             "its licence and the installed source file, separated by tabs.", ""]
    lines += licences.read_text(encoding="utf-8").splitlines()
    lines += ["", "Every other sound, preview and package asset is made by the content build's own recipes",
              "(factory/sounds.py, factory/service_sounds.py) and belongs to this product. The factory package's",
              "recordings are listed in its own Factory Assets/DIZadozed/LICENSES."]
    (out / "LICENSES").write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"made {len(entries)} package entries ({len(PACKAGES)} archives) in {out}")


# ---- sound library --------------------------------------------------------------------------

def write_wav24(path, samples):
    """24-bit PCM at 48 kHz, mono or stereo (frames x channels)."""
    path.parent.mkdir(parents=True, exist_ok=True)
    data = np.asarray(samples, dtype=np.float64)
    channels = 1 if data.ndim == 1 else data.shape[1]
    pcm = np.clip(np.round(data.reshape(-1) * 8388607.0), -8388608, 8388607).astype("<i4")
    with wave.open(str(path), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(3)
        out.setframerate(sounds.RATE)
        out.writeframes(pcm.view(np.uint8).reshape(-1, 4)[:, :3].tobytes())


def read_wav(path):
    """Frames x channels as floats, and the rate, of 16- or 24-bit PCM."""
    with wave.open(str(path), "rb") as source:
        width, channels, rate = source.getsampwidth(), source.getnchannels(), source.getframerate()
        raw = np.frombuffer(source.readframes(source.getnframes()), dtype=np.uint8)
    if width == 3:
        padded = np.zeros((len(raw) // 3, 4), dtype=np.uint8)
        padded[:, 1:] = raw.reshape(-1, 3)
        values = padded.view("<i4").reshape(-1) / 2147483648.0
    else:
        values = raw.view("<i2") / 32768.0
    return values.reshape(-1, channels), rate


def write_preview(path, frames):
    """A mono 16-bit preview at PREVIEW_RATE of at most PREVIEW_SECONDS."""
    mono = frames.mean(axis=1) if frames.ndim == 2 else frames
    mono = signal.resample_poly(mono[:int(PREVIEW_SECONDS * sounds.RATE)], 147, 320)
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(PREVIEW_RATE)
        out.writeframes(np.clip(np.round(mono * 32767.0), -32768, 32767).astype("<i2").tobytes())


def sound_id(name):
    return 100000 + int.from_bytes(hashlib.sha256(("sound:" + name).encode()).digest()[:8], "little") % 900000


def library_items():
    """Every sound of the library: (name, categories, tags, new, recipe tuple or None, recording or None)."""
    items = []
    for stem, categories, tags, recipe_tuple, count, new in LIBRARY_TAKES:
        for k in range(1, count + 1):
            items.append((f"{stem} {k:02d}", categories, tags, new, recipe_tuple, None))
    for package, licence, folder, categories, tags, files, new in LIBRARY_RECORDINGS:
        for source, name in files:
            items.append((name, categories, tags, new, None, (package, licence, str(Path(folder) / source))))
    return items


def make_sound(job):
    out, item = job
    name, categories, tags, new, recipe_tuple, recording = item
    ident = sound_id(name)
    master = out / "sounds" / "masters" / f"{ident}.wav"
    if recording is None:
        samples = render("library/" + name, recipe_tuple)
        write_wav24(master, samples)
        licence, source = "Vardel Studio", f"recipe {recipe_tuple[0]} of the content build"
    else:
        package, licence, source = recording
        if not Path(source).is_file():
            raise SystemExit(f"missing recording {source} (Debian package {package}: scripts/install-deps.sh installs it)")
        channels = min(2, int(subprocess.run(["soxi", "-c", source], check=True, capture_output=True, text=True).stdout))
        raw = subprocess.run(["sox", "-V1", "-D", source, "-t", "f32", "-r", str(sounds.RATE), "-c", str(channels), "-",
                              "trim", "0", str(RECORDING_SECONDS), "norm", "-1"], check=True, capture_output=True).stdout
        frames = np.frombuffer(raw, dtype="<f4").astype(np.float64)
        write_wav24(master, frames if channels == 1 else frames.reshape(-1, channels))
        source = f"Debian package {package}: {source}"
    frames, rate = read_wav(master)
    write_preview(out / "sounds" / "previews" / f"{ident}.wav", frames)
    entry = {"id": ident, "name": name, "file_name": f"{name}.wav", "duration": round(len(frames) / rate, 3), "categories": categories,
             "is_new": new, "tags": tags, "licence": licence, "source": source}
    licence_lines = [] if recording is None else [f"sounds/{kind}/{ident}.wav\t{recording[0]}\t{recording[1]}\t{recording[2]}"
                                                  for kind in ("masters", "previews")]
    return entry, licence_lines


def make_sounds(out, licences):
    shutil.rmtree(out / "sounds", ignore_errors=True)
    items = library_items()
    ids = [sound_id(item[0]) for item in items]
    if len(set(ids)) != len(ids):
        raise SystemExit("two library sounds share a name or an id: rename one")
    with Pool(min(len(items), os.cpu_count() or 1)) as pool:
        made = pool.map(make_sound, [(out, item) for item in items], chunksize=1)
    entries = [entry for entry, _ in made]
    (out / "sounds.json").write_text(json.dumps(entries, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    licences.parent.mkdir(parents=True, exist_ok=True)
    licences.write_text("".join(line + "\n" for _, lines in made for line in lines), encoding="utf-8")
    print(f"made {len(entries)} library sounds in {out}")


def main():
    step, *paths = sys.argv[1:]
    if step == "packages" and len(paths) == 1:
        work = Path(paths[0]).resolve()
        for package in PACKAGES:
            shutil.rmtree(work / package["slug"] / ASSETS, ignore_errors=True)
        with Pool(os.cpu_count() or 1) as pool:
            make_package_sources(work, pool)
        print(f"made the sources of {len(PACKAGES)} packages in {work}")
    elif step == "sounds" and len(paths) == 2:
        make_sounds(Path(paths[0]).resolve(), Path(paths[1]).resolve())
    elif step == "finish" and len(paths) == 4:
        finish(*(Path(p).resolve() for p in paths))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
