// The content build's product-side steps, run with a data root of its own (VARDEL_STUDIO_ROOT):
//
//   presets <presets.json> <preset folder>   builds every preset of the recipe list in the product
//                                            processor and writes it as the program saves presets
//   templates <template folder>              writes the perform area's factory templates
//   embeddings <content folder>              writes "embeddings_full_paths.csv" of the factory
//                                            audio files with the product's feature extractor
//   install-check <service content folder>   installs every archive of its packages.json with the
//                                            product's installer after checking its checksum, and
//                                            fails unless each installs whole
//
// Sample paths are stored in the factory form (below the Windows product data folder), which
// every platform re-roots under its own factory-asset folder when the preset loads.

#include "app/VardelStudioAudioProcessor.h"
#include "content/PackageManager.h"
#include "content/packages/ArchiveChecksum.h"
#include "core/BoundedJson.h"
#include "core/DataFolders.h"
#include "core/PresetFile.h"
#include "constants/StateIds.h"
#include "framework/SamplesTree.h"
#include "framework/VParameter.h"
#include "ml/audio/AudioDataset.h"
#include "ml/audio/AudioFeatureExtractor.h"
#include "views/SharedModeComponent.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <memory>

// The plug-in's factory function, declared by hand because no header included here is relied on
// for it. The caller owns the object returned.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Modules of these types are created in "Tab1"; other types are created with an empty string
// there.
const juce::StringArray engineTypes { "CoreEngine", "Vehicle", "Morphane" };
// Ends with a backslash because relative paths are appended to it directly.
const juce::String storedFactoryRoot { "C:\\ProgramData\\Vardel\\Vardel Studio\\Factory Assets\\" };

// Runs the message loop in slices of 10 ms until done returns true, so work that relies on
// messages can progress during the wait. The condition is tested before the clock, so one that
// already holds succeeds without dispatching anything. Call it on the message thread.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// Does not return: std::exit ends the process with status 1. Callers rely on this and use the
// pointer or value they have just checked without an else branch.
void fail (const juce::String& message)
{
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    std::exit (1);
}

// Values are in each parameter's own range, not 0 to 1. A recipe entry without params is not an
// object and changes nothing, while an unknown parameter name ends the run, so a misspelt recipe
// cannot yield a preset that silently lacks a setting.
void setParameters (vardel::Vwidget& module, const juce::var& params, const juce::String& presetName)
{
    if (auto* object = params.getDynamicObject())
        for (const auto& [name, value] : object->getProperties())
        {
            auto* parameter = module.getParameter (name.toString());
            if (parameter == nullptr)
                fail (presetName + ": " + module.getType() + " has no parameter " + name.toString());
            parameter->setDenormalisedValue ((float) (double) value);
        }
}

// The caller must have checked that samples is an array, as the loop dereferences getArray without
// a test.
void addSamples (vardel::Vwidget& module, const juce::var& samples, const juce::String& presetName)
{
    auto* tree = module.getSamplesTree();
    if (tree == nullptr)
        fail (presetName + ": " + module.getType() + " holds no samples");

    for (const auto& sample : *samples.getArray())
    {
        const auto relative = sample.toString();
        // "Rain/Heavy/Drop 01.wav" is added under the name "Drop 01", with the path being the
        // stored root followed by "Rain\Heavy\Drop 01.wav". Only the last dot ends the name, so
        // "Drop.v2.wav" becomes "Drop.v2".
        tree->addSample (relative.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false),
                         storedFactoryRoot + relative.replaceCharacter ('/', '\\'));
    }
}

// Rebuilds the one shared processor for a recipe: clear, create modules, wire the chain, then add
// modulations. The order matters because chain and modulations refer to modules by id, and those
// exist only after the module loop.
void buildPreset (VardelStudioAudioProcessor& processor, const juce::var& recipe)
{
    const auto name = recipe["name"].toString();

    // Removing a module removes its nested ones too: ids first, then what is still there.
    juce::StringArray ids;
    // Fixed modules belong to the processor and stay. Collecting ids first also avoids removing
    // modules from the list while walking it.
    for (auto* module : processor.getVwidgets())
        if (! processor.isFixedVwidget (*module))
            ids.add (module->getId());
    for (const auto& id : ids)
        if (processor.getVwidget (id) != nullptr)
            processor.removeVwidget (id);

    // A recipe must have "modules" as an array, as must "modulations" further down; both are
    // dereferenced unchecked. Use an empty array when there are none.
    for (const auto& entry : *recipe["modules"].getArray())
    {
        const auto type = entry["type"].toString();
        auto* module = processor.createVwidget (type, engineTypes.contains (type) ? "Tab1" : "");
        // The processor picks the id itself, so the recipe has to list modules in the order that
        // produces the ids it names. Accepting a different id would let the chain and modulations
        // below address the wrong module.
        if (module == nullptr || module->getId() != entry["id"].toString())
            fail (name + ": no " + type + " could be made as " + entry["id"].toString());

        // Pads, sliders and trigger buttons show in the perform area.
        if (vardel::SharedModeComponent::performAreaTypes.contains (type))
            if (auto* parent = module->getCustomParameter ("parent"))
                parent->node.setProperty (parent->property, "1", nullptr);

        // Set after the module has its id confirmed, so an error message about a parameter refers
        // to the module the recipe meant.
        setParameters (*module, entry["params"], name);
        if (entry["samples"].isArray())
            addSamples (*module, entry["samples"], name);

        // Sources without an engine's own routing play into the master output.
        if (type == "Sine" || type == "Sawtooth")
            processor.connectVwidgets (module->getId(), "Master");
    }

    // An effect chain: the first module, then each effect, into the master output.
    if (const auto* chain = recipe["chain"].getArray(); chain != nullptr && chain->size() > 1)
    {
        // The first module's direct link to the master is taken out, since its sound would
        // otherwise reach the output both around the effects and through them. With no chain, or a
        // chain of one, the connections stay as they were made.
        auto connections = processor.getParameterManager().getState().getChildWithName (vardel::ids::CONNECTIONS);
        const auto first = chain->getFirst().toString();
        // Counts down because removing a child shifts the ones after it.
        for (int i = connections.getNumChildren(); --i >= 0;)
            if (connections.getChild (i)[vardel::ids::source].toString() == first
                && connections.getChild (i)[vardel::ids::destination].toString() == "Master")
                connections.removeChild (i, nullptr);

        // For a chain of A, B, C this connects A to B, B to C and C to "Master"; the last entry
        // has no successor and so gets the master.
        for (int i = 0; i < chain->size(); ++i)
            if (! processor.connectVwidgets ((*chain)[i].toString(), i + 1 < chain->size() ? (*chain)[i + 1].toString() : juce::String ("Master")))
                fail (name + ": cannot connect " + (*chain)[i].toString());
    }

    for (const auto& m : *recipe["modulations"].getArray())
    {
        // Each modulation is an array: entries 0 and 1 are module ids, entry 2 is text and entry 3
        // a number. Both ids are looked up first so that a wrong one stops the build with the
        // preset's name.
        if (processor.getVwidget (m[0].toString()) == nullptr || processor.getVwidget (m[1].toString()) == nullptr)
            fail (name + ": a modulation names an unknown module");
        processor.addModulation (m[0].toString(), 0, m[1].toString(), m[2].toString(), (float) (double) m[3], 1);
    }
}

/** The state as a preset file holds it: the master reverb's response is the program's own
    default on every machine, so no path of this build's data root is kept. */
juce::ValueTree presetState (VardelStudioAudioProcessor& processor)
{
    auto state = processor.getState();
    // A std::function because the lambda calls itself. Passing the ValueTree by value is enough to
    // edit the state, since copies refer to the same node.
    std::function<void (juce::ValueTree)> strip = [&] (juce::ValueTree node)
    {
        for (int i = node.getNumChildren(); --i >= 0;)
        {
            auto child = node.getChild (i);
            // Removes the node only when its value is exactly this data root's path of the default
            // response. A preset that chose another response keeps its ImpulsePath.
            if (child.hasType (vardel::ids::CUSTOMPARAM) && child[vardel::ids::id].toString() == "ImpulsePath"
                && child[vardel::ids::value].toString() == joinPath (vardel::getImpulseResponseFolder(), "D_Equipment", "Classic Hall.wav"))
                node.removeChild (i, nullptr);
            else
                strip (child);
        }
    };
    strip (state);
    return state;
}
}

// The bounds are x, y, width and height, and the type must be a name that createVwidget accepts.
struct TemplateModule
{
    const char* type;
    juce::Rectangle<int> bounds;
};

/** A template as the perform area saves one: the modules' state nodes and one slot each. */
void writeTemplate (VardelStudioAudioProcessor& processor, const juce::File& file, std::initializer_list<TemplateModule> modules)
{
    // The result is one TEMPLATE node with two children: the modules' states and the layout, tied
    // together by module id.
    juce::ValueTree root ("TEMPLATE"), list (vardel::ids::VWIDGETS), layout ("LAYOUT");
    int index = 0;

    for (const auto& [type, bounds] : modules)
    {
        auto* module = processor.createVwidget (type, "");
        if (module == nullptr)
            fail (file.getFileName() + ": no " + juce::String (type) + " could be made");
        // Set before the state is read below, so the saved node carries the same perform-area mark
        // as the presets' pads and sliders.
        if (auto* parent = module->getCustomParameter ("parent"))
            parent->node.setProperty (parent->property, "1", nullptr);

        const auto state = processor.getState().getChildWithName (vardel::ids::VWIDGETS).getChildWithProperty (vardel::ids::id, module->getId());
        // A ValueTree node has one parent at a time, so a copy goes into the template and the
        // processor's own state stays whole.
        list.appendChild (state.createCopy(), nullptr);
        // The slot index counts from 0 in the order of the list, and bounds become text such as
        // "40 40 120 300".
        layout.appendChild (juce::ValueTree ("SLOT", { { "name", module->getId() }, { "index", index++ },
                                                       { "bounds", juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                                                                       + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight()) } }),
                            nullptr);
    }

    root.appendChild (list, nullptr);
    root.appendChild (layout, nullptr);
    writePresetXml (root, file);

    // Runs over the copies in the template, so removing modules from the processor does not
    // disturb the loop. The next template then starts without them.
    for (const auto& child : list)
        processor.removeVwidget (child[vardel::ids::id].toString());
}

int writeTemplates (const juce::File& folder)
{
    // The cast holds because this program is linked with the product's own factory function; the
    // unique_ptr takes over the object it returns.
    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    // Waits up to 20 seconds, so that no module is created while the start-up load is still
    // pending.
    if (! pumpUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000))
        fail ("the processor's start-up load did not finish");

    folder.createDirectory();
    writeTemplate (*processor, folder.getChildFile ("Two Macros.vtl"), { { "MacroSlider", { 40, 40, 120, 300 } }, { "MacroSlider", { 200, 40, 120, 300 } } });
    writeTemplate (*processor, folder.getChildFile ("XY Pad and Macros.vtl"),
                   { { "XYPad", { 40, 40, 300, 300 } }, { "MacroSlider", { 380, 40, 120, 300 } }, { "MacroSlider", { 540, 40, 120, 300 } } });
    writeTemplate (*processor, folder.getChildFile ("Trigger Pads.vtl"),
                   { { "TriggerButton", { 40, 40, 140, 140 } }, { "TriggerButton", { 200, 40, 140, 140 } }, { "XYPadPolar", { 380, 40, 300, 300 } } });
    std::printf ("wrote 3 templates\n");
    return 0;
}

/** One line per factory audio file: its stored path, then the product's embedding of its excerpt. */
int writeEmbeddings (const juce::File& content)
{
    const auto assets = content.getChildFile ("Factory Assets");
    // Only this subfolder is searched, yet paths are taken relative to "Factory Assets", so the
    // subfolder's name remains part of each stored path.
    auto files = assets.getChildFile ("DIZadozed").findChildFiles (juce::File::findFiles, true, "*.wav");
    // The order in which a folder is listed depends on the file system; sorting keeps the rows in
    // the same order from run to run.
    files.sort();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const vardel::ml::AudioFeatureExtractor extractor;
    // Collected in memory and written at the end, so an unreadable audio file stops the run before
    // an existing table is replaced.
    juce::String csv;

    for (const auto& file : files)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            fail ("cannot read " + file.getFullPathName());

        const auto embedding = extractor.computeEmbedding (vardel::ml::AudioDataset::readExcerpt (*reader));
        // A row starts with the path in its stored Windows form, followed by the values with six
        // decimals, so 0.5 appears as 0.500000.
        csv << storedFactoryRoot << file.getRelativePathFrom (assets).replaceCharacter ('/', '\\');
        for (const auto value : embedding)
            csv << "," << juce::String (value, 6);
        csv << "\n";
    }

    // The explicit line ending keeps the file the same on each platform, where JUCE's default
    // would write a carriage return as well.
    if (! content.getChildFile ("embeddings_full_paths.csv").replaceWithText (csv, false, false, "\n"))
        fail ("cannot write embeddings_full_paths.csv");
    std::printf ("wrote %d embeddings\n", files.size());
    return 0;
}

/** Each listed archive through the installer's steps into this run's data root: checksum,
    unpacking, manifest, contents and the move into the content folders. */
int checkInstalls (const juce::File& content)
{
    juce::var list;
    if (parseBoundedJson (content.getChildFile ("packages.json").loadFileAsString(), list).failed() || ! list.isArray())
        fail ("cannot read " + content.getChildFile ("packages.json").getFullPathName());

    // Serves here only to supply the content folders; its package source is left empty because the
    // archives are read from disk.
    auto manager = std::make_shared<PackageManager> (PackageManager::PackageSource {}, juce::String(), PackageDirectories {});
    int checked = 0;

    for (const auto& entry : *list.getArray())
    {
        const auto slug = entry["slug"].toString();
        // A listed package without an archive is passed over and not counted, which is why the
        // count is tested after the loop.
        if (entry["archive"].toString().isEmpty())
            continue;

        const auto archive = content.getChildFile (entry["archive"].toString());
        if (archive.getFileNameWithoutExtension() != slug)
            fail (slug + ": the archive is not named after the package");
        // Compared before the installer starts, so a damaged archive is not unpacked. The
        // comparison is exact, so the listed checksum must use the same letter case.
        if (md5OfFile (archive) != entry["checksum"].toString())
            fail (slug + ": the archive's checksum is not the listed one");

        std::unique_ptr<Package> installed;
        juce::String failure;
        {
            // The callbacks write to installed and failure, which are declared outside this block
            // and so outlive the installer. Both are set before the thread starts, or an early
            // state could be missed.
            PackageInstaller installer (archive, [] (const juce::StringArray&) {}, manager->getDirectories());
            installer.onStateChanged = [&failure] (PackageInstaller::State state) { failure = PackageInstaller::getStateName (state); };
            installer.onComplete = [&installed] (std::unique_ptr<Package> package) { installed = std::move (package); };
            installer.startThread();
            // Waits without a limit. The package must have been handed over by the time the thread
            // ends, because no messages are dispatched here before installed is read.
            installer.waitForThreadToExit (-1);
        }

        // failure holds the last state reported, so the message tells how far the installer came.
        if (installed == nullptr)
            fail (slug + ": the install failed (" + failure + ")");
        if (installed->slug != slug || installed->manifest.version != entry["version"].toString())
            fail (slug + ": the installed manifest is not the listed package");
        // Audio is required, whereas a package without presets passes: the loop below then has
        // nothing to check.
        if (installed->audioAssetFiles.empty())
            fail (slug + ": no audio was installed");

        // Tests only that each preset parses as XML; no preset is loaded into a processor.
        for (const auto& preset : installed->presetFiles)
            if (const auto xml = juce::parseXML (preset); xml == nullptr)
                fail (slug + ": " + preset.getFullPathName() + " is no preset");

        std::printf ("installed %s: %d audio assets, %d presets\n", slug.toRawUTF8(), (int) installed->audioAssetFiles.size(),
                     (int) installed->presetFiles.size());
        ++checked;
    }

    // Keeps a list with no archives at all from counting as a successful check.
    if (checked == 0)
        fail ("no archive is listed");
    return 0;
}

int main (int argc, char** argv)
{
    const juce::String command (argc > 1 ? argv[1] : "");
    // Declared before any processor exists and destroyed after them, since they need JUCE's
    // message manager for their whole life.
    const juce::ScopedJuceInitialiser_GUI juce;

    // Relative arguments are resolved against the working directory, and getChildFile takes an
    // absolute path as it is. A wrong argument count falls through to the usage message.
    if (command == "templates" && argc == 3)
        return writeTemplates (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    if (command == "install-check" && argc == 3)
        return checkInstalls (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    if (command == "embeddings" && argc == 3)
        return writeEmbeddings (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    if (command != "presets" || argc != 4)
        fail ("usage: vardel_factory_tool presets <presets.json> <preset folder> | templates <folder> | embeddings <content folder> | install-check <service content folder>");

    const juce::File recipes (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));

    juce::var list;
    if (parseBoundedJson (recipes.loadFileAsString(), list).failed() || ! list.isArray())
        fail ("cannot read " + recipes.getFullPathName());

    int written = 0;
    {
        // One processor serves all recipes, which is why buildPreset clears it each time. The
        // inner block destroys it before the success line is printed.
        std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
        if (! pumpUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000))
            fail ("the processor's start-up load did not finish");

        for (const auto& recipe : *list.getArray())
        {
            buildPreset (*processor, recipe);
            // The category becomes a folder, so name "Rain" in category "Weather" is written to
            // Weather/Rain.vsp.
            const auto file = folder.getChildFile (recipe["category"].toString()).getChildFile (recipe["name"].toString() + ".vsp");
            file.getParentDirectory().createDirectory();
            writePresetXml (presetState (*processor), file);
            ++written;
        }
    }

    std::printf ("wrote %d presets\n", written);
    return 0;
}
