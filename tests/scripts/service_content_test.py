#!/usr/bin/python3
"""The web service's content (factory/make_service_content.py): the archives in the installer's
layout, the library's sound formats and licences, and, when the build made it (argument: the
build's tests folder, VARDEL_RELEASE_BUILD's, or VARDEL_SERVICE_CONTENT), the made content itself."""

import hashlib
import json
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import wave
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "factory"))

import make_service_content as content  # noqa: E402
from service_recipes import LIBRARY_RECORDINGS, PACKAGES  # noqa: E402

FREE_LICENCES = ("CC0", "CC-BY-", "CC-BY-SA-", "GPL-2", "GPL-3")
SAFE_SLUG = re.compile(r"^[A-Za-z0-9_-][A-Za-z0-9._-]*$")


def built_content():
    if os.environ.get("VARDEL_SERVICE_CONTENT"):
        return Path(os.environ["VARDEL_SERVICE_CONTENT"])
    # The test command makes it in its release build, beside the shipped service.
    if os.environ.get("VARDEL_RELEASE_BUILD"):
        return Path(os.environ["VARDEL_RELEASE_BUILD"]) / "service" / "content"
    if len(sys.argv) > 1:
        return Path(sys.argv[1]).resolve().parent / "service" / "content"
    return None


def wav_format(data_or_path):
    with wave.open(data_or_path, "rb") as w:
        return w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()


def bext_description(data):
    """The Description field of a WAV file's "bext" chunk (up to its first zero), or None."""
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if kind == b"bext":
            return data[at + 8:at + 8 + 256].split(b"\0")[0].decode("ascii")
        at += 8 + size + (size & 1)
    return None


def make_work():
    """The packages' sources in a fresh folder, with stand-ins for the presets the product writes."""
    work = Path(tempfile.mkdtemp(prefix="service-content-"))
    with content.Pool(os.cpu_count() or 1) as pool:
        content.make_package_sources(work, pool)
    for package in PACKAGES:
        for preset in package["presets"]:
            path = work / package["slug"] / "Presets" / preset["category"] / f"{preset['name']}.vsp"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f"<PRESET name=\"{preset['name']}\"/>", encoding="utf-8")
    return work


class ArchiveLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = make_work()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def archive(self, package, name, work=None):
        path = self.work / name
        content.write_zip(path, content.package_archive(work or self.work, package))
        return path

    def test_every_listed_file_is_below_the_slug_folder(self):
        for package in PACKAGES:
            slug = package["slug"]
            with self.subTest(slug), zipfile.ZipFile(self.archive(package, f"{slug}.zip")) as archive:
                names = archive.namelist()
                self.assertRegex(slug, SAFE_SLUG)
                self.assertTrue(all(n.startswith(slug + "/") and ".." not in n.split("/") for n in names), names)
                manifest = json.loads(archive.read(f"{slug}/manifest.json"))
                self.assertEqual((manifest["slug"], manifest["name"]), (slug, package["name"]))
                self.assertRegex(manifest["version"], r"^\d+(\.\d+)*$")
                resources = manifest["resources"][0]
                self.assertGreaterEqual(len(resources["presets"]), 3)
                self.assertFalse(manifest["assets_only"])
                for preset in resources["presets"]:
                    self.assertIn(f"{slug}/Presets/{preset}", names)
                for asset in resources["audio_assets"]:
                    self.assertTrue(asset.startswith(slug + "/"), asset)
                    self.assertIn(f"{slug}/Factory Assets/{asset}", names)
                    rate, width, channels, frames = wav_format(archive.open(f"{slug}/Factory Assets/{asset}"))
                    self.assertEqual((rate, width), (48000, 2))
                    self.assertGreater(frames, 0)
                self.assertEqual(len(names), 1 + len(resources["presets"]) + len(resources["audio_assets"]))
                self.assertLess(sum(i.compress_size for i in archive.infolist()), 5 * 1024 * 1024)

    def test_presets_play_the_package_own_assets(self):
        for package in PACKAGES:
            listed = {relative for relative, _, _ in content.asset_list(package)}
            for preset in package["presets"]:
                samples = [s for module in preset["modules"] for s in module.get("samples", [])]
                self.assertTrue(samples, preset["name"])
                self.assertLessEqual(set(samples), listed, preset["name"])

    def test_sounds_carry_their_folder_description_and_presets_a_label_beyond_the_name(self):
        for package in PACKAGES:
            root = self.work / package["slug"]
            for relative, _, _ in content.asset_list(package):
                with self.subTest(relative):
                    data = (root / content.ASSETS / relative).read_bytes()
                    self.assertEqual(bext_description(data), package["sound_descriptions"][Path(relative).parent.name])
            catalogue = json.loads((root / "presetCatalogue.json").read_text(encoding="utf-8"))
            for preset in (p for presets in catalogue["presets"].values() for p in presets):
                self.assertNotEqual(preset["label"].lower(), preset["name"].lower(), preset["name"])

    def test_sources_made_again_give_the_same_archives(self):
        again = make_work()
        self.addCleanup(shutil.rmtree, again)
        for package in PACKAGES:
            first, second = self.archive(package, "first.zip"), self.archive(package, "second.zip", again)
            self.assertEqual(first.read_bytes(), second.read_bytes(), package["slug"])


class Library(unittest.TestCase):
    def test_at_least_a_hundred_sounds_with_distinct_ids(self):
        items = content.library_items()
        self.assertGreaterEqual(len(items), 100)
        self.assertEqual(len({content.sound_id(item[0]) for item in items}), len(items))

    def test_recordings_are_freely_licensed_and_installed_by_the_package_list(self):
        listed = set((REPO / "scripts" / "packages.txt").read_text(encoding="utf-8").split())
        for package, licence, _, _, _, _, _ in LIBRARY_RECORDINGS:
            self.assertIn(package, listed)
            self.assertTrue(licence.startswith(FREE_LICENCES), licence)

    def test_master_and_preview_formats(self):
        items = content.library_items()
        take = next(i for i in items if i[4] is not None and i[4][0] == "bed")
        recording = next(i for i in items if i[5] is not None)
        out = Path(tempfile.mkdtemp(prefix="service-sounds-"))
        self.addCleanup(shutil.rmtree, out)
        for item in (take, recording):
            with self.subTest(item[0]):
                entry, licences = content.make_sound((out, item))
                ident = content.sound_id(item[0])
                self.assertEqual(entry["id"], ident)
                master = out / "sounds" / "masters" / f"{ident}.wav"
                preview = out / "sounds" / "previews" / f"{ident}.wav"
                rate, width, channels, frames = wav_format(str(master))
                self.assertEqual((rate, width), (48000, 3))
                self.assertIn(channels, (1, 2))
                self.assertAlmostEqual(entry["duration"], frames / rate, places=3)
                rate, width, channels, frames = wav_format(str(preview))
                self.assertEqual((rate, width, channels), (22050, 2, 1))
                self.assertLessEqual(frames / rate, 10.0)
                self.assertAlmostEqual(frames / rate, min(entry["duration"], 10.0), delta=0.01)
                self.assertEqual(len(licences), 0 if item[5] is None else 2)
                before = master.read_bytes() + preview.read_bytes()
                content.make_sound((out, item))
                self.assertEqual(master.read_bytes() + preview.read_bytes(), before)
        self.assertEqual(wav_format(str(out / "sounds" / "masters" / f"{content.sound_id(take[0])}.wav"))[2], 2)


@unittest.skipUnless(built_content() and (built_content() / "packages.json").is_file(), "the build made no service content")
class MadeContent(unittest.TestCase):
    def setUp(self):
        self.root = built_content()

    def test_package_list(self):
        entries = json.loads((self.root / "packages.json").read_text(encoding="utf-8"))
        self.assertEqual(entries[0]["slug"], "DIZadozed")
        self.assertEqual((entries[0]["archive"], entries[0]["checksum"]), ("", ""))
        self.assertGreaterEqual(len(entries), 3)
        fields = {"name", "slug", "desc", "version", "audio_quality", "released_at", "tags", "categories", "requirements",
                  "pkg_size", "checksum", "archive", "thumbnail"}
        for entry in entries:
            with self.subTest(entry["slug"]):
                self.assertEqual(set(entry), fields)
                self.assertRegex(entry["pkg_size"], r"^\d+\.\d MB$")
                catalogue = json.loads((self.root / "presets" / f"{entry['slug']}.json").read_text(encoding="utf-8"))
                self.assertEqual(catalogue["version"], "2")
                png = (self.root / entry["thumbnail"]).read_bytes()
                self.assertEqual(struct.unpack(">II", png[16:24]), (264, 264))
                if entry["archive"]:
                    self.assertEqual(entry["archive"], f"packages/{entry['slug']}.zip")
                    data = (self.root / entry["archive"]).read_bytes()
                    self.assertEqual(hashlib.md5(data).hexdigest(), entry["checksum"])
                    names = [p["name"] for presets in catalogue["presets"].values() for p in presets]
                    with zipfile.ZipFile(self.root / entry["archive"]) as archive:
                        listed = json.loads(archive.read(f"{entry['slug']}/manifest.json"))["resources"][0]["presets"]
                    self.assertEqual(sorted(names), sorted(Path(p).stem for p in listed))

    def test_sound_list_and_licences(self):
        sounds = json.loads((self.root / "sounds.json").read_text(encoding="utf-8"))
        self.assertGreaterEqual(len(sounds), 100)
        licences = (self.root / "LICENSES").read_text(encoding="utf-8")
        for sound in sounds:
            for kind in ("masters", "previews"):
                self.assertTrue((self.root / "sounds" / kind / f"{sound['id']}.wav").is_file(), sound)
            recorded = sound["source"].startswith("Debian package ")
            self.assertEqual(f"sounds/masters/{sound['id']}.wav\t" in licences, recorded, sound["name"])
        self.assertEqual(len(list((self.root / "sounds" / "masters").iterdir())), len(sounds))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
