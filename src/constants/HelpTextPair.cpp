/*
 * Builds one ordered list that pairs component identifiers with their help texts, and hands it out
 * read-only. The first call to componentHelpTextPairs runs makeHelpTextPairs, which takes the
 * identifiers from componentIds() and writes the pairs out panel by panel; later calls return the
 * same list without building it again. The order of the pairs is part of the data: several
 * identifiers are listed for the sampler and granular panel and again for the Morphane panel, and
 * the earlier pair is the one that holds. The repeats stay in the list, so code that reads it has
 * to apply that rule itself.
 */
#include "constants/HelpTextPair.h"

#include "constants/ComponentIds.h"

namespace vardel::constants
{
namespace
{
    // Returns the whole catalogue by value; its one caller keeps the result in a static, so the
    // cost of creating the strings is paid once. The identifiers are read from componentIds() at
    // that moment and stored as juce::String in the pairs, so the list doesn't follow anything
    // that changes later. The function must not reach componentHelpTextPairs, directly or through
    // something it calls, because entering the initialisation of a static again from within itself
    // is undefined behaviour. The unnamed namespace keeps it private to this source file, which
    // leaves componentHelpTextPairs as the way in for other code.
    std::vector<HelpTextPair> makeHelpTextPairs()
    {
        // Entries name a field of this object rather than spelling the identifier out. A
        // misspelled or removed field then stops the build, while a misspelled string would
        // compile and its text would simply not match the component. A changed value behind a
        // field needs no edit here, as the pair takes whatever the field holds when the list is
        // built. Asking for the identifiers inside the function, and not in a variable at
        // namespace scope, puts off that call until somebody first wants the help texts.
        const auto& id = componentIds();

        // Position decides between two texts for one identifier. Take id.grainStart: the sampler
        // and granular block says "Set where in the sample each grain starts", the Morphane block
        // further down says "Set where in the sample each Morphane AI grain starts", and the first
        // one holds. Moving the Morphane block up would swap the wording for grainStart, pan,
        // mute, solo, waveform and the other shared names. A text that has to differ between the
        // panels needs an identifier of its own, as id.morphaneLevelRnd has beside id.levelRnd.
        // Keep the literals plain ASCII, which juce::String expects when it is made from a const
        // char*.
        return {
            // Editor and perform view.
            { id.presetBrowser, "Browse, search and load presets and sounds from your library" },
            { id.diceButton, "Roll the dice for a random variation of the current preset" },
            { id.startStop, "Use to start or stop presets that use autoplay, e.g. ambiences, music or crowds" },
            { id.dragAndDropSettingsButton, "Click to access settings for the recording duration and the drag-and-drop feature" },
            { id.coreEngineTabsButtonBar, "Select the core engine tab, each tab contains 4 engine slots. Rename tabs with right click" },
            { id.emptyCoreEngineLayoutComponent, "Add a new core engine mode of your choice; Sampler, Granular or Morphane AI" },
            { id.bounceComponent, "Click and drag your latest recording or render straight into your timeline" },
            { id.xyPad, "XY pads mix between the parameters assigned to them. Click and drag to play the preset" },
            { id.xyPad4Zone, "XY 4 Zone pads control multiple aspects of a preset easily. Move and click in a different zone to hear a different aspect of the preset. Move to the center to hear all elements equally " },
            { id.xyPadDistance, "XY Distance pads control 3 zones on the Y axis. Move vertically to move between the zones, clicking to trigger the preset" },
            { id.xyPadPeak, "XY Peak pads bring in each assigned parameter as you move towards its peak. Click to trigger the preset" },
            { id.macroSlider, "Macro sliders move every parameter assigned to them at once" },
            { id.burgerMenu, "Open the menu: settings, the walkthrough, and saving or loading your state" },
            { id.performModeButton, "Switch to Perform mode to play the preset with its pads, sliders and triggers" },
            { id.contentLibraryButton, "Open the content library to download and manage your sound packs" },
            { id.editModeButton, "Switch to Edit mode to shape the engines and effects of the preset" },
            { id.learnPageButton, "Open the learn page with tutorials and tips for Vardel Studio" },
            { id.presetBrowserButton, "Show or hide the preset browser. It makes way on its own when the window is too narrow to hold it alongside the performance controls" },
            { id.m7rButton, "Open Vardel M7R" },
            { id.volume, "Control the overall volume of Vardel Studio here" },
            { id.triggerButton, "Click to trigger the preset, as a MIDI note would" },
            { id.presetSearcher, "Search presets by name or tag" },
            { id.viewToggleButton, "Switch the preset browser between its list and tile views" },
            { id.quickFx, "Turn the Quick FX on or off for the whole preset" },
            { id.masterFxConvolutionReverbButton, "Turn the Quick FX reverb on or off" },
            { id.masterFxDistance, "Set how far away the sound seems. Higher values bring in more of the reverb" },
            { id.masterFxFilterButton, "Turn the Quick FX filter on or off" },
            { id.masterFxIntensitySlider, "Set the intensity of the Quick FX" },
            { id.masterFxComboBox, "Choose the space of the Quick FX reverb" },
            { id.presetExportButton, "Export the current preset and its samples as a bundle to share" },

            // Perform area and modulation assignment.
            { id.noteTriggerToggleButton, "Activate note trigger to trigger core engines at MIDI note C3 when you click in the XY pad. When off, XY pad will mix between parameters only. Only one XY pad can act as a trigger" },
            { id.performArea, "Your performance controls. Add pads, sliders and triggers, then assign parameters to them" },
            { id.performTemplateDropdown, "Load a pre-made performance template for your design. Changes destroy previous layout and assignments!" },
            { id.sharedModeAssignPanel, "Drag a parameter onto a performance control to assign it. Assigned parameters are listed here" },
            { id.sharedModeAssignPanel, "The parameters assigned to the selected performance control" },
            { id.paramDepthSlider, "Adjust the range assigned to this parameter, dragging to the left inverts the range" },
            { id.paramDeleteButton, "Remove this parameter from the performance control" },

            // Sampler and granular engine panel.
            { id.trigger, "Assign a MIDI note to trigger this engine. If set to 'All Notes' any MIDI note will trigger and content will be repitched" },
            { id.mode, "Change the mode of the core engine between sampler/granular. Any imported samples will be maintained." },
            { id.samplerLevel, "Adjust the level of the sampler, in dB. Routed before the main core engine level, in signal flow" },
            { id.granularLevel, "Adjust the level of the granular engine, in dB. Routed before the main core engine level, in signal flow" },
            { id.levelRnd, "Adjust the amount of randomisation applied to the level of the core engine. This is a bipolar % centered around the current position of the level slider." },
            { id.panRnd, "Adjust the amount of randomisation applied to the pan of the core engine. This is a bipolar % centered around the current position of the pan slider." },
            { id.granularTabMain, "Main controls of the granular engine: level, pan, pitch and grains" },
            { id.granularTabRnd, "Randomise the grains, level, pan and pitch of the granular engine" },
            { id.granularTabAmpEnv, "Shape the volume of the granular engine over each note" },
            { id.granularTabPitchEnv, "Shape the pitch of the granular engine over each note" },
            { id.granularTabExtras, "More granular options: grain count, grain shape and looping" },
            { id.samplerTabMain, "Main controls of the sampler: level, pan, pitch and playback" },
            { id.samplerTabAmpEnv, "Shape the volume of the sampler over each note" },
            { id.samplerTabPitchEnv, "Shape the pitch of the sampler over each note" },
            { id.mute, "Mute this engine. Mute each engine individually to explore a preset" },
            { id.solo, "Solo this engine. Mutes all other engines" },
            { id.pan, "Pan this engine. Center the pan by double clicking" },
            { id.samplerPitch, "Change the pitch (playback speed) of this sampler. Reset to default pitch by double clicking" },
            { id.granularPitch, "Change the pitch of the grains. Reset to default pitch by double clicking" },
            { id.grainMax, "Set the most grains that can play at once" },
            { id.grainShape, "Control the shape of the grains generated by the engine. Choose 0 for a sharper window applied around the grain, 1 for a smoother one " },
            { id.grainStart, "Set where in the sample each grain starts" },
            { id.grainSize, "Set the length of each grain" },
            { id.grainRate, "Set the rate of the grains generated. Randomisation is applied around this value. If 'loop' is selected, this is ignored and rate auto calculated" },
            { id.grainWidth, "Set how wide the grains spread across the stereo field" },
            { id.grainStartRnd, "Set the amount of RND applied to the start of each grain. Bipolar %, based around current position of grain start" },
            { id.grainSizeRnd, "Set the amount of RND applied to the size of each grain. Bipolar %, based around current grain size" },
            { id.grainRateRnd, "Set the amount of RND applied to the rate of the grains. Bipolar %, based around current grain rate" },
            { id.grainWidthRnd, "Set the amount of RND applied to the width of each grain. Bipolar %, based around current grain width" },
            { id.granularPitchRnd, "Set the amount of RND applied to the pitch of each grain. Bipolar %, based around current pitch" },
            { id.roundRobin, "Switch triggering modes between Round Robin (playing samples in order they were imported) or in Random order" },
            { id.autoplayToggle, "When active, this engine will be triggered by the Start/Stop button" },
            { id.releaseTrigger, "When active, sampler will trigger on MIDI note OFF or Mouse UP only" },
            { id.loopSampler, "Loop the sample for as long as the engine is triggered" },
            { id.loopGranular, "Creates a shifting loop of one grain at a time, useful for ambiences and other realistic scenarios. When engaged, rate is ignored and auto calculated based on grain size" },
            { id.normalise, "Normalises all sample to peak at 0 DBFS. Useful for balancing quiet and loud samples" },
            { id.sampleSelectDropdown, "Show a list of imported samples for this core engine. Mute, solo, preview and delete individual or all imported samples. Use next / previous arrows to browse imported samples" },
            { id.waveformZoomIn, "Zoom in on the waveform" },
            { id.waveformZoomOut, "Zoom out of the waveform" },
            { id.waveform, "The selected sample. Drag its handles to choose the part that plays" },
            { id.clearEngine, "Remove every sample from this engine" },
            { id.muteIcon, "Mute this sample. Muted samples are skipped by round robin and random selection" },
            { id.soloIcon, "Solo this sample for playback within the bank. All other samples are ignored from any round robin or random selection of samples" },
            { id.sampleSelectButton, "Select this sample to show it in the waveform" },
            { id.deleteButton, "Remove sample from the bank" },
            { id.addButton, "Import samples into this engine. You can also drop audio files onto it" },

            // Morphane engine panel.
            { id.segmentation, "Set how Morphane AI cuts your samples into grains for analysis" },
            { id.featureExtr, "Choose the sound features Morphane AI uses to place the grains on its map" },
            { id.level, "Adjust the level of the morphane AI engine, in dB. Routed before the main core engine level, in signal flow" },
            { id.pan, "Pan this Morphane AI engine. Center the pan by double clicking" },
            { id.mute, "Mute this Morphane AI engine" },
            { id.solo, "Solo this Morphane AI engine. Mutes all other engines" },
            { id.autoplayToggle, "When active, this Morphane AI engine will be triggered by the Start/Stop button" },
            { id.normalise, "Normalises the samples of this Morphane AI engine to peak at 0 DBFS" },
            { id.sampleSelectDropdown, "Show a list of the samples imported into this Morphane AI engine" },
            { id.waveform, "The selected sample of this Morphane AI engine" },
            { id.grainStart, "Set where in the sample each Morphane AI grain starts" },
            { id.grainSize, "Set the length of each Morphane AI grain" },
            { id.grainRate, "Set the rate of the Morphane AI grains" },
            { id.grainWidth, "Set how wide the Morphane AI grains spread across the stereo field" },
            { id.pitch, "Change the pitch of this Morphane AI engine. Reset to default pitch by double clicking" },
            { id.grainStartRnd, "Set the amount of RND applied to the start of each Morphane AI grain" },
            { id.grainSizeRnd, "Set the amount of RND applied to the size of each Morphane AI grain" },
            { id.grainRateRnd, "Set the amount of RND applied to the rate of the Morphane AI grains" },
            { id.grainWidthRnd, "Set the amount of RND applied to the width of each Morphane AI grain" },
            { id.pitchRnd, "Set the amount of RND applied to the pitch of each grain. Bipolar %, based around current pitch" },
            { id.grainMax, "Set the most Morphane AI grains that can play at once" },
            { id.grainShape, "Control the shape of the Morphane AI grains, from sharper (0) to smoother (1)" },
            { id.nearest, "Control distance from current position picked by engine. 0 will pick from the exact XY position, higher values increase chance of picking a grain further from current position" },
            { id.puckX, "Starting range in X axis for selection. MUST be assigned to an XY pad for use. Set to 0.5 and assign full range in XY pad in assign area for best results" },
            { id.puckY, "Starting range in Y axis for selection. MUST be assigned to an XY pad for use. Set to 0.5 and assign full range in XY pad in assign area for best results" },
            { id.loop, "Keep playing grains around the current position for as long as the engine is triggered" },
            { id.zoomIn, "Zoom in on the waveform" },
            { id.zoomOut, "Zoom out of the waveform" },
            { id.clearMorphane, "Remove every sample, and its analysis, from this Morphane AI engine" },
            { id.oneShot, "Beta feature, not currently working!" },
            { id.proximity, "Beta feature, not currently working!" },
            { id.morphaneLevelRnd, "Adjust the amount of randomisation applied to the level of the Morphane AI engine. Bipolar %, centered around the current level" },
            { id.morphanePanRnd, "Adjust the amount of randomisation applied to the pan of the Morphane AI engine. Bipolar %, centered around the current pan" },
            { id.morphaneTabMain, "Main controls of the Morphane AI engine: level, pan, pitch and grains" },
            { id.morphaneTabRnd, "Randomise the grains, level, pan and pitch of the Morphane AI engine" },
            { id.morphaneTabControl, "Set how Morphane AI picks grains around the current position" },
            { id.morphaneTabAdsr, "Shape the volume of the Morphane AI engine over each note" },
            { id.morphaneTabAnalysis, "Set how Morphane AI cuts up and analyses your samples" },
            { id.morphaneTabDisplay, "The grain map: every grain of your samples, placed by how it sounds" },

            // Envelopes.
            { id.attack, "Set how long the sound takes to reach full level" },
            { id.decay, "Set how long the sound takes to fall from full level to the sustain level" },
            { id.sustain, "Set the level the sound holds while the note is held" },
            { id.release, "Set how long the sound takes to fade out after the note ends" },
            { id.attackPitch, "Set how long the pitch takes to reach the full envelope amount" },
            { id.decayPitch, "Set how long the pitch takes to fall from the full amount to the sustain level" },
            { id.sustainPitch, "Set the pitch the envelope holds while the note is held" },
            { id.releasePitch, "Set how long the pitch takes to return after the note ends" },
            { id.amountPitch, "Set how far the pitch envelope moves the pitch" },

            // Recorder.
            { id.renderTabButton, "Click here to switch to Instant Render mode. Only available for autoplaying presets e.g. Ambiences, Music, Drones, Crowds" },
            { id.recordTabButton, "Click here to switch to Record mode and capture your performance as you play" },
            { id.offlineRenderButton, "Render the duration set by the range control" },
            { id.stemDndButton, "Click and drag the Stems of any performance or render to your timeline" },
            { id.renderDurationEditor, "Click in the counter area then type to set the duration to render" },
        };
    }
}

// The reference stays valid until the program's statics are destroyed, so callers may keep it, but
// code that runs during shutdown must not rely on it. A reader has to stop at the first match or,
// when filling a map, insert a text just where the key is still absent. Assigning map[componentId]
// = text for each pair in turn would leave the last text instead: id.mute would end up as "Mute
// this Morphane AI engine" for the sampler as well. An identifier without a pair is possible too,
// and the reader has to cope with finding nothing.
const std::vector<HelpTextPair>& componentHelpTextPairs()
{
    // A function-local static is initialised when control first passes here, and other threads
    // that arrive meanwhile wait until it is done, so no lock or startup call is needed. If
    // building the list throws, the static counts as not initialised and the next call tries
    // again. Afterwards the vector is const, so several threads can read it at once. The first
    // call allocates memory for the strings, which makes it a poor fit for an audio callback. At
    // namespace scope the list would be built during static initialisation, perhaps before objects
    // in other source files that it depends on.
    static const std::vector<HelpTextPair> pairs = makeHelpTextPairs();
    // Returned by reference, so a caller that binds it with const auto& shares the one list. Plain
    // auto would copy the vector with all its pairs, and the addresses of the copied pairs would
    // be good only for as long as that copy lives.
    return pairs;
}
}
