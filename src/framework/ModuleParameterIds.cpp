/*
 * Describes the module types as data: one catalogue entry per type with a version and three lists
 * of ids, next to the name tables for choices such as trigger notes. The first call of
 * getCatalogue runs buildCatalogue, which fills the entries block by block, takes the five XY pads
 * from a shared helper and sorts the result by module type. The finished vector then stays
 * unchanged for the life of the program, and findInCatalogue searches it by type name. The name
 * tables and version strings here must be initialised before that first call.
 */
#include "framework/ModuleParameterIds.h"

#include "constants/ModuleTypes.h"

namespace vardel::moduleids
{
const juce::StringArray engineTypeNames { "Sampler", "Granular", "Vehicle" };

// Index 0 is "All Notes"; from 1 on, an index is one more than the distance in semitones from C3,
// so 13 is C4 and the last, 24, is B4.
const juce::StringArray triggerNoteNames {
    "All Notes", "C3", "C#3", "D3", "D#3", "E3", "F3", "F#3", "G3", "G#3", "A3", "A#3", "B3",
    "C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4", "G#4", "A4", "A#4", "B4"
};

// A copy of the array above, which has to be defined first: objects in one source file are
// initialised from top to bottom.
const juce::StringArray Vehicle::triggerNoteNames { moduleids::triggerNoteNames };

const juce::StringArray morphaneTriggerNoteNames { "All Notes", "C3", "C#3", "D3", "D#3", "E3" };

// Keyed by number, not position: the keys leave gaps, so the fourth entry is found under 96, and a
// loop visits the names in ascending key order.
const std::map<int, juce::String> segmentationModeNames {
    { 0, "No Segmentation" },
    { 32, "Texture Mode | Complex Audio Textures [Beta]" },
    { 64, "Beats Mode | Percussive Sounds [Beta]" },
    { 96, "Texture Mode | Complex Audio Textures" },
    { 128, "Chords Mode | Delicate Nuanced Sounds [Beta]" },
};

const std::map<int, juce::String> analysisMethodNames {
    { 0, "No Analysis" },
    { 1, "HarmonicPitchEstimation" },
    { 32, "MFCC/PCA [Beta]" },
    { 64, "Centroid/Level" },
    { 96, "SpectralCentroid/RMS [Beta]" },
    { 128, "SpectralFlatness/RMS [Beta]" },
    { 160, "erbCentroid/RMS [Beta]" },
    { 192, "erbCentroid/erbFlatness [Beta]" },
};

// The index is the pad mode that xyPadLabels and xyPad take, so this order, the switch cases and
// the loop bound of 5 in buildCatalogue have to change together.
const juce::StringArray xyPadTypeNames { types::XYPad, types::XYPadPeak, types::XYPad4Zone, types::XYPadDistance,
                                         types::XYPadPolar };

namespace
{
    // Every entry but those of TriggerButton, CoreEngine and Vehicle carries this version.
    const juce::String defaultVersion { "1.0" };
    const juce::String versionOneOne { "1.1" };
    // Third field of three AudioOut identifiers; no other entry sets it.
    const char* const master = "Master";

    // Wraps bare ids as Identifiers with only the first field given. Ids that need a value or a
    // third field are written out in braces instead.
    std::vector<Identifier> plain (std::initializer_list<const char*> ids)
    {
        std::vector<Identifier> result;

        for (auto* id : ids)
            result.push_back ({ id });

        return result;
    }

    // Output labels of the XY pads by pad mode, in output order (the polar pad makes W before Z).
    struct XyPadLabel
    {
        const char* id;
        const char* caption;
    };

    std::vector<XyPadLabel> xyPadLabels (int mode)
    {
        namespace ids = XYPad;

        // The list position is the output number, so an entry may not be moved just to sort the
        // letters: at index 2 modes 1 to 3 have Z, while mode 4 has W.
        switch (mode)
        {
            case 1: return { { ids::editableLabelX, "X-Linear Axis" }, { ids::editableLabelY, "Y-Linear Axis" },
                             { ids::editableLabelZ, "X-Peak Axis" }, { ids::editableLabelW, "Y-Peak Axis" },
                             { ids::editableLabelV, "Velocity" } };
            case 2: return { { ids::editableLabelX, "X-axis" }, { ids::editableLabelY, "Y-axis" },
                             { ids::editableLabelZ, "Z-axis" }, { ids::editableLabelW, "W-axis" },
                             { ids::editableLabelV, "Velocity" } };
            case 3: return { { ids::editableLabelX, "" }, { ids::editableLabelY, "Far" },
                             { ids::editableLabelZ, "" }, { ids::editableLabelW, "Close" },
                             { ids::editableLabelV, "Velocity" } };
            case 4: return { { ids::editableLabelX, "X-Linear Axis" }, { ids::editableLabelY, "Y-Linear Axis" },
                             { ids::editableLabelW, "Dist Decr" }, { ids::editableLabelZ, "Dist Incr" },
                             { ids::editableLabelV, "Velocity" } };
            default: return { { ids::editableLabelX, "X-axis" }, { ids::editableLabelY, "Y-axis" },
                              { ids::editableLabelV, "Velocity" } };
        }
    }

    // Joins what the pads share, four plain ids and one toggle id, with the name and labels of the
    // mode. Mode 4, for instance, gives the XYPadPolar type with five labels, mode 0 the XYPad
    // type with three.
    ModuleIdentifiers xyPad (int mode)
    {
        namespace ids = XYPad;
        std::vector<Identifier> custom;

        for (const auto& label : xyPadLabels (mode))
            custom.push_back ({ label.id, juce::String (label.caption) });

        return { xyPadTypeNames[mode], defaultVersion, plain ({ ids::posX, ids::posY, ids::onClick, ids::toggleOn }),
                 custom, { ids::noteTriggerToggleButton } };
    }

    std::vector<ModuleIdentifiers> buildCatalogue()
    {
        // Text and not a number, the form in which a property comes back when a tree is read from
        // XML.
        const juce::var minusOne { juce::String ("-1") };
        const juce::var empty { juce::String() };

        // The braced blocks below exist for the alias: each binds ids to its own module's
        // namespace, and two such bindings could not share one scope. An entry copied to another
        // block would silently pick up that module's constants wherever the names match.
        std::vector<ModuleIdentifiers> catalogue;

        {
            namespace ids = AudioOut;
            catalogue.push_back ({ types::AudioOut, defaultVersion,
                                   { { ids::Volume }, { ids::Mute }, { ids::Autoplay, {}, master }, { ids::FXActivation, {}, master } },
                                   { { ids::AutoplayVisibility, true, master } }, {} });
        }

        catalogue.push_back ({ types::Sine, defaultVersion, plain ({ Sine::Amp }), {}, {} });
        catalogue.push_back ({ types::Sawtooth, defaultVersion, plain ({ Sawtooth::Amp }), {}, {} });
        catalogue.push_back ({ types::Pan, defaultVersion, plain ({ Pan::Pan }), {}, {} });
        catalogue.push_back ({ types::Lfo, defaultVersion, plain ({ Lfo::Freq }), {}, {} });

        {
            namespace ids = Filter;
            catalogue.push_back ({ types::Filter, defaultVersion,
                                   plain ({ ids::Mode, ids::Cutoff, ids::Resonance, ids::Drive, ids::Mix, ids::Bypass }), {}, {} });
        }
        {
            namespace ids = Saturation;
            catalogue.push_back ({ types::Saturation, defaultVersion,
                                   plain ({ ids::PreGain, ids::PostGain, ids::Mix, ids::Type, ids::LowCutFreq, ids::HighCutFreq }), {}, {} });
        }
        {
            namespace ids = ConvolutionReverb;
            catalogue.push_back ({ types::ConvolutionReverb, defaultVersion,
                                   plain ({ ids::Mix, ids::Predelay, ids::WetGain, ids::Bypass }), { { ids::ImpulsePath, empty } }, {} });
        }
        {
            namespace ids = Adsr;
            // The two lists differ in order: at index 1 the first has Sustain and the last has
            // Decay. Match them by id, not by position.
            catalogue.push_back ({ types::Adsr, defaultVersion, plain ({ ids::Attack, ids::Sustain, ids::Decay, ids::Release }),
                                   { { ids::TabIndex, minusOne } }, { ids::Attack, ids::Decay, ids::Sustain, ids::Release } });
        }
        {
            namespace ids = ScaledAdsr;
            catalogue.push_back ({ types::ScaledAdsr, defaultVersion,
                                   plain ({ ids::Attack, ids::Sustain, ids::Decay, ids::Release, ids::Amount }),
                                   { { ids::TabIndex, minusOne } },
                                   { ids::AttackPitch, ids::DecayPitch, ids::SustainPitch, ids::ReleasePitch, ids::AmountPitch } });
        }
        {
            namespace ids = MoogVcf;
            catalogue.push_back ({ types::MoogVcf, defaultVersion, plain ({ ids::Cutoff, ids::Resonance, ids::Bypass }), {}, {} });
        }
        {
            namespace ids = PhaseVocoder;
            catalogue.push_back ({ types::PhaseVocoder, defaultVersion, plain ({ ids::GeneralParam, ids::Mode, ids::WindowType }), {}, {} });
        }
        {
            namespace ids = SAFilter;
            catalogue.push_back ({ types::SAFilter, defaultVersion, plain ({ ids::Distance, ids::Bypass }), { { ids::TabIndex, minusOne } }, {} });
        }

        catalogue.push_back ({ types::MacroSlider, defaultVersion, {},
                               { { MacroSlider::editableLabel, juce::String ("Macro Label") } }, {} });

        {
            namespace ids = TriggerButton;
            // MIDIMode stands in both lists, plain in the first and with the text C3 in the
            // second. CoreEngine and Vehicle repeat it the same way with "All Notes", so a change
            // to the id's use has to cover both places.
            catalogue.push_back ({ types::TriggerButton, versionOneOne, plain ({ ids::MIDIMode, ids::OnClick }),
                                   { { ids::Label, juce::String ("Trigger") }, { ids::MIDIMode, juce::String ("C3") } }, {} });
        }

        for (int mode = 0; mode < 5; ++mode)
            catalogue.push_back (xyPad (mode));

        {
            namespace ids = CoreEngine;
            // The last list has its own spellings next to shared ids: LevelRand in the first list,
            // LevelRND in the last, while Pan, Mute and Solo are in both. An id added to one is
            // not carried to another.
            catalogue.push_back ({ types::CoreEngine, versionOneOne,
                                   plain ({ ids::Start, ids::Size, ids::Rate, ids::Pitch, ids::PitchMod, ids::Width, ids::Pan, ids::Level,
                                            ids::SamplerLevel, ids::GranularLevel, ids::VehicleLevel, ids::LevelMod, ids::StartRand,
                                            ids::SizeRand, ids::RateRand, ids::PitchRand, ids::WidthRand, ids::PanRand, ids::LevelRand,
                                            ids::Quench, ids::NOR, ids::Robin, ids::SALoop, ids::AutoRate, ids::PhaseLock, ids::PhaseSync,
                                            ids::Normalise, ids::MuteUp, ids::MuteDown, ids::Autoplay, ids::Shape, ids::GrainMax,
                                            ids::Tracking, ids::Cycles, ids::Smoothing, ids::Sensitivity, ids::ASize, ids::ARate,
                                            ids::ASpray, ids::AMix, ids::BSize, ids::BRate, ids::BSpray, ids::BMix, ids::Mode, ids::Mute,
                                            ids::Solo, ids::MIDIMode, ids::Distance }),
                                   { { ids::Selections, empty }, { ids::SamplePaths, empty }, { ids::TabIndex, minusOne },
                                     { ids::SlotIndex, minusOne }, { ids::MIDIMode, triggerNoteNames[0] } },
                                   { ids::Trigger, ids::Mode, ids::GranularLevel, ids::SamplerLevel, ids::LevelRND, ids::Pan, ids::PanRND,
                                     ids::SamplerPitch, ids::GranularPitch, ids::GrainMax, ids::GrainShape, ids::GrainStart, ids::GrainSize,
                                     ids::GrainRate, ids::GrainWidth, ids::GrainStartRND, ids::GrainSizeRND, ids::GrainRateRND,
                                     ids::GrainWidthRND, ids::GranularPitchRND, ids::Mute, ids::Solo, ids::RoundRobin, ids::AutoplayToggle,
                                     ids::ReleaseTrigger, ids::LoopSampler, ids::LoopGranular, ids::Normalise, ids::SampleSelectDropdown,
                                     ids::WaveformZoomIn, ids::WaveformZoomOut, ids::Zoom, ids::Waveform, ids::ClearEngine } });
        }
        {
            namespace ids = Morphane;
            // Unlike CoreEngine and Vehicle, this entry has neither Selections nor MIDIMode in its
            // second list, though MIDIMode is among the plain ids. Its last list uses
            // MorphaneLevelRND and MorphanePanRND where those two use LevelRND and PanRND.
            catalogue.push_back ({ types::Morphane, defaultVersion,
                                   plain ({ ids::Start, ids::PuckX, ids::PuckY, ids::Nearest, ids::Size, ids::Rate, ids::Pitch, ids::PitchMod,
                                            ids::Width, ids::Pan, ids::Level, ids::GranularLevel, ids::LevelMod, ids::StartRand,
                                            ids::SizeRand, ids::RateRand, ids::PitchRand, ids::WidthRand, ids::PanRand, ids::LevelRand,
                                            ids::Popcorn, ids::Proximity, ids::Radius, ids::Quench, ids::Robin, ids::SALoop, ids::Normalise,
                                            ids::Autoplay, ids::Shape, ids::GrainMax, ids::Mute, ids::Solo, ids::MIDIMode, ids::Segmentation,
                                            ids::FeatureExtr, ids::Tracking, ids::Coeff0, ids::Coeff1, ids::Coeff2, ids::Coeff3, ids::Coeff4,
                                            ids::Coeff5, ids::Coeff6, ids::Coeff7, ids::SelectX, ids::SelectY, ids::SelectZ, ids::AAlpha,
                                            ids::AH, ids::AA }),
                                   { { ids::SamplePaths, empty }, { ids::TabIndex, minusOne }, { ids::SlotIndex, minusOne } },
                                   { ids::Segmentation, ids::FeatureExtr, ids::Level, ids::MorphaneLevelRND, ids::Pan, ids::MorphanePanRND,
                                     ids::Pitch, ids::GrainStart, ids::GrainSize, ids::GrainRate, ids::GrainWidth, ids::GrainMax,
                                     ids::GrainShape, ids::Nearest, ids::PuckX, ids::PuckY, ids::PitchRND, ids::GrainStartRND,
                                     ids::GrainSizeRND, ids::GrainRateRND, ids::GrainWidthRND, ids::Mute, ids::Solo, ids::AutoplayToggle,
                                     ids::Loop, ids::Normalise, ids::SampleSelectDropdown, ids::Waveform, ids::ZoomIn, ids::ZoomOut,
                                     ids::WaveformMove, ids::ClearMorphane, ids::OneShot, ids::Proximity } });
        }
        {
            namespace ids = Vehicle;
            // The note text comes from the Vehicle copy of the array, the same "All Notes" as in
            // CoreEngine. The last list takes Autoplay, also a plain id, where CoreEngine has
            // AutoplayToggle.
            catalogue.push_back ({ types::Vehicle, versionOneOne,
                                   plain ({ ids::Start, ids::Size, ids::Rate, ids::Pitch, ids::PitchMod, ids::Width, ids::Pan, ids::PanChan1,
                                            ids::PanChan2, ids::PanChan3, ids::PanChan4, ids::Level, ids::VehicleLevel, ids::Channel1,
                                            ids::Channel2, ids::Channel3, ids::Channel4, ids::LevelMod, ids::StartRand, ids::SizeRand,
                                            ids::RateRand, ids::PitchRand, ids::WidthRand, ids::PanRand, ids::LevelRand, ids::Quench, ids::NOR,
                                            ids::Robin, ids::SALoop, ids::AutoRate, ids::PhaseLock, ids::PhaseSync, ids::Normalise,
                                            ids::MuteUp, ids::MuteDown, ids::Autoplay, ids::Shape, ids::GrainMax, ids::Threshold, ids::Delay,
                                            ids::Cycles, ids::Smoothing, ids::Overlap, ids::Loopsize, ids::Loop2size, ids::Loop2level,
                                            ids::ASpray, ids::AMix, ids::BSize, ids::BRate, ids::BSpray, ids::BMix, ids::Mute, ids::Solo,
                                            ids::MIDIMode, ids::Distance }),
                                   { { ids::Selections, empty }, { ids::SamplePaths, empty }, { ids::TabIndex, minusOne },
                                     { ids::SlotIndex, minusOne }, { ids::MIDIMode, ids::triggerNoteNames[0] } },
                                   { ids::Trigger, ids::Level, ids::LevelRND, ids::Pan, ids::PanRND, ids::Mute, ids::Solo, ids::RoundRobin,
                                     ids::Autoplay, ids::ReleaseTrigger, ids::Normalise, ids::SampleSelectDropdown, ids::WaveformZoomIn,
                                     ids::WaveformZoomOut, ids::Zoom, ids::Waveform, ids::ClearEngine } });
        }

        // Empty in every list, yet entered so that findInCatalogue gives an entry and not null for
        // these two types.
        catalogue.push_back ({ types::MacroControls, defaultVersion, {}, {}, {} });
        catalogue.push_back ({ types::OfflineAnalyser, defaultVersion, {}, {}, {} });

        // Puts the entries in the order of allModuleTypes, so the order of the blocks above does
        // not decide the result. A type absent from that list has index -1 and comes first; equal
        // indices keep the order they were added in.
        std::stable_sort (catalogue.begin(), catalogue.end(), [] (const auto& a, const auto& b)
        {
            return types::allModuleTypes.indexOf (a.type) < types::allModuleTypes.indexOf (b.type);
        });

        return catalogue;
    }
}

const std::vector<ModuleIdentifiers>& getCatalogue()
{
    // Built once, on the first call, and the language makes other threads wait for that. The
    // vector never changes afterwards, so references and pointers into it stay valid until the
    // program ends.
    static const auto catalogue = buildCatalogue();
    return catalogue;
}

const ModuleIdentifiers* findInCatalogue (const juce::String& type)
{
    // Compares the whole name, case included, and returns the address of an entry in the static
    // vector: the caller does not own it and must handle null for an unknown type.
    for (const auto& entry : getCatalogue())
        if (entry.type == type)
            return &entry;

    return nullptr;
}
}
