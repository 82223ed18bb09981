/*
 * Holds the identifier texts as constant members of one struct, so the code that names a control
 * and the code that looks up its help text can use the same member instead of repeating a literal.
 * The texts are compared exactly, including case and spaces, so their uneven spelling is part of
 * the key. Changing a text here without changing its help text entry makes the lookup return an
 * empty string, with no error to point at the mismatch.
 */
#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** The component identifiers that the editor, the views, the module panels and the recorder
        give their controls; they key the help texts. Module-type identifiers equal the module
        type names, engine panel identifiers the panel control and parameter identifiers. */
    struct ComponentIds
    {
        // Editor and perform view.
        const juce::String presetBrowser { "Preset Browser" };
        // The words are separated by spaces in this text and in several of its neighbours, while
        // others are written as one word. Unifying the style would change the keys.
        const juce::String diceButton { "Dice Button" };
        const juce::String startStop { "Start Stop" };
        const juce::String dragAndDropSettingsButton { "Drag and Drop Settings Button" };
        const juce::String bounceComponent { "Bounce Component" };
        const juce::String xyPad { "XYPad" };
        // This text extends "XYPad", as do the two after it. Whole texts are compared, so none of
        // the four can stand in for another.
        const juce::String xyPad4Zone { "XYPad4Zone" };
        const juce::String xyPadDistance { "XYPadDistance" };
        const juce::String xyPadPeak { "XYPadPeak" };
        const juce::String macroSlider { "MacroSlider" };
        const juce::String burgerMenu { "Burger Menu" };
        const juce::String performModeButton { "Perform Mode Button" };
        const juce::String contentLibraryButton { "Content Library Button" };
        const juce::String editModeButton { "Edit Mode Button" };
        const juce::String learnPageButton { "Learn Page Button" };
        // Differs from "Preset Browser" by its last word only; the button and the browser are
        // separate keys and can carry separate help texts.
        const juce::String presetBrowserButton { "Preset Browser Button" };
        const juce::String m7rButton { "M7R Button" };
        const juce::String volume { "Volume" };
        // One word here, unlike "Dice Button" above, and distinct from the plain "Trigger" of the
        // engine panel group.
        const juce::String triggerButton { "TriggerButton" };
        const juce::String presetSearcher { "Preset Searcher" };
        const juce::String viewToggleButton { "View Toggle Button" };
        const juce::String presetBrowserWebView { "Preset Browser Web View" };
        const juce::String presetBrowserSoundsTab { "Preset Browser Sounds Tab" };
        const juce::String quickFx { "Quick FX" };
        // The member names write Fx but the texts write FX. The comparison is case-sensitive, so a
        // text rebuilt from the member name would not match.
        const juce::String masterFxConvolutionReverbButton { "MasterFXConvolutionReverbButton" };
        const juce::String masterFxDistance { "MasterFXDistance" };
        const juce::String masterFxFilterButton { "MasterFXFilterButton" };
        const juce::String masterFxIntensitySlider { "MasterFXIntensitySlider" };
        const juce::String masterFxComboBox { "MasterFXComboBox" };
        const juce::String coreEngineTabsButtonBar { "CoreEngineTabsButtonBar" };
        const juce::String emptyCoreEngineLayoutComponent { "EmptyCoreEngineLayoutComponent" };
        const juce::String presetExportButton { "Preset Export Button" };

        // Sampler and granular engine panel (the Morphane panel reuses the shared names).
        const juce::String trigger { "Trigger" };
        const juce::String mode { "Mode" };
        // Sampler and granular have separate level, pitch and loop identifiers, so each engine's
        // control can have its own help text. Pan, mute and solo have a single identifier each.
        const juce::String samplerLevel { "SamplerLevel" };
        const juce::String granularLevel { "GranularLevel" };
        const juce::String pan { "Pan" };
        // The suffix is RND in capitals in the text, though the member name ends in Rnd.
        const juce::String levelRnd { "LevelRND" };
        const juce::String panRnd { "PanRND" };
        const juce::String samplerPitch { "SamplerPitch" };
        const juce::String granularPitch { "GranularPitch" };
        const juce::String mute { "Mute" };
        const juce::String solo { "Solo" };
        const juce::String roundRobin { "RoundRobin" };
        const juce::String autoplayToggle { "AutoplayToggle" };
        const juce::String releaseTrigger { "ReleaseTrigger" };
        const juce::String loopSampler { "LoopSampler" };
        const juce::String loopGranular { "LoopGranular" };
        const juce::String normalise { "Normalise" };
        // The dropdown and the button further down share the beginning "SampleSelect" but are two
        // keys.
        const juce::String sampleSelectDropdown { "SampleSelectDropdown" };
        const juce::String waveformZoomIn { "WaveformZoomIn" };
        const juce::String waveformZoomOut { "WaveformZoomOut" };
        const juce::String waveform { "Waveform" };
        const juce::String clearEngine { "ClearEngine" };
        // The icon has a key of its own beside "Mute", as "SoloIcon" has beside "Solo", so a help
        // text for one does not reach the other.
        const juce::String muteIcon { "MuteIcon" };
        const juce::String soloIcon { "SoloIcon" };
        const juce::String sampleSelectButton { "SampleSelectButton" };
        const juce::String deleteButton { "DeleteButton" };
        const juce::String addButton { "AddButton" };
        const juce::String grainMax { "GrainMax" };
        const juce::String grainShape { "GrainShape" };
        const juce::String grainStart { "GrainStart" };
        const juce::String grainSize { "GrainSize" };
        const juce::String grainRate { "GrainRate" };
        const juce::String grainWidth { "GrainWidth" };
        // Start, size, rate and width each have a second identifier made by adding RND:
        // "GrainStart" gives "GrainStartRND". "GrainMax" and "GrainShape" have no such partner
        // here.
        const juce::String grainStartRnd { "GrainStartRND" };
        const juce::String grainSizeRnd { "GrainSizeRND" };
        const juce::String grainRateRnd { "GrainRateRND" };
        const juce::String grainWidthRnd { "GrainWidthRND" };
        const juce::String granularPitchRnd { "GranularPitchRND" };
        // A tab identifier is a prefix followed by capitals, and a space within the capitals
        // stays: "GranularTab" with "AMP ENV" gives "GranularTabAMP ENV". Dropping that space
        // would make another key.
        const juce::String granularTabMain { "GranularTabMAIN" };
        const juce::String granularTabRnd { "GranularTabRND" };
        const juce::String granularTabAmpEnv { "GranularTabAMP ENV" };
        const juce::String granularTabPitchEnv { "GranularTabPITCH ENV" };
        const juce::String granularTabExtras { "GranularTabEXTRAS" };
        // The sampler repeats three of the granular endings, MAIN, AMP ENV and PITCH ENV; there is
        // no sampler identifier for RND or EXTRAS.
        const juce::String samplerTabMain { "SamplerTabMAIN" };
        const juce::String samplerTabAmpEnv { "SamplerTabAMP ENV" };
        const juce::String samplerTabPitchEnv { "SamplerTabPITCH ENV" };

        // Morphane engine panel.
        const juce::String morphaneTabMain { "MorphaneTabMAIN" };
        const juce::String morphaneTabRnd { "MorphaneTabRND" };
        const juce::String morphaneTabControl { "MorphaneTabCONTROL" };
        const juce::String morphaneTabAdsr { "MorphaneTabADSR" };
        const juce::String morphaneTabAnalysis { "MorphaneTabANALYSIS" };
        const juce::String morphaneTabDisplay { "MorphaneTabDISPLAY" };
        const juce::String segmentation { "Segmentation" };
        const juce::String featureExtr { "FeatureExtr" };
        // Unprefixed names such as "Level", "Loop" and "Pitch" are keys apart from "SamplerLevel",
        // "LoopSampler" and "SamplerPitch", so a lookup does not fall back from one to the other.
        const juce::String level { "Level" };
        // This and the next text carry the Morphane prefix because "LevelRND" and "PanRND" are
        // already taken above.
        const juce::String morphaneLevelRnd { "MorphaneLevelRND" };
        const juce::String morphanePanRnd { "MorphanePanRND" };
        const juce::String loop { "Loop" };
        // Distinct from "WaveformZoomOut" and "WaveformZoomIn" of the other panel.
        const juce::String zoomOut { "ZoomOut" };
        const juce::String zoomIn { "ZoomIn" };
        const juce::String clearMorphane { "ClearMorphane" };
        const juce::String pitch { "Pitch" };
        const juce::String pitchRnd { "PitchRND" };
        const juce::String nearest { "Nearest" };
        const juce::String puckX { "PuckX" };
        const juce::String puckY { "PuckY" };
        const juce::String oneShot { "OneShot" };
        const juce::String proximity { "Proximity" };

        // Envelopes.
        const juce::String attack { "Attack" };
        const juce::String decay { "Decay" };
        const juce::String sustain { "Sustain" };
        const juce::String release { "Release" };
        // The suffix Pitch separates this envelope from the one above: "Attack" and "AttackPitch"
        // are two keys. "AmountPitch" has no unsuffixed counterpart.
        const juce::String attackPitch { "AttackPitch" };
        const juce::String decayPitch { "DecayPitch" };
        const juce::String sustainPitch { "SustainPitch" };
        const juce::String releasePitch { "ReleasePitch" };
        const juce::String amountPitch { "AmountPitch" };

        // Perform area and modulation assignment.
        const juce::String performArea { "performArea" };
        // Like "performArea" and "noteTriggerToggleButton", this text starts with a lower-case
        // letter, unlike the other identifiers in the struct. Capitalising it would break the
        // match.
        const juce::String performTemplateDropdown { "performTemplateDropdown" };
        const juce::String noteTriggerToggleButton { "noteTriggerToggleButton" };
        const juce::String sharedModeAssignPanel { "SharedModeAssignPanel" };
        const juce::String paramDepthSlider { "ParamDepthSlider" };
        const juce::String paramDeleteButton { "ParamDeleteButton" };

        // Recorder.
        const juce::String renderTabButton { "RenderTabButton" };
        // Easily confused with "RenderTabButton"; the two differ only in the middle of the first
        // word.
        const juce::String recordTabButton { "RecordTabButton" };
        const juce::String offlineRenderButton { "OfflineRenderButton" };
        const juce::String stemDndButton { "StemDndButton" };
        const juce::String renderDurationEditor { "RenderDurationEditor" };
        const juce::String recorderContainerArea { "RecorderContainerArea" };
    };

    // The reference stays valid until static destruction, so callers may keep it instead of
    // copying the strings.
    const ComponentIds& componentIds();
}
