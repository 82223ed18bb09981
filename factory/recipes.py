"""The factory package's tables: sound folders and their recipes, Debian recordings, the sounds'
descriptions, impulse responses and presets."""

SLUG = "DIZadozed"
CATEGORIES = ["Whoosh", "Weapon", "Weather", "Vehicle", "Footsteps", "Cinematic", "Foley", "Ambiences", "Interface"]


def numbered(stem, count):
    return [f"{stem} {k:02d}" for k in range(1, count + 1)]


# sound folder -> (category, (recipe, arguments...), file base names)
SOUND_FOLDERS = {
    "Whoosh Air": ("Whoosh", ("whoosh",), numbered("Air Whoosh", 10)),
    "Whoosh Fast": ("Whoosh", ("whoosh", 0.6), numbered("Fast Whoosh", 8)),
    "Whoosh Risers": ("Whoosh", ("riser",), numbered("Riser", 6)),
    "Weapon Shots": ("Weapon", ("gunshot",), numbered("Shot", 8)),
    "Weapon Lasers": ("Weapon", ("laser",), numbered("Laser", 8)),
    "Weapon Blades": ("Weapon", ("blade",), numbered("Blade", 6)),
    "Weather Rain": ("Weather", ("rain",), numbered("Rain", 6)),
    "Weather Heavy Rain": ("Weather", ("rain", 4.0, 1500), numbered("Heavy Rain", 4)),
    "Weather Wind": ("Weather", ("wind",), numbered("Wind", 6)),
    "Weather Thunder": ("Weather", ("thunder",), numbered("Thunder", 4)),
    "Vehicle Engines": ("Vehicle", ("engine_sweep",), numbered("Engine Sweep", 6)),
    "Vehicle Trucks": ("Vehicle", ("engine_sweep", 6.0, 14.0, 60.0, 6), numbered("Truck Sweep", 4)),
    "Vehicle Idle": ("Vehicle", ("engine_idle",), numbered("Idle", 4)),
    "Footsteps Gravel": ("Footsteps", ("footstep", "Gravel"), numbered("Gravel Step", 8)),
    "Footsteps Wood": ("Footsteps", ("footstep", "Wood"), numbered("Wood Step", 8)),
    "Footsteps Metal": ("Footsteps", ("footstep", "Metal"), numbered("Metal Step", 8)),
    "Footsteps Snow": ("Footsteps", ("footstep", "Snow"), numbered("Snow Step", 8)),
    "Footsteps Concrete": ("Footsteps", ("footstep", "Concrete"), numbered("Concrete Step", 8)),
    "Cinematic Drones": ("Cinematic", ("drone",), numbered("Drone", 6)),
    "Cinematic Impacts": ("Cinematic", ("impact",), numbered("Impact", 8)),
    "Cinematic Textures": ("Cinematic", ("texture",), numbered("Texture", 6)),
    "Foley Cloth": ("Foley", ("cloth",), numbered("Cloth", 8)),
    "Foley Creaks": ("Foley", ("creak",), numbered("Creak", 8)),
    "Foley Glass": ("Foley", ("glass",), numbered("Glass", 6)),
    "Foley Paper": ("Foley", ("paper",), numbered("Paper", 6)),
    "Ambiences Room Tone": ("Ambiences", ("bed", "room_tone", 31.0), ["AMBRoom_Quiet Room Tone 01", "AMBRoom_Quiet Room Tone 02"]),
    "Ambiences Sea": ("Ambiences", ("bed", "sea", 31.0), ["AMBSea_Coast Waves 01", "AMBSea_Coast Waves 02"]),
    "Ambiences Forest": ("Ambiences", ("bed", "forest", 31.0), ["AMBForst_Forest Birds 01", "AMBForst_Forest Birds 02"]),
    "Ambiences City": ("Ambiences", ("bed", "city", 31.0), ["AMBUrbn_City Street 01", "AMBUrbn_City Street 02"]),
    "Interface Clicks": ("Interface", ("click",), numbered("Click", 10)),
    "Interface Beeps": ("Interface", ("beep",), numbered("Beep", 10)),
}

HYDROGEN = "/usr/share/hydrogen/data/drumkits"
# sound folder -> (category, Debian package, licence, source folder, [(source file, base name)])
DEBIAN_SOURCES = {
    "Foley Percussion": ("Foley", "hydrogen-drumkits", "CC0-1.0 (Audiophob kit)", f"{HYDROGEN}/Audiophob", [
        ("101450__menegass__tomh.wav", "Tom Hit"),
        ("124101__connersaw8__crash.wav", "Crash"),
        ("124382__cubix__8bit-snare.wav", "Bit Snare"),
        ("156272__dayvonjersen__fxshake5.wav", "Shaker"),
        ("16336__sstokes__ss-ht-crunchtime.wav", "Crunch"),
        ("25671__walter-odington__garage-city-snare-snappy.wav", "Snappy Snare"),
        ("86335__zgump__tom-0105.wav", "Low Tom"),
        ("99930__menegass__noise-tom0.wav", "Noise Tom"),
    ]),
    "Cinematic Hand Drums": ("Cinematic", "hydrogen-drumkits", "CC-BY-SA-3.0 (circAfrique kit)", f"{HYDROGEN}/circAfrique v4", [
        ("Djembe1 Bass.wav", "Djembe Bass 01"), ("Djembe2 Bass.wav", "Djembe Bass 02"),
        ("Djembe1 Slap.wav", "Djembe Slap 01"), ("Djembe3 Slap.wav", "Djembe Slap 02"),
        ("Dununba1 Head Hit.wav", "Dununba Hit"), ("Dununba1 Bell.wav", "Dununba Bell"),
    ]),
}

# sound folder -> the broadcast-wave description of its files: comma-separated words a sound
# designer would search for, ASCII and at most 256 bytes. The text-to-preset index drops a piece
# that holds the (lower-case) name of the preset playing it, so none repeats a preset's name.
SOUND_DESCRIPTIONS = {
    "Whoosh Air": "whoosh, swoosh, air rushing past, fly by, swish, airy transition",
    "Whoosh Fast": "fast whoosh, quick swipe, swish, short swoosh, zip past, transition",
    "Whoosh Risers": "riser, rising sweep, build-up, tension, uplifter, rising tone",
    "Weapon Shots": "gunshot, gunfire, gun blast, firearm, pistol shot, bang",
    "Weapon Lasers": "laser, laser gun, sci-fi blaster, zap, ray gun, pew",
    "Weapon Blades": "sword swing, blade swish, knife slash, metal ring, slice, swoosh",
    "Weather Rain": "rain, raindrops, rainfall, drizzle, light rain, drops on a roof",
    "Weather Heavy Rain": "rain, heavy rainfall, downpour, storm, pouring rain, rainstorm",
    "Weather Wind": "wind, gusty wind, wind gusts, wind howl, blowing air, breeze",
    "Weather Thunder": "thunder, thunderclap, rolling thunder, rumble, thunderstorm, storm",
    "Vehicle Engines": "engine, car revving, engine rev, motor, acceleration, automobile, rpm sweep",
    "Vehicle Trucks": "truck, diesel engine, lorry, heavy vehicle, motor revving, big engine",
    "Vehicle Idle": "engine idling, idle, idling motor, car idle, ticking over, low rumble",
    "Footsteps Gravel": "footsteps, walking, gravel, crunchy steps, shoes",
    "Footsteps Wood": "footsteps, walking, wood floor, floorboards, wooden steps, shoes, boots",
    "Footsteps Metal": "footsteps, walking, metal steps, steel grating, catwalk, boots, clank",
    "Footsteps Snow": "footsteps, walking, snow, crunching snow, snowy steps, boots, winter",
    "Footsteps Concrete": "footsteps, walking, concrete, pavement, hard floor, shoes, heels",
    "Cinematic Drones": "drone, ominous, dark, low pad, tension bed, brooding atmosphere",
    "Cinematic Impacts": "impact, hit, boom, trailer hit, deep thud, slam",
    "Cinematic Textures": "texture, shimmer, shimmering, sparkle, eerie tones, granular cloud",
    "Foley Cloth": "cloth, fabric, clothes rustling, rustle, fabric movement, garment",
    "Foley Creaks": "creak, creaky door, wood creak, squeak, hinge, old door",
    "Foley Glass": "glass, glass clink, clinking glasses, ting, chink, toast",
    "Foley Paper": "paper, rustling paper, crumpling, crinkle, page turn, handling",
    "Ambiences Room Tone": "room tone, quiet interior, indoor ambience, air, low hum, background",
    "Ambiences Sea": "sea, ocean, waves, surf, beach, coast, seaside",
    "Ambiences Forest": "forest, birds, birdsong, chirping, woods, nature, dawn chorus",
    "Ambiences City": "city, traffic, street, urban, cars passing, background",
    "Interface Clicks": "click, button click, ui, interface, tap, tick",
    "Interface Beeps": "beep, ui beep, notification, menu beep, alert, interface tone",
    "Foley Percussion": "percussion, drum hits, snare, tom, cymbal crash, shaker",
    "Cinematic Hand Drums": "hand drums, djembe, dununba, african drums, tribal percussion, drum hits",
}

# path below "IRs" -> (length s, low-band RT60, high-band RT60, early reflections, predelay s)
IMPULSE_RESPONSES = {
    "D_Equipment/Classic Hall.wav": (3.0, 2.6, 1.4, 14, 0.02),
    "D_Equipment/Chamber.wav": (1.6, 1.2, 0.6, 10, 0.008),
    "Rooms/Small Room.wav": (0.8, 0.5, 0.25, 8, 0.003),
    "Rooms/Wood Room.wav": (1.0, 0.7, 0.3, 10, 0.005),
    "Halls/Large Hall.wav": (4.0, 3.6, 2.0, 16, 0.03),
    "Plates/Bright Plate.wav": (2.0, 1.6, 1.5, 0, 0.0),
    "Plates/Dark Plate.wav": (2.0, 1.8, 0.7, 0, 0.0),
}


def asset(folder, name):
    return f"{SLUG}/{folder}/{name}.wav"


def folder_assets(folder, count=None):
    names = SOUND_FOLDERS[folder][2] if folder in SOUND_FOLDERS else [n for _, n in DEBIAN_SOURCES[folder][4]]
    return [asset(folder, n) for n in names[:count]]


DEFAULT_LEVELS = {"Sampler": -12.0, "Granular": -12.0, "Vehicle": -12.0, "Morphane": -14.0}
ENGINE_IDS = {"Sampler": "Tab1CoreEngine0", "Granular": "Tab1CoreEngine0", "Vehicle": "Tab1Vehicle0", "Morphane": "Tab1Morphane0"}


def engine(kind, samples, level=None, **params):
    """An engine module: kind is "Sampler" or "Granular" (a CoreEngine in that mode), "Vehicle" or "Morphane"."""
    level = DEFAULT_LEVELS[kind] if level is None else level
    module = {"id": ENGINE_IDS[kind], "type": "CoreEngine" if kind in ("Sampler", "Granular") else kind, "tab": True, "samples": samples, "params": dict(params)}
    if kind == "Sampler":
        module["params"].update(SamplerLevel=level, GranularLevel=-96.0)
    elif kind == "Granular":
        module["params"].update(SamplerLevel=-96.0, GranularLevel=level, Mode=0.5)
        module["params"].setdefault("Rate", 30.0)
        module["params"].setdefault("Size", 20.0)
        module["params"].setdefault("StartRand", 0.3)
    module["params"].setdefault("Level", level if kind in ("Vehicle", "Morphane") else 0.0)
    if kind == "Vehicle":
        module["params"]["VehicleLevel"] = level
        # A hold-off under the shortest firing period of the recordings (95 Hz), so that the
        # cycle analysis finds every firing up to the top rpm.
        module["params"].setdefault("Delay", 0.3)
    if kind == "Morphane":
        module["params"].update(GranularLevel=level, Level=0.0)
        module["params"].setdefault("Popcorn", 0.0)
        module["params"].setdefault("Size", 200.0)
    return module


def fx(kind, **params):
    # A pad plays a note while it is pressed.
    if kind in PADS:
        params.setdefault("toggleOn", 1.0)
    return {"id": kind + "0", "type": kind, "params": params}


PADS = {"XYPad", "XYPadPeak", "XYPad4Zone", "XYPadDistance", "XYPadPolar"}
PERFORM_CONTROLS = PADS | {"TriggerButton"}
# The pad a preset gets when its recipe names no control to play it from: footsteps walk across
# the zones of a four-zone pad, everything else plays from a plain one.
CATEGORY_PADS = {"Footsteps": "XYPad4Zone"}


EFFECTS = {"Filter", "Saturation", "Pan", "MoogVcf", "SAFilter", "PhaseVocoder", "ConvolutionReverb"}
# modulator type -> (parameter of the engine it moves, depth)
MODULATORS = {"Lfo": ("Pan", 0.3), "MacroSlider": ("Start", 0.5), "XYPad": ("Width", 0.5), "ScaledAdsr": ("Pitch", 0.1)}


def preset(category, name, label, modules, tags=(), modulations=()):
    """The label describes the sound in the words a sound designer searches with (the catalogue
    shows it beside the name). Effects after the first module are chained between it and the
    master output; modulators move a parameter of the first module. A preset with no pad or
    trigger button to play it from gets its category's pad."""
    first = modules[0]["id"]
    chain = [first] + [m["id"] for m in modules[1:] if m["type"] in EFFECTS]
    moves = [[m["id"], first, *MODULATORS[m["type"]]] for m in modules[1:] if m["type"] in MODULATORS]
    if not any(m["type"] in PERFORM_CONTROLS for m in modules):
        modules = modules + [fx(CATEGORY_PADS.get(category, "XYPad"))]
    return {"category": category, "name": name, "label": label, "tags": list(tags), "modules": modules,
            "chain": chain if len(chain) > 1 else [], "modulations": moves + [list(m) for m in modulations]}


PRESETS = [
    # Whoosh
    preset("Whoosh", "Air Pass", "Swoosh of air passing by",
           [engine("Sampler", folder_assets("Whoosh Air"), Robin=1.0)], ["whoosh", "air", "pass by"]),
    preset("Whoosh", "Granular Swirl", "Swirling granular air whoosh",
           [engine("Granular", folder_assets("Whoosh Air", 4)), fx("Filter", Mode=0.0, Cutoff=6000.0)], ["whoosh", "swirl"]),
    preset("Whoosh", "Fast Swipes", "Fast swishes and swipes",
           [engine("Sampler", folder_assets("Whoosh Fast"), Robin=1.0), fx("Pan", Pan=-20.0)], ["swipe", "fast"]),
    preset("Whoosh", "Rising Tension", "Tension riser building up",
           [engine("Morphane", folder_assets("Whoosh Risers")), fx("Lfo", Freq=0.5)], ["riser", "tension"]),
    # Weapon
    preset("Weapon", "Gun Shots", "Gunshots and gunfire",
           [engine("Sampler", folder_assets("Weapon Shots"), -20.0, Robin=1.0), fx("Saturation", PreGain=6.0, Mix=0.5)], ["gun", "shot"]),
    preset("Weapon", "Laser Blasts", "Sci-fi laser blaster shots",
           [engine("Sampler", folder_assets("Weapon Lasers"), Robin=1.0)], ["laser", "sci-fi"]),
    preset("Weapon", "Blade Swings", "Sword swings and blade slashes",
           [engine("Sampler", folder_assets("Weapon Blades"), Robin=1.0)], ["sword", "blade"]),
    preset("Weapon", "Ricochet Grains", "Granular sci-fi ricochets",
           [engine("Granular", folder_assets("Weapon Lasers", 3)), fx("PhaseVocoder")], ["ricochet"]),
    # Weather
    preset("Weather", "Rain on a Tin Roof", "Raindrops pattering on a roof",
           [engine("Granular", folder_assets("Weather Rain"), -16.0)], ["rain", "tin roof", "drops"]),
    preset("Weather", "Heavy Downpour", "Heavy rain downpour",
           [engine("Morphane", folder_assets("Weather Heavy Rain")), fx("XYPadPeak")], ["rain", "storm"]),
    preset("Weather", "Howling Wind", "Gusty howling wind",
           [engine("Granular", folder_assets("Weather Wind"), -18.0), fx("MoogVcf", Cutoff=2000.0, Resonance=0.3)], ["wind", "gust"]),
    preset("Weather", "Distant Thunder", "Far-off rolling thunder",
           [engine("Sampler", folder_assets("Weather Thunder"), Robin=1.0), fx("SAFilter", Distance=40.0)], ["thunder", "storm"]),
    # Vehicle
    # The rpm follows "Start" (the lowest cycle rate of the recording at 0, the highest at 100):
    # a slow LFO over the whole range sweeps it up and down while a note is held.
    preset("Vehicle", "Car Engine", "Car engine revving up and down",
           [engine("Vehicle", folder_assets("Vehicle Engines", 1), Start=0.0), fx("Lfo", Freq=0.2)],
           ["car", "engine", "rpm"], [["Lfo0", "Tab1Vehicle0", "Start", 1.0]]),
    preset("Vehicle", "Truck Engine", "Diesel truck engine revving",
           [engine("Vehicle", folder_assets("Vehicle Trucks", 1), Start=0.0), fx("Lfo", Freq=0.15)],
           ["truck", "diesel"], [["Lfo0", "Tab1Vehicle0", "Start", 1.0]]),
    preset("Vehicle", "Twin Engines", "Two engines revving together",
           [engine("Vehicle", folder_assets("Vehicle Engines", 2), Start=20.0), fx("Lfo", Freq=0.3)],
           ["engine", "twin"], [["Lfo0", "Tab1Vehicle0", "Start", 0.7]]),
    preset("Vehicle", "Idle Rumble", "Idling engine rumble",
           [engine("Vehicle", folder_assets("Vehicle Idle", 1)), fx("MacroSlider")], ["idle", "engine"]),
    # Footsteps
    preset("Footsteps", "Gravel Walk", "Footsteps on gravel",
           [engine("Sampler", folder_assets("Footsteps Gravel"), Robin=1.0)], ["footsteps", "gravel"]),
    preset("Footsteps", "Wooden Floor", "Footsteps on a wooden floor",
           [engine("Sampler", folder_assets("Footsteps Wood"), Robin=1.0)], ["footsteps", "wood"]),
    preset("Footsteps", "Metal Grate", "Footsteps on a metal grate",
           [engine("Sampler", folder_assets("Footsteps Metal"), Robin=1.0), fx("ConvolutionReverb", Mix=0.2)], ["footsteps", "metal"]),
    preset("Footsteps", "Snow Crunch", "Footsteps in crunchy snow",
           [engine("Sampler", folder_assets("Footsteps Snow"), Robin=1.0)], ["footsteps", "snow"]),
    preset("Footsteps", "Concrete Hall", "Footsteps on concrete",
           [engine("Sampler", folder_assets("Footsteps Concrete"), Robin=1.0), fx("XYPad4Zone"), fx("TriggerButton")], ["footsteps", "concrete"]),
    # Cinematic
    preset("Cinematic", "Dark Drone", "Dark ominous drone",
           [engine("Morphane", folder_assets("Cinematic Drones"))], ["drone", "dark"]),
    preset("Cinematic", "Trailer Impacts", "Deep trailer impacts",
           [engine("Sampler", folder_assets("Cinematic Impacts"), Robin=1.0), fx("ScaledAdsr")], ["impact", "trailer"]),
    preset("Cinematic", "Shimmer Texture", "Shimmering granular texture",
           [engine("Granular", folder_assets("Cinematic Textures")), fx("XYPad")], ["texture", "shimmer"]),
    preset("Cinematic", "Hand Drum Hits", "Djembe and hand drum hits",
           [engine("Sampler", folder_assets("Cinematic Hand Drums"), Robin=1.0)], ["drum", "percussion"]),
    preset("Cinematic", "Engine Drone", "Low engine hum drone",
           [engine("Vehicle", folder_assets("Vehicle Idle")[1:2], Pitch=-12.0), fx("OfflineAnalyser")], ["drone", "machine"]),
    # Foley
    preset("Foley", "Cloth Movement", "Cloth and fabric rustling",
           [engine("Sampler", folder_assets("Foley Cloth"), Robin=1.0)], ["cloth", "rustle"]),
    preset("Foley", "Door Creak", "Creaking wooden door",
           [engine("Sampler", folder_assets("Foley Creaks"), Robin=1.0)], ["door", "creak"]),
    preset("Foley", "Glass Clinks", "Clinking glasses",
           [engine("Morphane", folder_assets("Foley Glass"))], ["glass", "clink"]),
    preset("Foley", "Paper Handling", "Paper rustling and crumpling",
           [engine("Granular", folder_assets("Foley Paper"))], ["paper"]),
    preset("Foley", "Percussion Kit", "Drum kit hits and shakers",
           [engine("Sampler", folder_assets("Foley Percussion"), Robin=1.0)], ["percussion", "hits"]),
    # Ambiences
    preset("Ambiences", "Quiet Room", "Quiet indoor room tone",
           [engine("Granular", folder_assets("Ambiences Room Tone")), fx("MacroControls")], ["room tone", "interior"]),
    preset("Ambiences", "Coastline", "Sea waves on the coast",
           [engine("Morphane", folder_assets("Ambiences Sea")), fx("XYPad4Zone")], ["sea", "waves"]),
    preset("Ambiences", "Forest Morning", "Birdsong in a morning forest",
           [engine("Granular", folder_assets("Ambiences Forest")), fx("XYPadPolar")], ["forest", "birds"]),
    preset("Ambiences", "City Street", "City street with passing traffic",
           [engine("Morphane", folder_assets("Ambiences City")), fx("XYPadDistance")], ["city", "traffic"]),
    # Interface
    preset("Interface", "Soft Clicks", "Soft UI button clicks",
           [engine("Sampler", folder_assets("Interface Clicks"), Robin=1.0)], ["click", "ui"]),
    preset("Interface", "Menu Beeps", "UI menu and notification beeps",
           [engine("Sampler", folder_assets("Interface Beeps"), Robin=1.0)], ["beep", "ui"]),
    preset("Interface", "Sine Blip", "Short sine UI blip",
           [fx("Sine", Amp=0.0), fx("Adsr", Attack=0.002, Decay=0.1, Sustain=0.3, Release=0.1)], ["blip", "tone"],
           [["Adsr0", "Sine0", "Amp", 0.08]]),
    preset("Interface", "Saw Alert", "Buzzy sawtooth alert tone",
           [fx("Sawtooth", Amp=0.0), fx("Adsr", Attack=0.002, Decay=0.2, Sustain=0.5, Release=0.2), fx("Filter", Cutoff=3000.0)], ["alert", "tone"],
           [["Adsr0", "Sawtooth0", "Amp", 0.1]]),
]
