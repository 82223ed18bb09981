"""The web service's tables: its installable packages (sound folders, presets, list entries) and
its sound library (procedural takes and Debian recordings)."""

from recipes import engine, fx, preset

RELEASED_AT = "2026-12-01T09:00:00Z"
FACTORY_ENTRY = {
    "name": "Factory Content",
    "desc": "The sounds, presets and templates that come with Vardel Studio.",
    "tags": ["Factory Content"],
    "hue": 0.58,
}


def numbered(stem, count):
    return [f"{stem} {k:02d}" for k in range(1, count + 1)]


def package_assets(slug, folders, folder, count=None):
    return [f"{slug}/{folder}/{name}.wav" for name in folders[folder][2][:count]]


# ---- packages -------------------------------------------------------------------------------
# Each: list entry fields, sound folders (folder -> (category, (recipe, arguments...), names);
# the recipes of sounds.py and service_sounds.py, every take cut to `length` seconds when
# given as ("take", length, recipe, arguments...)), their files' descriptions, and presets built
# from recipes.preset.

QUIET = "quiet-places"
QUIET_FOLDERS = {
    "Ambience Rain": ("Weather", ("rain", 4.0, 250), numbered("Rain on Leaves", 2)),
    "Ambience Wind": ("Weather", ("wind", 4.0), numbered("Night Wind", 2)),
    "Ambience Water": ("Ambiences", ("stream", 4.0), numbered("Forest Stream", 2)),
    "Ambience Fire": ("Ambiences", ("fire", 4.0), numbered("Campfire", 2)),
    "Ambience Rooms": ("Ambiences", ("hum", 3.0), numbered("Machine Room Hum", 2)),
}

# The broadcast-wave descriptions of each folder's files, as recipes.SOUND_DESCRIPTIONS.
QUIET_SOUND_DESCRIPTIONS = {
    "Ambience Rain": "light rain, gentle rainfall, drizzle, soft raindrops, rain on foliage, patter",
    "Ambience Wind": "wind, soft breeze, gentle gusts, night air, blowing air, calm",
    "Ambience Water": "stream, brook, running water, creek, babbling water, river",
    "Ambience Fire": "fire, crackling fire, fireplace, crackle, burning wood, flames",
    "Ambience Rooms": "hum, machine hum, electrical hum, mains buzz, server room, room tone",
}

IMPACTS = "impacts-and-foley"
IMPACT_FOLDERS = {
    "Impacts Metal": ("Cinematic", ("metal_hit",), numbered("Metal Clang", 5)),
    "Impacts Heavy": ("Cinematic", ("impact", 1.5, 50.0), numbered("Heavy Hit", 4)),
    "Impacts Sub Drops": ("Cinematic", ("sub_drop",), numbered("Sub Drop", 3)),
    "Foley Knocks": ("Foley", ("knock",), numbered("Door Knock", 5)),
    "Foley Debris": ("Foley", ("debris", 1.6), numbered("Falling Debris", 3)),
    "Foley Drips": ("Foley", ("drip",), numbered("Water Drip", 5)),
}

IMPACT_SOUND_DESCRIPTIONS = {
    "Impacts Metal": "metal clang, struck metal, metallic impact, clank, ringing hit, bell-like",
    "Impacts Heavy": "heavy impact, boom, hit, slam, trailer hit, thud",
    "Impacts Sub Drops": "sub drop, sub bass, bass drop, low boom, downer, trailer",
    "Foley Knocks": "door knock, knocking, knock on wood, wooden door, knuckles",
    "Foley Debris": "debris, rubble, falling rocks, crumble, collapse, stones",
    "Foley Drips": "water drip, drop, dripping, droplet, plop, leaky tap",
}

PACKAGES = [
    {
        "name": "Quiet Places",
        "slug": QUIET,
        "desc": "Soft rain on leaves, night wind, a forest stream, a campfire and humming machine rooms.",
        "tags": ["ambience", "loops", "nature"],
        "categories": ["Ambiences", "Weather"],
        "descriptions": {"Ambiences": "Streams, fires and quiet rooms", "Weather": "Gentle rain and night wind"},
        "hue": 0.36,
        "folders": QUIET_FOLDERS,
        "sound_descriptions": QUIET_SOUND_DESCRIPTIONS,
        "presets": [
            preset("Weather", "Rain on Leaves", "Gentle rain on leaves",
                   [engine("Granular", package_assets(QUIET, QUIET_FOLDERS, "Ambience Rain"), -16.0)], ["rain", "leaves", "soft"]),
            preset("Weather", "Night Wind", "Soft wind at night",
                   [engine("Granular", package_assets(QUIET, QUIET_FOLDERS, "Ambience Wind"), -18.0), fx("Filter", Mode=0.0, Cutoff=2500.0)],
                   ["wind", "night"]),
            preset("Ambiences", "Forest Stream", "Babbling forest stream",
                   [engine("Morphane", package_assets(QUIET, QUIET_FOLDERS, "Ambience Water"))], ["water", "stream", "forest"]),
            preset("Ambiences", "Campfire", "Crackling campfire",
                   [engine("Granular", package_assets(QUIET, QUIET_FOLDERS, "Ambience Fire")), fx("XYPadPolar")], ["fire", "crackle"]),
            preset("Ambiences", "Machine Room", "Humming machine room",
                   [engine("Morphane", package_assets(QUIET, QUIET_FOLDERS, "Ambience Rooms")), fx("MoogVcf", Cutoff=1200.0, Resonance=0.2)],
                   ["hum", "machine", "room tone"]),
        ],
    },
    {
        "name": "Impacts and Foley",
        "slug": IMPACTS,
        "desc": "Metal clangs, heavy hits and sub drops for trailers; door knocks, debris and drips for the foley track.",
        "tags": ["impacts", "foley", "trailer"],
        "categories": ["Cinematic", "Foley"],
        "descriptions": {"Cinematic": "Clangs, heavy hits and sub drops", "Foley": "Knocks, debris and drips"},
        "hue": 0.05,
        "folders": IMPACT_FOLDERS,
        "sound_descriptions": IMPACT_SOUND_DESCRIPTIONS,
        "presets": [
            preset("Cinematic", "Metal Clangs", "Ringing metal clangs",
                   [engine("Sampler", package_assets(IMPACTS, IMPACT_FOLDERS, "Impacts Metal"), Robin=1.0), fx("ConvolutionReverb", Mix=0.25)],
                   ["metal", "clang", "impact"]),
            preset("Cinematic", "Heavy Hits", "Heavy booming hits",
                   [engine("Sampler", package_assets(IMPACTS, IMPACT_FOLDERS, "Impacts Heavy"), -16.0, Robin=1.0),
                    fx("Saturation", PreGain=4.0, Mix=0.4)], ["impact", "trailer", "boom"]),
            preset("Cinematic", "Sub Drops", "Sub bass drops",
                   [engine("Sampler", package_assets(IMPACTS, IMPACT_FOLDERS, "Impacts Sub Drops"), Robin=1.0)], ["sub", "drop", "bass"]),
            preset("Foley", "Door Knocks", "Knocking on a wooden door",
                   [engine("Sampler", package_assets(IMPACTS, IMPACT_FOLDERS, "Foley Knocks"), Robin=1.0)], ["door", "knock", "wood"]),
            preset("Foley", "Falling Debris", "Falling rubble and debris",
                   [engine("Granular", package_assets(IMPACTS, IMPACT_FOLDERS, "Foley Debris"))], ["debris", "rubble"]),
            preset("Foley", "Water Drips", "Water dripping in a room",
                   [engine("Sampler", package_assets(IMPACTS, IMPACT_FOLDERS, "Foley Drips"), Robin=1.0), fx("ConvolutionReverb", Mix=0.3)],
                   ["water", "drip"]),
        ],
    },
]

# ---- sound library --------------------------------------------------------------------------
# Procedural groups: (base name, categories, tags, recipe tuple, count, new in this release).
# A sound's id comes from its base name and number, so adding a group keeps every other id.

LIBRARY_TAKES = [
    ("Light Rain", ["Rain"], ["rain", "drops", "weather"], ("rain", 6.0, 250), 4, False),
    ("Heavy Rain", ["Rain"], ["rain", "downpour", "storm"], ("rain", 6.0, 1500), 3, False),
    ("Wind Gust", ["Wind"], ["wind", "gust", "weather"], ("wind", 5.0), 4, False),
    ("Thunder Roll", ["Thunder"], ["thunder", "storm", "rumble"], ("thunder", 4.0), 3, False),
    ("Water Drip", ["Water"], ["water", "drip", "drop"], ("drip",), 4, True),
    ("Stream", ["Water"], ["water", "stream", "river"], ("stream", 6.0), 3, True),
    ("Sea Waves", ["Water", "Ambience"], ["sea", "waves", "coast"], ("sea", 6.0), 3, False),
    ("Fire Crackle", ["Fire"], ["fire", "crackle", "campfire"], ("fire", 6.0), 3, True),
    ("Impact", ["Impacts"], ["impact", "hit", "boom"], ("impact",), 5, False),
    ("Metal Hit", ["Impacts", "Metal"], ["metal", "clang", "hit"], ("metal_hit",), 4, True),
    ("Debris", ["Impacts", "Foley"], ["debris", "rubble", "crumble"], ("debris",), 3, True),
    ("Sub Drop", ["Impacts", "Cinematic"], ["sub", "drop", "bass", "trailer"], ("sub_drop",), 3, True),
    ("Air Whoosh", ["Whooshes"], ["whoosh", "air", "pass by"], ("whoosh",), 5, False),
    ("Fast Whoosh", ["Whooshes"], ["whoosh", "swipe", "fast"], ("whoosh", 0.6), 4, False),
    ("Reverse Whoosh", ["Whooshes"], ["whoosh", "reverse", "suck"], ("reverse_whoosh",), 3, True),
    ("Riser", ["Whooshes", "Cinematic"], ["riser", "build", "tension"], ("riser",), 3, False),
    ("Cloth Rustle", ["Foley"], ["cloth", "rustle", "movement"], ("cloth",), 3, False),
    ("Wood Creak", ["Foley"], ["creak", "wood", "door"], ("creak",), 3, False),
    ("Glass Clink", ["Foley"], ["glass", "clink"], ("glass",), 3, False),
    ("Paper Handling", ["Foley"], ["paper", "crumple"], ("paper",), 3, False),
    ("Door Knock", ["Foley"], ["door", "knock", "wood"], ("knock",), 4, True),
    ("Gravel Step", ["Footsteps"], ["footsteps", "gravel"], ("footstep", "Gravel"), 2, False),
    ("Wood Step", ["Footsteps"], ["footsteps", "wood"], ("footstep", "Wood"), 2, False),
    ("Snow Step", ["Footsteps"], ["footsteps", "snow"], ("footstep", "Snow"), 2, False),
    ("Concrete Step", ["Footsteps"], ["footsteps", "concrete"], ("footstep", "Concrete"), 2, False),
    ("Metal Step", ["Footsteps"], ["footsteps", "metal"], ("footstep", "Metal"), 2, False),
    ("UI Click", ["UI"], ["click", "button", "interface"], ("click",), 4, False),
    ("UI Beep", ["UI"], ["beep", "interface"], ("beep",), 4, False),
    ("UI Confirm", ["UI"], ["confirm", "chime", "success"], ("confirm",), 3, True),
    ("UI Error", ["UI"], ["error", "chime", "fail"], ("error",), 3, True),
    ("Dark Drone", ["Drones"], ["drone", "dark", "pad"], ("drone", 8.0), 4, False),
    ("Shimmer Texture", ["Drones"], ["texture", "shimmer", "grains"], ("texture", 6.0), 3, False),
    ("Electric Hum", ["Drones", "Machines"], ["hum", "electric", "mains"], ("hum", 5.0), 3, True),
    ("Room Tone", ["Ambience"], ["room tone", "interior", "quiet"], ("bed", "room_tone", 8.0), 2, False),
    ("Forest Birds", ["Ambience"], ["forest", "birds", "nature"], ("bed", "forest", 8.0), 2, False),
    ("City Street", ["Ambience"], ["city", "traffic", "street"], ("bed", "city", 8.0), 2, False),
    ("Engine Rev", ["Vehicles"], ["engine", "car", "rev"], ("engine_sweep",), 3, False),
    ("Engine Idle", ["Vehicles"], ["engine", "idle"], ("engine_idle",), 2, False),
    ("Gunshot", ["Weapons"], ["gun", "shot"], ("gunshot",), 3, False),
    ("Laser Blast", ["Weapons", "Sci-Fi"], ["laser", "sci-fi", "blast"], ("laser",), 3, False),
    ("Blade Swing", ["Weapons"], ["sword", "blade", "swing"], ("blade",), 3, False),
]

FREEDESKTOP = "/usr/share/sounds/freedesktop/stereo"
YARU = "/usr/share/sounds/Yaru/stereo"
GIMME_A_HAND = "/usr/share/hydrogen/data/drumkits/Gimme A Hand 1.0"
AUDIOPHOB = "/usr/share/hydrogen/data/drumkits/Audiophob"
CIRC_AFRIQUE = "/usr/share/hydrogen/data/drumkits/circAfrique v4"

# Recording groups: (Debian package, licence, source folder, categories, tags,
# [(source file, name)], new in this release). Licences as each package's copyright file gives
# them for those files.
LIBRARY_RECORDINGS = [
    ("sound-theme-freedesktop", "CC-BY-3.0", FREEDESKTOP, ["UI"], ["notification", "bell", "interface"], [
        ("bell.oga", "Desk Bell"), ("complete.oga", "Task Complete"), ("trash-empty.oga", "Trash Empty"),
    ], False),
    ("sound-theme-freedesktop", "CC-BY-SA-3.0", FREEDESKTOP, ["UI"], ["notification", "interface"], [
        ("device-added.oga", "Device Added"), ("device-removed.oga", "Device Removed"), ("power-plug.oga", "Power Plug"),
        ("power-unplug.oga", "Power Unplug"), ("message.oga", "Message Pop"), ("audio-volume-change.oga", "Volume Tick"),
        ("network-connectivity-established.oga", "Connected"), ("network-connectivity-lost.oga", "Disconnected"),
        ("suspend-error.oga", "Alert Buzz"), ("alarm-clock-elapsed.oga", "Alarm Clock"),
    ], False),
    ("sound-theme-freedesktop", "CC-BY-SA-3.0", FREEDESKTOP, ["Foley"], ["camera", "shutter", "mechanism"], [
        ("camera-shutter.oga", "Camera Shutter"), ("screen-capture.oga", "Camera Shutter Soft"),
    ], False),
    ("sound-theme-freedesktop", "GPL-2+", FREEDESKTOP, ["UI"], ["phone", "ring", "tone"], [
        ("phone-incoming-call.oga", "Phone Ring"), ("phone-outgoing-calling.oga", "Phone Calling"),
        ("phone-outgoing-busy.oga", "Phone Busy"), ("message-new-instant.oga", "Instant Message"),
    ], False),
    ("yaru-theme-sound", "CC-BY-SA-4.0", YARU, ["UI"], ["notification", "chime", "interface"], [
        ("bell.oga", "Soft Bell"), ("complete.oga", "Chime Complete"), ("dialog-error.oga", "Chime Error"),
        ("dialog-question.oga", "Chime Question"), ("dialog-warning.oga", "Chime Warning"), ("message.oga", "Chime Message"),
        ("message-new-email.oga", "Chime Mail"), ("battery-low.oga", "Chime Low"), ("device-added.oga", "Chime Plug In"),
        ("device-removed.oga", "Chime Plug Out"), ("trash-empty.oga", "Chime Trash"),
        ("desktop-login.oga", "Startup Swell"), ("system-ready.oga", "Ready Swell"), ("desktop-logoff.oga", "Shutdown Swell"),
    ], True),
    ("hydrogen-drumkits", "GPL-2 (Gimme A Hand kit)", GIMME_A_HAND, ["Foley"], ["hands", "body", "percussion"], [
        ("Fingersnap-Med.wav", "Finger Snap"), ("Fingersnap-Hardest.wav", "Finger Snap Hard"),
        ("HandClap-Med.wav", "Hand Clap"), ("HandClap-Hardest.wav", "Hand Clap Hard"),
        ("Maraca-Med.wav", "Maraca Shake"), ("Clave-Med.wav", "Wood Clave"), ("Cowbell-Med.wav", "Cowbell"),
        ("CajonSlaps-Hard.wav", "Box Slap"), ("CajonThumps-Hard.wav", "Box Thump"),
    ], True),
    ("hydrogen-drumkits", "CC0-1.0 (Audiophob kit)", AUDIOPHOB, ["Impacts"], ["hit", "percussion"], [
        ("124101__connersaw8__crash.wav", "Cymbal Crash"), ("16336__sstokes__ss-ht-crunchtime.wav", "Crunch Hit"),
        ("99930__menegass__noise-tom0.wav", "Noise Hit"), ("156272__dayvonjersen__fxshake5.wav", "Shaker Burst"),
    ], False),
    ("hydrogen-drumkits", "CC-BY-SA-3.0 (circAfrique kit)", CIRC_AFRIQUE, ["Impacts", "Cinematic"], ["drum", "hand drum", "hit"], [
        ("Djembe1 Bass.wav", "Djembe Boom"), ("Dununba1 Head Hit.wav", "Deep Drum Hit"), ("Dununba1 Bell.wav", "Iron Bell"),
    ], False),
]

# The longest recording master; previews are cut to PREVIEW_SECONDS.
RECORDING_SECONDS = 10.0
PREVIEW_SECONDS = 10.0
