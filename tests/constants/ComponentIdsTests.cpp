/*
 * Holds the expected component identifiers and interface texts and compares the catalogues with
 * them. Identifiers are reached through member pointers, and the size of the struct is used to
 * prove that the list is complete. The interface text tests then cover fixed tooltips, templates
 * filled in with a host name and a landing phrase, and help texts that change while the library is
 * being analysed.
 */
#include "constants/ComponentIds.h"
#include "constants/InterfaceTexts.h"

#include <gtest/gtest.h>

#include <set>

using vardel::constants::ComponentIds;

// Two things are checked: each row's member has the expected text, and the rows together reach
// every member of the struct. Adding an identifier therefore means adding a row and raising the
// expected row count, or the final size comparison fails.
TEST (ComponentIds, DeclaredIdentifiers)
{
    using Member = const juce::String ComponentIds::*;
    // Repeated rows are fine, as they point at the same member and expect the same text. Two
    // different members with the same text are not, because the set below would merge them.
    struct Id { Member member; const char* text; };

    // In the order the owners declare them; the Morphane panel and the assignment panel
    // declare some identifiers a second time.
    const Id declared[] = {
        { &ComponentIds::presetBrowser, "Preset Browser" }, { &ComponentIds::diceButton, "Dice Button" },
        { &ComponentIds::startStop, "Start Stop" },
        { &ComponentIds::dragAndDropSettingsButton, "Drag and Drop Settings Button" },
        { &ComponentIds::bounceComponent, "Bounce Component" }, { &ComponentIds::xyPad, "XYPad" },
        { &ComponentIds::xyPad4Zone, "XYPad4Zone" }, { &ComponentIds::xyPadDistance, "XYPadDistance" },
        { &ComponentIds::xyPadPeak, "XYPadPeak" }, { &ComponentIds::macroSlider, "MacroSlider" },
        { &ComponentIds::burgerMenu, "Burger Menu" }, { &ComponentIds::performModeButton, "Perform Mode Button" },
        { &ComponentIds::contentLibraryButton, "Content Library Button" }, { &ComponentIds::editModeButton, "Edit Mode Button" },
        { &ComponentIds::learnPageButton, "Learn Page Button" }, { &ComponentIds::presetBrowserButton, "Preset Browser Button" },
        { &ComponentIds::m7rButton, "M7R Button" }, { &ComponentIds::volume, "Volume" },
        { &ComponentIds::triggerButton, "TriggerButton" }, { &ComponentIds::presetSearcher, "Preset Searcher" },
        { &ComponentIds::viewToggleButton, "View Toggle Button" },
        { &ComponentIds::presetBrowserWebView, "Preset Browser Web View" },
        { &ComponentIds::presetBrowserSoundsTab, "Preset Browser Sounds Tab" }, { &ComponentIds::quickFx, "Quick FX" },
        { &ComponentIds::masterFxConvolutionReverbButton, "MasterFXConvolutionReverbButton" },
        { &ComponentIds::masterFxDistance, "MasterFXDistance" }, { &ComponentIds::masterFxFilterButton, "MasterFXFilterButton" },
        { &ComponentIds::masterFxIntensitySlider, "MasterFXIntensitySlider" },
        { &ComponentIds::masterFxComboBox, "MasterFXComboBox" },
        { &ComponentIds::coreEngineTabsButtonBar, "CoreEngineTabsButtonBar" },
        { &ComponentIds::emptyCoreEngineLayoutComponent, "EmptyCoreEngineLayoutComponent" },
        { &ComponentIds::presetExportButton, "Preset Export Button" },
        { &ComponentIds::trigger, "Trigger" }, { &ComponentIds::mode, "Mode" }, { &ComponentIds::samplerLevel, "SamplerLevel" },
        { &ComponentIds::granularLevel, "GranularLevel" }, { &ComponentIds::pan, "Pan" },
        { &ComponentIds::levelRnd, "LevelRND" }, { &ComponentIds::panRnd, "PanRND" },
        { &ComponentIds::samplerPitch, "SamplerPitch" }, { &ComponentIds::granularPitch, "GranularPitch" },
        { &ComponentIds::mute, "Mute" }, { &ComponentIds::solo, "Solo" }, { &ComponentIds::roundRobin, "RoundRobin" },
        { &ComponentIds::autoplayToggle, "AutoplayToggle" }, { &ComponentIds::releaseTrigger, "ReleaseTrigger" },
        { &ComponentIds::loopSampler, "LoopSampler" }, { &ComponentIds::loopGranular, "LoopGranular" },
        { &ComponentIds::normalise, "Normalise" }, { &ComponentIds::sampleSelectDropdown, "SampleSelectDropdown" },
        { &ComponentIds::waveformZoomIn, "WaveformZoomIn" }, { &ComponentIds::waveformZoomOut, "WaveformZoomOut" },
        { &ComponentIds::waveform, "Waveform" }, { &ComponentIds::clearEngine, "ClearEngine" },
        { &ComponentIds::muteIcon, "MuteIcon" }, { &ComponentIds::soloIcon, "SoloIcon" },
        { &ComponentIds::sampleSelectButton, "SampleSelectButton" }, { &ComponentIds::deleteButton, "DeleteButton" },
        { &ComponentIds::addButton, "AddButton" }, { &ComponentIds::grainMax, "GrainMax" },
        { &ComponentIds::grainShape, "GrainShape" }, { &ComponentIds::grainStart, "GrainStart" },
        { &ComponentIds::grainSize, "GrainSize" }, { &ComponentIds::grainRate, "GrainRate" },
        { &ComponentIds::grainWidth, "GrainWidth" }, { &ComponentIds::grainStartRnd, "GrainStartRND" },
        { &ComponentIds::grainSizeRnd, "GrainSizeRND" }, { &ComponentIds::grainRateRnd, "GrainRateRND" },
        { &ComponentIds::grainWidthRnd, "GrainWidthRND" }, { &ComponentIds::granularPitchRnd, "GranularPitchRND" },
        { &ComponentIds::granularTabMain, "GranularTabMAIN" }, { &ComponentIds::granularTabRnd, "GranularTabRND" },
        { &ComponentIds::granularTabAmpEnv, "GranularTabAMP ENV" },
        { &ComponentIds::granularTabPitchEnv, "GranularTabPITCH ENV" },
        { &ComponentIds::granularTabExtras, "GranularTabEXTRAS" }, { &ComponentIds::samplerTabMain, "SamplerTabMAIN" },
        { &ComponentIds::samplerTabAmpEnv, "SamplerTabAMP ENV" }, { &ComponentIds::samplerTabPitchEnv, "SamplerTabPITCH ENV" },
        { &ComponentIds::morphaneTabMain, "MorphaneTabMAIN" }, { &ComponentIds::morphaneTabRnd, "MorphaneTabRND" },
        { &ComponentIds::morphaneTabControl, "MorphaneTabCONTROL" }, { &ComponentIds::morphaneTabAdsr, "MorphaneTabADSR" },
        { &ComponentIds::morphaneTabAnalysis, "MorphaneTabANALYSIS" },
        { &ComponentIds::morphaneTabDisplay, "MorphaneTabDISPLAY" }, { &ComponentIds::segmentation, "Segmentation" },
        { &ComponentIds::featureExtr, "FeatureExtr" }, { &ComponentIds::level, "Level" }, { &ComponentIds::pan, "Pan" },
        { &ComponentIds::morphaneLevelRnd, "MorphaneLevelRND" }, { &ComponentIds::morphanePanRnd, "MorphanePanRND" },
        { &ComponentIds::mute, "Mute" }, { &ComponentIds::solo, "Solo" }, { &ComponentIds::autoplayToggle, "AutoplayToggle" },
        { &ComponentIds::loop, "Loop" }, { &ComponentIds::normalise, "Normalise" },
        { &ComponentIds::sampleSelectDropdown, "SampleSelectDropdown" }, { &ComponentIds::waveform, "Waveform" },
        { &ComponentIds::zoomOut, "ZoomOut" }, { &ComponentIds::zoomIn, "ZoomIn" },
        { &ComponentIds::clearMorphane, "ClearMorphane" }, { &ComponentIds::grainStart, "GrainStart" },
        { &ComponentIds::grainSize, "GrainSize" }, { &ComponentIds::grainRate, "GrainRate" },
        { &ComponentIds::grainWidth, "GrainWidth" }, { &ComponentIds::pitch, "Pitch" },
        { &ComponentIds::grainStartRnd, "GrainStartRND" }, { &ComponentIds::grainSizeRnd, "GrainSizeRND" },
        { &ComponentIds::grainRateRnd, "GrainRateRND" }, { &ComponentIds::grainWidthRnd, "GrainWidthRND" },
        { &ComponentIds::pitchRnd, "PitchRND" }, { &ComponentIds::grainMax, "GrainMax" },
        { &ComponentIds::grainShape, "GrainShape" }, { &ComponentIds::nearest, "Nearest" }, { &ComponentIds::puckX, "PuckX" },
        { &ComponentIds::puckY, "PuckY" }, { &ComponentIds::oneShot, "OneShot" }, { &ComponentIds::proximity, "Proximity" },
        { &ComponentIds::attack, "Attack" }, { &ComponentIds::decay, "Decay" }, { &ComponentIds::sustain, "Sustain" },
        { &ComponentIds::release, "Release" }, { &ComponentIds::attackPitch, "AttackPitch" },
        { &ComponentIds::decayPitch, "DecayPitch" }, { &ComponentIds::sustainPitch, "SustainPitch" },
        { &ComponentIds::releasePitch, "ReleasePitch" }, { &ComponentIds::amountPitch, "AmountPitch" },
        { &ComponentIds::performArea, "performArea" }, { &ComponentIds::performTemplateDropdown, "performTemplateDropdown" },
        { &ComponentIds::noteTriggerToggleButton, "noteTriggerToggleButton" },
        { &ComponentIds::sharedModeAssignPanel, "SharedModeAssignPanel" },
        { &ComponentIds::sharedModeAssignPanel, "SharedModeAssignPanel" },
        { &ComponentIds::paramDepthSlider, "ParamDepthSlider" }, { &ComponentIds::paramDeleteButton, "ParamDeleteButton" },
        { &ComponentIds::renderTabButton, "RenderTabButton" }, { &ComponentIds::recordTabButton, "RecordTabButton" },
        { &ComponentIds::offlineRenderButton, "OfflineRenderButton" }, { &ComponentIds::stemDndButton, "StemDndButton" },
        { &ComponentIds::renderDurationEditor, "RenderDurationEditor" },
        { &ComponentIds::recorderContainerArea, "RecorderContainerArea" },
    };
    // Counts rows, repeats included. Eighteen rows repeat an earlier one, so 139 rows stand for
    // 121 different identifiers.
    ASSERT_EQ (std::size (declared), 139u);

    // Collects the expected texts without their repeats, to be counted against the struct once the
    // loop is done.
    std::set<juce::String> distinct;
    for (const auto& id : declared)
    {
        EXPECT_EQ (vardel::constants::componentIds().*(id.member), id.text);
        distinct.insert (id.text);
    }
    // Relies on ComponentIds being made up of juce::String members alone, so that its size divided
    // by the size of one string is the number of members. With 8-byte strings, 121 identifiers
    // take 968 bytes. A member left out of the table makes the struct larger than the product, and
    // a shared text makes the product smaller. A field of another type or a virtual function would
    // upset the sum too.
    EXPECT_EQ (distinct.size() * sizeof (juce::String), sizeof (ComponentIds)) << "every identifier is in the table";
}

// Covers texts that are built at run time as well as two fixed ones. The expected results are
// whole sentences, so a change to a template's wording shows up here as well as a fault in the
// filling in.
TEST (InterfaceTexts, ComposedTexts)
{
    const auto& texts = vardel::constants::interfaceTexts();
    // The tooltip name is held as a key and not as a plain string, hence the conversion before
    // comparing.
    EXPECT_EQ (texts.customTooltip.toString(), "CustomTooltip");
    // This tooltip is compared as it stands, without composeSendText, since its wording names no
    // host.
    EXPECT_EQ (texts.renderAndSendTooltip,
               "Render the duration set by the range control. Ctrl-click to send the render when it's done, as Send would");

    // The template is held by reference, so the catalogue's strings aren't copied. The last row
    // binds a temporary, which brace initialisation of the aggregate keeps alive as long as the
    // row itself.
    struct Case { const juce::String& templateText; const char* composed; };
    // The last row shows the replacement rule most plainly: both occurrences of {host} and both of
    // {lands} are replaced, with no spaces added, which is why the two landing phrases run
    // together. The target row ends at the host's name, so a template may leave the landing phrase
    // out and the argument then has no effect.
    for (const auto& c : { Case { texts.sendRecordingTemplate, "Send your performance or render to Pro Tools on a new track. Shortcut: S" },
                           Case { texts.sendTargetTemplate, "Choose the app that Send places audio in. Currently Pro Tools" },
                           Case { texts.sendSoundTemplate, "Send this sound, at the pitch set here, to Pro Tools on a new track. Shortcut: S" },
                           Case { juce::String ("{host}/{host} {lands}{lands}"), "Pro Tools/Pro Tools on a new trackon a new track" } })
        EXPECT_EQ (vardel::constants::composeSendText (c.templateText, "Pro Tools", "on a new track"), c.composed);

    // Both times are passed as ready-made text and joined by a slash with a space on either side;
    // neither is parsed or reformatted.
    EXPECT_EQ (vardel::constants::composeWaveformInfo ("1:15.4", "2:00.0"), "1:15.4 / 2:00.0");
}

// The help text depends on a key, on whether generation is available and on a progress text. The
// table gives the normal wording, and its flag says which entries give way to the pause notice
// when generation isn't available.
TEST (InterfaceTexts, AmbienceGeneratorTexts)
{
    // The trailing space is part of the text, because the progress or the placeholder is appended
    // straight after it.
    const juce::String paused ("AI Ambience Generation is temporarily paused for embedding analysis. Estimated time remaining: ");
    // The flag is true for the six entries that describe or start generation and false for cancel,
    // settings and imageOpen, which keep their own text in either state.
    struct Text { const char* key; const char* text; bool pausedDuringAnalysis; };
    const Text table[] = {
        { "card", "AI Ambience Generator: describe a scene and AI builds an ambience preset for it from real sounds in our library. Click to open or close", true },
        { "prompt", "Describe the ambience you want, e.g. a quiet suburban street at dusk. The more you say about the place, time and weather, the closer the result. Press Enter to generate", true },
        { "generate", "Generate an ambience preset from your description. It loads when it's ready, and you can keep working in the meantime", true },
        { "cancel", "Stop generating. The current preset stays loaded", false },
        { "settings", "Library settings: where your factory library and your own sounds are stored", false },
        { "imageCard", "Create Preset from Image: AI works out the scene in a picture and builds an ambience preset for it from real sounds in our library. Click to open or close", true },
        { "imageDrop", "Drop an image of your scene here, or click to choose one", true },
        { "imageOpen", "Choose an image of your scene from your computer", false },
        { "imageGenerate", "Generate an ambience preset from the image. It loads when it's ready, and you can keep working in the meantime", true },
    };

    // The catalogue must hold exactly as many entries as this table, so a new key needs a row here
    // along with its pause flag.
    EXPECT_EQ (vardel::constants::interfaceTexts().ambienceGeneratorTexts.size(), std::size (table));
    for (const auto& t : table)
    {
        using vardel::constants::getAmbienceGeneratorHelpText;
        // While generation is available the progress text is ignored, even when one is passed in.
        EXPECT_EQ (getAmbienceGeneratorHelpText (t.key, true, "Analysing (3/10)"), t.text);
        // When generation isn't available, a flagged entry loses its own wording altogether:
        // "card" gives the pause notice followed by "Analysing (3/10)". An unflagged one such as
        // "cancel" stays as it was.
        EXPECT_EQ (getAmbienceGeneratorHelpText (t.key, false, "Analysing (3/10)"),
                   t.pausedDuringAnalysis ? paused + "Analysing (3/10)" : juce::String (t.text)) << t.key;
        // An empty progress text is replaced by "Calculating...", so the notice doesn't end in a
        // bare colon.
        EXPECT_EQ (getAmbienceGeneratorHelpText (t.key, false, ""),
                   t.pausedDuringAnalysis ? paused + "Calculating..." : juce::String (t.text)) << t.key;
    }

    // Keys are matched with regard to case, so "Card" is as unknown as "other". An unknown key
    // gives an empty string in both states, without the pause notice.
    for (const char* unknown : { "", "Card", "other" })
        for (bool available : { true, false })
            EXPECT_EQ (vardel::constants::getAmbienceGeneratorHelpText (unknown, available, "x"), "") << unknown;
}
