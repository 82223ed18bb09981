/*
 * Turns bare words into text constants, grouped in one namespace per module type, and defines the
 * records that describe a module type by means of them. A constant alone does not say what it
 * stands for: the list of ModuleIdentifiers that holds it makes it a parameter, a custom parameter
 * or a panel control. getCatalogue hands out these records as one read-only list, and
 * findInCatalogue picks a single record by its type name. The name tables declared at the end are
 * constant too.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The identifiers of every module type: its parameters, its custom parameters and the controls
// of its panel, each constant named after its text. Parameter and custom-parameter ids are the
// "id"s of PARAM and CUSTOMPARAM nodes, so every stored state carries them: spelled exactly so,
// case included. A text that several types use is declared by each of them.
namespace vardel::moduleids
{
// The # operator makes the text from the argument itself, so constant and text cannot drift apart:
// VARDEL_MODULE_ID (Volume) becomes inline constexpr const char* Volume = "Volume"; and renaming
// the constant therefore changes the id that stored states are searched for. The semicolon is part
// of the macro, which is why the uses below stand side by side without one. Being inline, a
// constant is one object however many sources include the header.
#define VARDEL_MODULE_ID(name) inline constexpr const char* name = #name;
    namespace AudioOut
    {
        VARDEL_MODULE_ID (Volume) VARDEL_MODULE_ID (Mute) VARDEL_MODULE_ID (Autoplay) VARDEL_MODULE_ID (FXActivation)
        VARDEL_MODULE_ID (AutoplayVisibility)
    }

    namespace Sine
    {
        // Amp here and Amp in Sawtooth are two objects with equal text. Compare ids as text,
        // because == on two const char* compares addresses and need not find equal texts equal.
        VARDEL_MODULE_ID (Amp)
    }

    namespace Sawtooth
    {
        VARDEL_MODULE_ID (Amp)
    }

    namespace Pan
    {
        // The constant has the name of its namespace, so from outside it is written Pan::Pan. The
        // name in front of :: is looked up among namespaces and types only, so the constant does
        // not get in the way.
        VARDEL_MODULE_ID (Pan)
    }

    namespace Lfo
    {
        VARDEL_MODULE_ID (Freq)
    }

    namespace Filter
    {
        // Words such as Mix, Mode and Bypass return in other namespaces, so an id identifies a
        // parameter only together with its module.
        VARDEL_MODULE_ID (Mode) VARDEL_MODULE_ID (Cutoff) VARDEL_MODULE_ID (Resonance) VARDEL_MODULE_ID (Drive)
        VARDEL_MODULE_ID (Mix) VARDEL_MODULE_ID (Bypass)
    }

    namespace Saturation
    {
        VARDEL_MODULE_ID (PreGain) VARDEL_MODULE_ID (PostGain) VARDEL_MODULE_ID (Mix) VARDEL_MODULE_ID (Type)
        VARDEL_MODULE_ID (LowCutFreq) VARDEL_MODULE_ID (HighCutFreq)
    }

    namespace ConvolutionReverb
    {
        // Numeric settings and a path stand side by side here, since the macro gives each of them
        // the same type. Whether an entry has a default value is settled in Identifier, not here.
        VARDEL_MODULE_ID (Mix) VARDEL_MODULE_ID (Predelay) VARDEL_MODULE_ID (WetGain) VARDEL_MODULE_ID (Bypass)
        VARDEL_MODULE_ID (ImpulsePath)
    }

    namespace Adsr
    {
        // The order of the constants has no effect. Stored order comes from the vectors in
        // ModuleIdentifiers, so sorting these lines changes nothing, while sorting those vectors
        // does.
        VARDEL_MODULE_ID (Attack) VARDEL_MODULE_ID (Sustain) VARDEL_MODULE_ID (Decay) VARDEL_MODULE_ID (Release)
        VARDEL_MODULE_ID (TabIndex)
    }

    namespace ScaledAdsr
    {
        // Attack, Sustain, Decay, Release and Amount each have a twin ending in Pitch, while
        // TabIndex has none. The suffix keeps the two sets apart within one module, where a PARAM
        // node is found by its id alone.
        VARDEL_MODULE_ID (Attack) VARDEL_MODULE_ID (Sustain) VARDEL_MODULE_ID (Decay) VARDEL_MODULE_ID (Release)
        VARDEL_MODULE_ID (Amount) VARDEL_MODULE_ID (TabIndex) VARDEL_MODULE_ID (AttackPitch)
        VARDEL_MODULE_ID (DecayPitch) VARDEL_MODULE_ID (SustainPitch) VARDEL_MODULE_ID (ReleasePitch)
        VARDEL_MODULE_ID (AmountPitch)
    }

    namespace MoogVcf
    {
        VARDEL_MODULE_ID (Cutoff) VARDEL_MODULE_ID (Resonance) VARDEL_MODULE_ID (Bypass)
    }

    namespace PhaseVocoder
    {
        VARDEL_MODULE_ID (GeneralParam) VARDEL_MODULE_ID (Mode) VARDEL_MODULE_ID (WindowType)
    }

    namespace SAFilter
    {
        VARDEL_MODULE_ID (Distance) VARDEL_MODULE_ID (Bypass) VARDEL_MODULE_ID (TabIndex)
    }

    namespace MacroSlider
    {
        // This id starts with a small letter, unlike most of the others. Correcting its case would
        // make it a different id, and a stored node with the old spelling would no longer be
        // found.
        VARDEL_MODULE_ID (editableLabel)
    }

    namespace TriggerButton
    {
        // OnClick here and onClick in XYPad differ only in case and are different ids, so one
        // cannot stand in for the other in a lookup.
        VARDEL_MODULE_ID (MIDIMode) VARDEL_MODULE_ID (OnClick) VARDEL_MODULE_ID (Label)
    }

    namespace XYPad
    {
        VARDEL_MODULE_ID (posX) VARDEL_MODULE_ID (posY) VARDEL_MODULE_ID (onClick) VARDEL_MODULE_ID (toggleOn)
        VARDEL_MODULE_ID (editableLabelX) VARDEL_MODULE_ID (editableLabelY) VARDEL_MODULE_ID (editableLabelZ)
        VARDEL_MODULE_ID (editableLabelW) VARDEL_MODULE_ID (editableLabelV) VARDEL_MODULE_ID (noteTriggerToggleButton)
    }

    namespace CoreEngine
    {
        // Several names nearly coincide but are separate ids: PanRand and PanRND, LevelRand and
        // LevelRND, Autoplay and AutoplayToggle. Swapping the two of a pair still compiles, so
        // check the spelling against the catalogue list that the id is meant for.
        VARDEL_MODULE_ID (Start) VARDEL_MODULE_ID (Size) VARDEL_MODULE_ID (Rate) VARDEL_MODULE_ID (Pitch)
        VARDEL_MODULE_ID (PitchMod) VARDEL_MODULE_ID (Width) VARDEL_MODULE_ID (Pan) VARDEL_MODULE_ID (Level)
        VARDEL_MODULE_ID (SamplerLevel) VARDEL_MODULE_ID (GranularLevel) VARDEL_MODULE_ID (VehicleLevel)
        VARDEL_MODULE_ID (LevelMod) VARDEL_MODULE_ID (StartRand) VARDEL_MODULE_ID (SizeRand)
        VARDEL_MODULE_ID (RateRand) VARDEL_MODULE_ID (PitchRand) VARDEL_MODULE_ID (WidthRand)
        VARDEL_MODULE_ID (PanRand) VARDEL_MODULE_ID (LevelRand) VARDEL_MODULE_ID (Quench) VARDEL_MODULE_ID (NOR)
        VARDEL_MODULE_ID (Robin) VARDEL_MODULE_ID (SALoop) VARDEL_MODULE_ID (AutoRate) VARDEL_MODULE_ID (PhaseLock)
        VARDEL_MODULE_ID (PhaseSync) VARDEL_MODULE_ID (Normalise) VARDEL_MODULE_ID (MuteUp)
        VARDEL_MODULE_ID (MuteDown) VARDEL_MODULE_ID (Autoplay) VARDEL_MODULE_ID (Shape) VARDEL_MODULE_ID (GrainMax)
        VARDEL_MODULE_ID (Tracking) VARDEL_MODULE_ID (Cycles) VARDEL_MODULE_ID (Smoothing)
        VARDEL_MODULE_ID (Sensitivity) VARDEL_MODULE_ID (ASize) VARDEL_MODULE_ID (ARate) VARDEL_MODULE_ID (ASpray)
        VARDEL_MODULE_ID (AMix) VARDEL_MODULE_ID (BSize) VARDEL_MODULE_ID (BRate) VARDEL_MODULE_ID (BSpray)
        VARDEL_MODULE_ID (BMix) VARDEL_MODULE_ID (Mode) VARDEL_MODULE_ID (Mute) VARDEL_MODULE_ID (Solo)
        VARDEL_MODULE_ID (MIDIMode) VARDEL_MODULE_ID (Distance) VARDEL_MODULE_ID (Selections)
        VARDEL_MODULE_ID (SamplePaths) VARDEL_MODULE_ID (TabIndex) VARDEL_MODULE_ID (SlotIndex)
        VARDEL_MODULE_ID (Trigger) VARDEL_MODULE_ID (LevelRND) VARDEL_MODULE_ID (PanRND)
        VARDEL_MODULE_ID (SamplerPitch) VARDEL_MODULE_ID (GranularPitch) VARDEL_MODULE_ID (GrainShape)
        VARDEL_MODULE_ID (GrainStart) VARDEL_MODULE_ID (GrainSize) VARDEL_MODULE_ID (GrainRate)
        VARDEL_MODULE_ID (GrainWidth) VARDEL_MODULE_ID (GrainStartRND) VARDEL_MODULE_ID (GrainSizeRND)
        VARDEL_MODULE_ID (GrainRateRND) VARDEL_MODULE_ID (GrainWidthRND) VARDEL_MODULE_ID (GranularPitchRND)
        VARDEL_MODULE_ID (RoundRobin) VARDEL_MODULE_ID (AutoplayToggle) VARDEL_MODULE_ID (ReleaseTrigger)
        VARDEL_MODULE_ID (LoopSampler) VARDEL_MODULE_ID (LoopGranular) VARDEL_MODULE_ID (SampleSelectDropdown)
        VARDEL_MODULE_ID (WaveformZoomIn) VARDEL_MODULE_ID (WaveformZoomOut) VARDEL_MODULE_ID (Zoom)
        VARDEL_MODULE_ID (Waveform) VARDEL_MODULE_ID (ClearEngine)
    }

    namespace Vehicle
    {
        // Much of this list matches CoreEngine, but not all of it: there is no Mode, ASize or
        // ARate here, while Threshold, Overlap, Loopsize and the four numbered channels are found
        // only here. Code shared by the two engines can rely on the common names alone. The
        // namespace is opened again at the end of the header for its trigger notes.
        VARDEL_MODULE_ID (Start) VARDEL_MODULE_ID (Size) VARDEL_MODULE_ID (Rate) VARDEL_MODULE_ID (Pitch)
        VARDEL_MODULE_ID (PitchMod) VARDEL_MODULE_ID (Width) VARDEL_MODULE_ID (Pan) VARDEL_MODULE_ID (PanChan1)
        VARDEL_MODULE_ID (PanChan2) VARDEL_MODULE_ID (PanChan3) VARDEL_MODULE_ID (PanChan4) VARDEL_MODULE_ID (Level)
        VARDEL_MODULE_ID (VehicleLevel) VARDEL_MODULE_ID (Channel1) VARDEL_MODULE_ID (Channel2)
        VARDEL_MODULE_ID (Channel3) VARDEL_MODULE_ID (Channel4) VARDEL_MODULE_ID (LevelMod)
        VARDEL_MODULE_ID (StartRand) VARDEL_MODULE_ID (SizeRand) VARDEL_MODULE_ID (RateRand)
        VARDEL_MODULE_ID (PitchRand) VARDEL_MODULE_ID (WidthRand) VARDEL_MODULE_ID (PanRand)
        VARDEL_MODULE_ID (LevelRand) VARDEL_MODULE_ID (Quench) VARDEL_MODULE_ID (NOR) VARDEL_MODULE_ID (Robin)
        VARDEL_MODULE_ID (SALoop) VARDEL_MODULE_ID (AutoRate) VARDEL_MODULE_ID (PhaseLock)
        VARDEL_MODULE_ID (PhaseSync) VARDEL_MODULE_ID (Normalise) VARDEL_MODULE_ID (MuteUp)
        VARDEL_MODULE_ID (MuteDown) VARDEL_MODULE_ID (Autoplay) VARDEL_MODULE_ID (Shape) VARDEL_MODULE_ID (GrainMax)
        VARDEL_MODULE_ID (Threshold) VARDEL_MODULE_ID (Delay) VARDEL_MODULE_ID (Cycles) VARDEL_MODULE_ID (Smoothing)
        VARDEL_MODULE_ID (Overlap) VARDEL_MODULE_ID (Loopsize) VARDEL_MODULE_ID (Loop2size)
        VARDEL_MODULE_ID (Loop2level) VARDEL_MODULE_ID (ASpray) VARDEL_MODULE_ID (AMix) VARDEL_MODULE_ID (BSize)
        VARDEL_MODULE_ID (BRate) VARDEL_MODULE_ID (BSpray) VARDEL_MODULE_ID (BMix) VARDEL_MODULE_ID (Mute)
        VARDEL_MODULE_ID (Solo) VARDEL_MODULE_ID (MIDIMode) VARDEL_MODULE_ID (Distance) VARDEL_MODULE_ID (Selections)
        VARDEL_MODULE_ID (SamplePaths) VARDEL_MODULE_ID (TabIndex) VARDEL_MODULE_ID (SlotIndex)
        VARDEL_MODULE_ID (Trigger) VARDEL_MODULE_ID (LevelRND) VARDEL_MODULE_ID (PanRND) VARDEL_MODULE_ID (RoundRobin)
        VARDEL_MODULE_ID (ReleaseTrigger) VARDEL_MODULE_ID (SampleSelectDropdown) VARDEL_MODULE_ID (WaveformZoomIn)
        VARDEL_MODULE_ID (WaveformZoomOut) VARDEL_MODULE_ID (Zoom) VARDEL_MODULE_ID (Waveform)
        VARDEL_MODULE_ID (ClearEngine)
    }

    namespace Morphane
    {
        // Some controls are named differently from those of the other two engines: ZoomIn for
        // WaveformZoomIn, ClearMorphane for ClearEngine, MorphaneLevelRND for LevelRND. Code
        // written for those engines therefore does not carry over by changing the namespace alone.
        VARDEL_MODULE_ID (Start) VARDEL_MODULE_ID (PuckX) VARDEL_MODULE_ID (PuckY) VARDEL_MODULE_ID (Nearest)
        VARDEL_MODULE_ID (Size) VARDEL_MODULE_ID (Rate) VARDEL_MODULE_ID (Pitch) VARDEL_MODULE_ID (PitchMod)
        VARDEL_MODULE_ID (Width) VARDEL_MODULE_ID (Pan) VARDEL_MODULE_ID (Level) VARDEL_MODULE_ID (GranularLevel)
        VARDEL_MODULE_ID (LevelMod) VARDEL_MODULE_ID (StartRand) VARDEL_MODULE_ID (SizeRand)
        VARDEL_MODULE_ID (RateRand) VARDEL_MODULE_ID (PitchRand) VARDEL_MODULE_ID (WidthRand)
        VARDEL_MODULE_ID (PanRand) VARDEL_MODULE_ID (LevelRand) VARDEL_MODULE_ID (Popcorn)
        VARDEL_MODULE_ID (Proximity) VARDEL_MODULE_ID (Radius) VARDEL_MODULE_ID (Quench) VARDEL_MODULE_ID (Robin)
        VARDEL_MODULE_ID (SALoop) VARDEL_MODULE_ID (Normalise) VARDEL_MODULE_ID (Autoplay) VARDEL_MODULE_ID (Shape)
        VARDEL_MODULE_ID (GrainMax) VARDEL_MODULE_ID (Mute) VARDEL_MODULE_ID (Solo) VARDEL_MODULE_ID (MIDIMode)
        VARDEL_MODULE_ID (Segmentation) VARDEL_MODULE_ID (FeatureExtr) VARDEL_MODULE_ID (Tracking)
        VARDEL_MODULE_ID (Coeff0) VARDEL_MODULE_ID (Coeff1) VARDEL_MODULE_ID (Coeff2) VARDEL_MODULE_ID (Coeff3)
        VARDEL_MODULE_ID (Coeff4) VARDEL_MODULE_ID (Coeff5) VARDEL_MODULE_ID (Coeff6) VARDEL_MODULE_ID (Coeff7)
        VARDEL_MODULE_ID (SelectX) VARDEL_MODULE_ID (SelectY) VARDEL_MODULE_ID (SelectZ) VARDEL_MODULE_ID (AAlpha)
        VARDEL_MODULE_ID (AH) VARDEL_MODULE_ID (AA) VARDEL_MODULE_ID (SamplePaths) VARDEL_MODULE_ID (TabIndex)
        VARDEL_MODULE_ID (SlotIndex) VARDEL_MODULE_ID (MorphaneLevelRND) VARDEL_MODULE_ID (MorphanePanRND)
        VARDEL_MODULE_ID (GrainStart) VARDEL_MODULE_ID (GrainSize) VARDEL_MODULE_ID (GrainRate)
        VARDEL_MODULE_ID (GrainWidth) VARDEL_MODULE_ID (GrainShape) VARDEL_MODULE_ID (PitchRND)
        VARDEL_MODULE_ID (GrainStartRND) VARDEL_MODULE_ID (GrainSizeRND) VARDEL_MODULE_ID (GrainRateRND)
        VARDEL_MODULE_ID (GrainWidthRND) VARDEL_MODULE_ID (AutoplayToggle) VARDEL_MODULE_ID (Loop)
        VARDEL_MODULE_ID (SampleSelectDropdown) VARDEL_MODULE_ID (Waveform) VARDEL_MODULE_ID (ZoomIn)
        VARDEL_MODULE_ID (ZoomOut) VARDEL_MODULE_ID (WaveformMove) VARDEL_MODULE_ID (ClearMorphane)
        VARDEL_MODULE_ID (OneShot)
    }
#undef VARDEL_MODULE_ID

    /** One identifier of a module type, with the default of a custom parameter and, for
        identifiers that only one module of the type has, that module's id. */
    struct Identifier
    {
        // Only the pointer is kept, so it has to refer to text that outlives the record, as the
        // constants above do.
        const char* id;
        // Left out, it is a void var. That differs from a stored 0 or an empty text, although it
        // also converts to 0 when read as a number.
        juce::var defaultValue {};
        // Null means that the identifier is not tied to a single module. As with id, the record
        // does not own the text.
        const char* onlyOnModuleId = nullptr;
    };

    /** What a module type declares, in stored order. Custom parameters follow the "parent",
        "bounds" and "renderstyle" of every module. */
    struct ModuleIdentifiers
    {
        // The name that findInCatalogue is asked for.
        juce::String type;
        juce::String version;
        // The position in this vector is the stored order, so inserting an entry in the middle
        // moves those after it.
        std::vector<Identifier> parameters;
        // These are the entries for which defaultValue matters. The three that every module has
        // are not repeated here, so the index in this vector is not the index among a module's
        // stored custom parameters.
        std::vector<Identifier> customParameters;
        // Plain texts rather than Identifier records: a control has neither a default value nor a
        // tie to one module here.
        std::vector<const char*> panelControls;
    };

    /** Every module type, in the factory's order. */
    const std::vector<ModuleIdentifiers>& getCatalogue();
    /** The catalogue entry of a type; null for a name that is not a module type. */
    const ModuleIdentifiers* findInCatalogue (const juce::String& type);

    /** Engine types selected by the sampler engine's "Mode": entry trunc (value * 2). */
    extern const juce::StringArray engineTypeNames;
    /** Trigger notes stored as text in "MIDIMode" custom parameters. */
    extern const juce::StringArray triggerNoteNames;
    /** The Morphane panel's trigger notes. */
    extern const juce::StringArray morphaneTriggerNoteNames;
    /** Segmentation mode number -> display text. */
    extern const std::map<int, juce::String> segmentationModeNames;
    /** Analysis method number -> display text. */
    extern const std::map<int, juce::String> analysisMethodNames;
    /** XY pad type name by pad mode 0..4. */
    extern const juce::StringArray xyPadTypeNames;

    namespace Vehicle
    {
        /** The vehicle engine's own copy of the trigger notes. */
        extern const juce::StringArray triggerNoteNames;
    }
}
