/*
 * Answers the preset browser's requests with bridge replies: the catalogue, searches, the user's
 * own files, the current preset and loading. It reaches the application through the callbacks in
 * services, and asks for the preset data anew in each method that needs it, holding it for the
 * length of the call. Without data, catalogue requests return an error, while the current preset's
 * info falls back to its name. Both load methods end in loadPresetFile, which returns the reply
 * together with the missing samples. The catalogue reply is kept between calls until its source
 * changes.
 */
#include "editor/browser/PresetBrowserProvider.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "constants/BuildIdentity.h"
#include "core/PresetFolders.h"
#include "core/Profiler.h"
#include "core/SampleResolution.h"
#include "bridge/BridgeReply.h"

namespace
{
    const vardel::constants::BridgeErrorCodes& codes() { return vardel::constants::bridgeErrorCodes(); }
    const vardel::constants::BridgeErrorMessages& messages() { return vardel::constants::bridgeErrorMessages(); }
}

// The callbacks hold references, so the processor and the web manager must outlive this provider.
// The data pointer is read at each call, so data replaced later is picked up.
PresetBrowserProvider::PresetBrowserProvider (VardelStudioAudioProcessor& processor, WebManager& web)
    : PresetBrowserProvider (Services {
          [&processor]() -> vardel::PresetManager& { return processor.getPresetManager(); },
          [&web] { return web.presetBrowserData; },
          [&processor] (const juce::String& path) { processor.setCurrentPresetFile (path); } })
{
}

PresetBrowserProvider::PresetBrowserProvider (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

std::shared_ptr<PresetBrowserData> PresetBrowserProvider::getData() const
{
    // An unset callback looks the same to callers as data that is not there yet. The shared
    // pointer keeps the data alive while a method uses it.
    return services.data ? services.data() : nullptr;
}

juce::String PresetBrowserProvider::resolveThumbnailUrl (const juce::String& address)
{
    return PresetBrowserData::ThumbnailCacheJob::getRequestAddress (address);
}

juce::var PresetBrowserProvider::makePresetObject (const PresetBrowserData::Preset& preset, bool installed) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", preset.name);
    object->setProperty ("label", preset.label);
    object->setProperty ("category", preset.categoryId);
    object->setProperty ("subcategory", preset.subcategory);
    object->setProperty ("package", preset.package);
    object->setProperty ("thumbnailUrl", resolveThumbnailUrl (preset.thumbnailUrl));
    object->setProperty ("engine", preset.engine);
    object->setProperty ("description", preset.description);
    // A plain bool is copied out, so the object shows the flag as it was when built; a later
    // change appears only in a rebuilt reply.
    object->setProperty ("isNew", (bool) preset.isNew.getValue());
    object->setProperty ("hasMorphane", preset.engine.equalsIgnoreCase ("morphane"));
    object->setProperty ("inactive", ! installed);
    return juce::var (object);
}

juce::var PresetBrowserProvider::buildPresets (PresetBrowserData& data) const
{
    const auto order = data.getCategoryOrder();
    // No categories gives a void value, not an empty array.
    if (order.empty())
        return {};

    juce::Array<juce::var> categories;
    categories.ensureStorageAllocated ((int) order.size());

    for (const auto* category : order)
    {
        juce::Array<juce::var> presets;
        presets.ensureStorageAllocated ((int) category->presets.size());
        bool hasNew = false;

        for (const auto& preset : category->presets)
        {
            hasNew = hasNew || (bool) preset->isNew.getValue();
            // A preset without an installed file is still listed, only marked inactive.
            presets.add (makePresetObject (*preset, data.getFactoryPresetFile (preset->name).isNotEmpty()));
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("id", category->id);
        object->setProperty ("name", category->name);
        object->setProperty ("description", category->description);
        object->setProperty ("thumbnailUrl", resolveThumbnailUrl (category->thumbnailUrl));
        object->setProperty ("isAvailable", category->available);
        // An empty category carries a void value here as well, so readers of the reply must not
        // expect an array.
        object->setProperty ("presets", presets.isEmpty() ? juce::var() : juce::var (std::move (presets)));
        object->setProperty ("hasNewPresets", hasNew);
        categories.add (juce::var (object));
    }

    return categories;
}

juce::var PresetBrowserProvider::getPresets()
{
    const auto data = getData();
    if (data == nullptr)
        return makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData);

    try
    {
        // Kept until an update, a new flag or the installed files change what it shows.
        if (builtFrom.lock() != data || builtAtChange != data->getChangeCount() || builtReply.isVoid())
        {
            // Taken before the build: if the count moves on while the list is being built, the
            // next call sees a difference and builds again.
            builtAtChange = data->getChangeCount();
            builtReply = makeBridgeOk (buildPresets (*data));
            // Held weakly, so the kept reply does not keep old data alive. Once that data is gone,
            // lock gives null, which differs from the data in hand and forces a rebuild.
            builtFrom = data;
        }
        // Copies of a juce::var share the object inside, so a caller that altered this reply would
        // alter the kept one too.
        return builtReply;
    }
    catch (const std::exception& e)
    {
        // By now builtAtChange may already hold the new count. Without clearing the reply, the
        // next call would take the old list for a current one.
        builtReply = juce::var();
        return makeBridgeError (codes().INTERNAL_ERROR, messages().failedToGetPresets, juce::String (e.what()));
    }
}

juce::var PresetBrowserProvider::getPresetSynonyms()
{
    const auto data = getData();
    if (data == nullptr)
        return makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData);

    return makeBridgeOk (data->getSynonyms());
}

juce::var PresetBrowserProvider::searchPresets (const juce::String& query)
{
    const auto data = getData();
    if (data == nullptr)
        return makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData);

    try
    {
        // Byte search in UTF-8 finds exactly the texts a search by characters finds.
        const auto lowered = query.toLowerCase().toStdString();
        // An empty text is found at the start of every string, so without this return an empty
        // query would match every preset.
        if (lowered.empty())
            return makeBridgeOk ({});

        // Matches anywhere in the text: "ano" finds "piano". The query is lowered once here, and
        // the preset's fields must already be in lower case.
        const auto contains = [&lowered] (const std::string& text) { return text.find (lowered) != std::string::npos; };

        juce::Array<juce::var> matches;
        // Results follow the category order and are not ranked. One test covers all three fields,
        // so a preset matching in both label and name is added once.
        for (const auto* category : data->getCategoryOrder())
            for (const auto& preset : category->presets)
                if (contains (preset->lowerLabel) || contains (preset->lowerName) || contains (preset->lowerPackage))
                    matches.add (preset->searchResult);

        return makeBridgeOk (matches.isEmpty() ? juce::var() : juce::var (std::move (matches)));
    }
    catch (const std::exception& e)
    {
        return makeBridgeError (codes().INTERNAL_ERROR, messages().failedToSearchPresets, juce::String (e.what()));
    }
}

juce::var PresetBrowserProvider::getUserPresets()
{
    try
    {
        const auto folder = getUserPresetFolder();
        // No folder simply means no user presets, so the reply is a success without a list.
        if (! folder.isDirectory())
            return makeBridgeOk ({});

        juce::Array<juce::File> files;
        // The true argument takes in subfolders. The extension is compared separately so that
        // "Kick.VSP" is found on file systems that tell case apart.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (entry.getFile().getFileExtension().equalsIgnoreCase (".vsp"))
                files.add (entry.getFile());

        // Directory iteration promises no order. Sorting by full path without regard to case gives
        // a steady list: "A/z.vsp" comes before "b/a.vsp".
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

        juce::Array<juce::var> presets;
        for (const auto& file : files)
        {
            // User files have no separate label, so the name serves as both. Two files of the same
            // name in different folders differ only by path, which is what loadUserPreset takes.
            const auto name = PresetBrowserData::getPresetFileName (file);
            auto* object = new juce::DynamicObject();
            object->setProperty ("name", name);
            object->setProperty ("label", name);
            object->setProperty ("path", file.getFullPathName());
            presets.add (juce::var (object));
        }

        return makeBridgeOk (presets.isEmpty() ? juce::var() : juce::var (std::move (presets)));
    }
    catch (const std::exception& e)
    {
        return makeBridgeError (codes().INTERNAL_ERROR, messages().failedToListUserPresets, juce::String (e.what()));
    }
}

juce::var PresetBrowserProvider::getCurrentPreset()
{
    const auto& name = services.presetManager().getCurrentPresetName();
    // A void value stands for no current preset, so the reply never carries an empty name.
    return makeBridgeOk (name.isEmpty() ? juce::var() : juce::var (name));
}

juce::var PresetBrowserProvider::getCurrentPresetInfo()
{
    const auto name = services.presetManager().getCurrentPresetName();
    if (name.isEmpty())
        return makeBridgeOk ({});

    // The name stays as the label, and the thumbnail stays empty, when there is no data or the
    // catalogue does not know the preset.
    auto label = name;
    juce::String thumbnail;

    if (const auto data = getData())
        if (const auto* preset = data->findPreset (name))
        {
            label = preset->label;
            thumbnail = resolveThumbnailUrl (data->getThumbnailUrl (*preset));
        }

    auto* info = new juce::DynamicObject();
    info->setProperty ("name", name);
    info->setProperty ("label", label);
    info->setProperty ("thumbnailUrl", thumbnail);
    return makeBridgeOk (juce::var (info));
}

PresetBrowserProvider::Availability PresetBrowserProvider::getPresetAvailability (const juce::String& name)
{
    const auto data = getData();
    // Without data nothing can be looked up, so the default Availability goes back, not
    // notInstalled.
    if (data == nullptr)
        return {};

    Availability availability;
    if (const auto* preset = data->findPreset (name))
        availability.package = preset->package;
    // Looked up independently of the catalogue entry: a name missing there can still be available,
    // with an empty package.
    availability.state = data->getFactoryPresetFile (name).isNotEmpty() ? Availability::available : Availability::notInstalled;
    return availability;
}

PresetBrowserProvider::LoadResult PresetBrowserProvider::loadFactoryPreset (const juce::String& name)
{
    const auto data = getData();
    if (data == nullptr)
        return { makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData), {} };

    try
    {
        const auto path = data->getFactoryPresetFile (name);
        if (path.isEmpty())
            return { makeBridgeError (codes().PRESET_NOT_FOUND, messages().presetFileNotFound), {} };

        const juce::File file (path);
        // The path comes from the data's own record, and the file may have gone since, so the disk
        // is asked as well. Both cases share an error code but differ in message.
        if (! file.existsAsFile())
            return { makeBridgeError (codes().PRESET_NOT_FOUND, messages().presetFileDoesNotExist), {} };

        auto result = loadPresetFile (file);
        // The new mark goes only after a successful load; a preset refused for its version stays
        // marked.
        if ((bool) result.reply.getProperty ("ok", false))
            data->setPresetsNewStatus ({ name }, false);
        return result;
    }
    catch (const std::exception& e)
    {
        return { makeBridgeError (codes().INTERNAL_ERROR, messages().failedToLoadPreset, juce::String (e.what())), {} };
    }
}

PresetBrowserProvider::LoadResult PresetBrowserProvider::loadUserPreset (const juce::String& path)
{
    try
    {
        // Checked first because juce::File expects an absolute path; a relative one ends in the
        // same not-found error as a missing file.
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File file (path);
            if (file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (".vsp"))
                return loadPresetFile (file);
        }

        return { makeBridgeError (codes().PRESET_NOT_FOUND, messages().userPresetFileNotFound), {} };
    }
    catch (const std::exception& e)
    {
        return { makeBridgeError (codes().INTERNAL_ERROR, messages().failedToLoadUserPreset, juce::String (e.what())), {} };
    }
}

PresetBrowserProvider::LoadResult PresetBrowserProvider::loadPresetFile (const juce::File& file)
{
    // Lives to the end of the method, so it also spans the sample check, while the inner scope
    // closes right after the load. That is why accepted is declared outside the inner block.
    const ProfilerScope preflight ("preflight");

    bool accepted = false;
    {
        const ProfilerScope setCurrentPreset ("setCurrentPreset");
        accepted = services.presetManager().loadPresetFile (file, vardel::constants::buildIdentity().versionNumber);
    }

    // Every refusal by the preset manager is reported as an invalid version.
    if (! accepted)
        return { makeBridgeError (codes().INVALID_VERSION, messages().invalidPresetVersion), {} };

    // Reached only after acceptance, so a refused file does not become the current one. This
    // callback may be unset; presetManager is called unchecked and must be set.
    if (services.setCurrentPresetFile)
        services.setCurrentPresetFile (file.getFullPathName());

    // Missing samples do not fail the load: the reply is still ok, and they travel beside it for
    // the caller to handle.
    return { makeBridgeOk ({}), findMissingSamples (file) };
}
