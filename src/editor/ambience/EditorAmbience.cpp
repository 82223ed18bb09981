/*
 * Takes a written description through the checks, a background generation and the loading of the
 * resulting preset, and reports progress to the page by events. generateAmbience checks the
 * language-model key and the factory content, performTTP queues the job, and the job posts its
 * plan back to the message thread for loadAmbienceTemplatePreset. A request refused on the way
 * ends with aagGenerationFinished, as a completed or cancelled one does. The state to respect is
 * asyncGeneration: starting or cancelling raises it, and a plan that carries an older number is
 * dropped.
 */
#include "editor/ambience/EditorAmbience.h"

#include "constants/AlertCatalogue.h"
#include "constants/InterfaceTexts.h"
#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/ErrorReport.h"
#include "core/XmlText.h"
#include "bridge/BridgeReply.h"
#include "bridge/PresetBrowserFunctions.h"
#include "ml/ambience/GeneratedPresetWriters.h"

namespace vardel
{
namespace
{
    using Arguments = juce::Array<juce::var>;

    constexpr int queriedTextToPresetEvent = 28;
    constexpr const char* templateResourceName = "AmbienceTemplate_xml";
    constexpr const char* languageModelNeededText =
        "The AI Ambience Generator needs the language-model service, and the service you are signed in to does not provide one.\n\n"
        "Presets, pads, recording and the library work without it.";

    // One lock for every editor of the process: plug-in instances share one generator.
    juce::CriticalSection& generationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::String firstArgument (const Arguments& arguments)
    {
        // A missing argument becomes an empty string, which generateAmbience ends at once without
        // a pop-up.
        return arguments.isEmpty() ? juce::String() : arguments.getReference (0).toString();
    }
}

EditorAmbience::EditorAmbience (std::shared_ptr<ml::TextToAssets> generator, juce::ThreadPool& pool)
    : textToAssets (std::move (generator)), generationPool (pool)
{
    // Only a default: the member is public and can be replaced after construction.
    showMessageBox = [] (const juce::MessageBoxOptions& options, std::function<void (int)> onClose)
    {
        juce::AlertWindow::showAsync (options, std::move (onClose));
    };
    temporaryFolder = getTempFolder();

    textToAssets->addListener (this);
    // Read once here, because the availability may have settled before this editor registered as a
    // listener.
    ambienceAvailable = textToAssets->isAvailable();
}

EditorAmbience::~EditorAmbience()
{
    // Unregistered first, so that the generator no longer calls an object that is being taken
    // apart.
    textToAssets->removeListener (this);
    // Waits without limit for a running preparation. Jobs on generationPool are left alone, since
    // the pool is not owned here; they hold the generator by shared pointer and reach the editor
    // only through a weak reference.
    imageJobs.removeAllJobs (false, -1);
    discardImageForPreset();
}

void EditorAmbience::bind (PresetBrowserFunctions& functions)
{
    // The reply is completed before the work starts, because the outcome comes later as an event
    // and the call itself has no result to give.
    functions.bind ("generateAmbience", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        completion (juce::var::undefined());
        generateAmbience (firstArgument (arguments));
    });
    functions.bind ("cancelAmbienceGeneration", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (juce::var::undefined());
        cancelGeneration();
    });
    functions.bind ("getImageToPresetLimits", [] (const Arguments&, NativeCompletion completion)
    {
        completion (getImageToPresetLimits());
    });
    functions.bind ("openImageForPreset", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (juce::var::undefined());
        openImageForPreset();
    });
    functions.bind ("loadDroppedImageForPreset", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        completion (juce::var::undefined());
        loadDroppedImageForPreset (arguments);
    });
    functions.bind ("takeDroppedImageForPreset", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (juce::var::undefined());
        takeDroppedImageForPreset();
    });
    functions.bind ("createPresetFromImage", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (juce::var::undefined());
        // A true return means that a job was queued and will send the finished event itself; after
        // a refusal it has to be sent here.
        if (! createPresetFromImage (hasFactoryContent && hasFactoryContent()))
            sendAmbienceGenerationFinished();
    });
    functions.bind ("getAmbienceGeneratorAvailability", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (ambienceAvailable);
    });
    functions.bind ("showAmbienceGeneratorInfo", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        showAmbienceGeneratorInfo (firstArgument (arguments));
        completion (makeBridgeOk ({}));
    });
}

//==============================================================================
void EditorAmbience::send (const juce::String& event, const juce::var& detail)
{
    if (sendEvent)
        sendEvent (event, detail);
}

void EditorAmbience::sendAmbienceGenerationFinished() { send ("aagGenerationFinished"); }
void EditorAmbience::sendAagSetOpen (bool open)       { send ("aagSetOpen", open); }

void EditorAmbience::sendAagAvailabilityChanged (const juce::String& progress)
{
    // The var made from this raw pointer below takes a counted reference, so the object needs no
    // delete.
    auto* detail = new juce::DynamicObject();
    detail->setProperty ("available", ambienceAvailable);
    detail->setProperty ("progress", progress);
    send ("aagAvailabilityChanged", juce::var (detail));
}

void EditorAmbience::availabilityStatusChanged (bool available)
{
    // Stored before the event goes out, because sendAagAvailabilityChanged reads the member and
    // not the argument.
    ambienceAvailable = available;
    sendAagAvailabilityChanged ({});
    if (refreshAboutPage)
        refreshAboutPage();
}

void EditorAmbience::preparationProgress (int current, int total, juce::String label)
{
    // Progress that arrives once the generator is available is ignored, so the page is not told of
    // a preparation that no longer matters.
    if (ambienceAvailable)
        return;

    // For example, label "Loading" with 3 of 12 gives "Loading (3/12)". The text is kept so that
    // the help text can show it later.
    ambienceProgressText = label + " (" + juce::String (current) + "/" + juce::String (total) + ")";
    sendAagAvailabilityChanged (ambienceProgressText);
}

void EditorAmbience::showAmbienceGeneratorInfo (const juce::String& key)
{
    if (showHelpText)
        showHelpText (constants::getAmbienceGeneratorHelpText (key, ambienceAvailable, ambienceProgressText));
}

//==============================================================================
void EditorAmbience::generateAmbience (const juce::String& description)
{
    if (description.isEmpty())
    {
        sendAmbienceGenerationFinished();
        return;
    }

    // An unset hasFactoryContent counts as not installed, which leads to the download pop-up.
    const auto installed = hasFactoryContent && hasFactoryContent();

    // The key is checked before the content, so that nobody is sent to download content for a
    // generator that their account cannot use. The two checks show their own pop-ups, and the
    // order inside the condition matters: "revoked" is a non-empty key and would pass the second
    // one.
    if (isLanguageModelKeyRevoked() || isLanguageModelUnavailable())
    {
        sendAmbienceGenerationFinished();
        return;
    }

    if (installed)
    {
        // On success the finished event is left to the job's callback; sending it here as well
        // would end the request before its result is there.
        if (! performTTP (description))
            sendAmbienceGenerationFinished();
        return;
    }

    reportT2PFailure ("Missing Factory Assets", 5, {}, {});
    showMissingFactoryAssetsPopUp();
    logAmbienceQuery (description, false);
    sendAmbienceGenerationFinished();
}

void EditorAmbience::cancelGeneration()
{
    // The running job is not interrupted. If it took number 4, the counter now stands at 5, so its
    // plan is discarded on arrival.
    ++asyncGeneration;
    sendAmbienceGenerationFinished();
}

bool EditorAmbience::isLanguageModelKeyRevoked()
{
    const auto key = getLanguageModelKey ? getLanguageModelKey() : std::nullopt;
    // The service delivers the word "revoked" in place of a key. No key at all is not a revocation
    // and is left to isLanguageModelUnavailable.
    if (! key || *key != "revoked")
        return false;

    reportT2PFailure ("Claude API key revoked", 2, {}, {});
    showAmbienceGenerationUpdatePopup();
    return true;
}

bool EditorAmbience::isLanguageModelUnavailable()
{
    // No delivered key: the signed-in service has no language model for this account (the
    // local service has none at all). Nothing is broken, so nothing is reported.
    const auto key = getLanguageModelKey ? getLanguageModelKey() : std::nullopt;
    // Both a missing user and an empty key end up here, and both get the same message.
    if (key && key->isNotEmpty())
        return false;

    show (warningBox ("Unable to Generate an Ambience", languageModelNeededText).withButton ("OK"), 464,
          fittedBoxHeight (languageModelNeededText, 464), nullptr);
    return true;
}

bool EditorAmbience::checkAmbienceModelReady (const juce::String& description)
{
    // A collection still loading is waited for by the generation itself.
    if (textToAssets->isModelAvailable())
        return true;

    // The description serves only the report; the image route passes an empty one, because its
    // caption does not exist yet at this point.
    showMissingModelPopUp();
    reportT2PFailure ("Missing model file", 6, description, {});
    return false;
}

// Queues one generation and returns whether it did. False means that nothing was queued and the
// caller must send the finished event; true means that the callback will, unless a later start or
// cancel overtakes it.
bool EditorAmbience::performTTP (const juce::String& description)
{
    if (description.isEmpty() || ! checkAmbienceModelReady (description))
        return false;

    // Fetched on the message thread and copied into the job, so the job never calls the editor's
    // function members.
    const auto key = getLanguageModelKey ? getLanguageModelKey() : std::nullopt;
    // Raising the number also makes any earlier job stale, so only the latest request can load a
    // preset.
    const auto generation = ++asyncGeneration;

    // The weak reference is only carried through the worker and is first resolved on the message
    // thread, where the editor is used. The wait below runs in steps of 20 ms, so that a pool
    // shutting down can stop the job between two of them.
    generationPool.addJob ([safe = juce::WeakReference<EditorAmbience> (this), generator = textToAssets, key, description, generation]
    {
        // A description given while the generator still loads waits for the load.
        while (! generator->waitForThreadToExit (20))
            if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob(); job != nullptr && job->shouldExit())
                return;

        ml::AmbienceResult plan;
        {
            // Key and generation belong under one lock: the key is a field of the shared
            // generator, and another editor could otherwise replace it between the assignment and
            // the call.
            const juce::ScopedLock scope (generationLock());
            if (key)
                generator->encryptedApiKey = *key;
            plan = generator->generateAmbience (description);
        }

        // The plan is copied into the message because the job's own variable is gone by the time
        // it runs.
        juce::MessageManager::callAsync ([safe, description, generation, plan]
        {
            auto* self = safe.get();
            // A cancelled or overtaken job ends silently here: no preset, no pop-up and no second
            // finished event.
            if (self == nullptr || self->asyncGeneration != generation)
                return;

            self->loadAmbienceTemplatePreset (description, plan);
            self->sendAmbienceGenerationFinished();
        });
    });
    return true;
}

// Returns an invalid tree when the resource is missing or its text does not parse. Parsing afresh
// keeps the layers of one generated preset out of the next.
juce::ValueTree EditorAmbience::parseAmbienceTemplate()
{
    const auto resource = lookupResourceByName (templateResourceName);
    if (resource.data == nullptr)
        return {};

    juce::String error;
    const auto xml = parseXmlText (juce::String::fromUTF8 (resource.data, (int) resource.size), error);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

void EditorAmbience::loadAmbienceTemplatePreset (const juce::String& description, const ml::AmbienceResult& plan)
{
    auto tree = parseAmbienceTemplate();

    // Any status other than zero is a failure. The same number is passed on as the report's
    // category, so a status of 3 is reported as "AnthropicAPI".
    if (plan.status != 0)
    {
        auto message = juce::String ("The AI Ambience Generator was unable to generate an ambience.");
        if (plan.message.isNotEmpty())
            message << "\n\nError: " << plan.message;
        message << "\n\nPlease try again later, or try adjusting your ambience description.";

        constexpr int width = 464;
        show (warningBox ("Something went wrong", message).withButton ("OK"), width,
              fittedBoxHeight (message, width), nullptr);

        logAmbienceQuery (description, false);
        reportT2PFailure (plan.message, plan.status, description, plan.details);
        return;
    }

    // A plan with one usable path goes on, even when its other layers are empty. A plan without
    // layers also counts as all empty, because all_of is true for an empty range.
    const auto allEmpty = std::all_of (plan.layers.begin(), plan.layers.end(), [] (const auto& l) { return l.path.isEmpty(); });
    if (allEmpty)
    {
        // Makes a blank field visible in the report, where it would otherwise look like a cut
        // line.
        const auto orEmpty = [] (const juce::String& t) { return t.isEmpty() ? juce::String ("<empty>") : t; };
        juce::String text ("Failed to find assets. Asset Layers returned:\n");
        for (size_t n = 0; n < plan.layers.size(); ++n)
        {
            const auto& layer = plan.layers[n];
            text << "Asset Layer " << (int) (n + 1) << ":\n"
                 << "\tpath = " << orEmpty (layer.path) << "\n"
                 << "\tlabel = " << orEmpty (layer.label) << "\n"
                 << "\tengine = " << orEmpty (layer.engine) << "\n";
        }

        reportT2PFailure (text, 1, description, plan.details);
        showAmbienceGenerationFailedPopUp();
        logAmbienceQuery (description, false);
        return;
    }

    ml::writeAmbienceLayers (tree, plan.layers);

    if (loadState)
        loadState (tree, "AI");

    // The generator's panel is closed only after a success; the pop-ups for failures decide about
    // it themselves or leave it as it is.
    sendAagSetOpen (false);
    logAmbienceQuery (description, true);
}

// These names end up in the report's message, so changing one changes the text under which that
// failure is reported. The numbers come from the callers here and from the plan's status.
juce::String EditorAmbience::getFailureCategoryName (int type)
{
    switch (type)
    {
        case 1: return "Generation";
        case 2: return "KeyRevoked";
        case 3: return "AnthropicAPI";
        case 4: return "LLMJsonParse";
        case 5: return "NoFactoryAssets";
        case 6: return "MissingModel";
        case 7: return "Other";
        default: return "Unknown";
    }
}

void EditorAmbience::reportT2PFailure (const juce::String& message, int type, const juce::String& description,
                                       const ml::ErrorDetails& details)
{
    ErrorReport report;
    report.level = ErrorReport::Level::error;
    report.logger = "editor.performT2P";
    // The message holds only the category, for example "T2PFailed::MissingModel" for type 6. The
    // text that varies goes into the context, so failures of one kind share one message.
    report.message = "T2PFailed::" + getFailureCategoryName (type);

    auto& context = report.contexts["t2p_result"];
    context["error_message"] = message;
    context["prompt"] = description;
    // Written after the two fixed entries, so a detail with the same name replaces the fixed
    // value.
    for (const auto& [key, value] : details)
        context[juce::String (key)] = juce::String (value);

    ErrorReport::capture (std::move (report));
}

void EditorAmbience::logAmbienceQuery (const juce::String& description, bool succeeded)
{
    // Descriptions of one or two characters are not logged, and neither is an empty one.
    if (description.length() < 3)
        return;

    juce::StringPairArray properties;
    properties.set ("Succeeded", succeeded ? "True" : "False");
    properties.set ("Query", description);
    logAnalyticsEvent (queriedTextToPresetEvent, properties);
}

//==============================================================================
juce::MessageBoxOptions EditorAmbience::warningBox (const juce::String& title, const juce::String& message) const
{
    // The box has no button yet; the callers add theirs, and the order in which they do so decides
    // the result numbers that their callbacks test.
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (title)
        .withMessage (message)
        .withAssociatedComponent (alertOwner);
}

int EditorAmbience::fittedBoxHeight (const juce::String& message, int width) const
{
    // The alert look-and-feels lay a warning box out as: 20 above the title, the title and 16,
    // the message beside the 80-wide icon column, then the button row, 16 and 20 below it.
    constexpr int smallest = 190, margin = 20, gap = 16, iconColumn = 80;
    // The owner's look-and-feel is asked for the fonts, because measuring with other fonts would
    // wrap the message at other places than the box does.
    auto& lookAndFeel = alertOwner != nullptr ? alertOwner->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* alerts = dynamic_cast<juce::AlertWindow::LookAndFeelMethods*> (&lookAndFeel);
    if (alerts == nullptr)
        return smallest;

    juce::AttributedString text;
    text.append (message, alerts->getAlertWindowMessageFont());
    juce::TextLayout layout;
    // At a width of 464 the message wraps at 464 - 40 - 80 = 344. The lower bound of 1 keeps the
    // layout width positive for very narrow boxes.
    layout.createLayout (text, (float) juce::jmax (1, width - 2 * margin - iconColumn));

    // With a title of 20, a message of 100 and a button of 28 this is 40 + 20 + 16 + 100 + 28 + 16
    // = 220. With a message of 60 it would be 180, which the next step raises to 190.
    const auto height = 2 * margin + (int) alerts->getAlertWindowTitleFont().getHeight() + gap
                        + (int) std::ceil (layout.getHeight()) + alerts->getAlertWindowButtonHeight() + gap;
    return juce::jmax (smallest, height);
}

void EditorAmbience::show (juce::MessageBoxOptions options, int width, int height, std::function<void (int)> onClose)
{
    // The size travels as properties of the owner and not in the options, so it has to be set
    // before the box opens. Each call overwrites both values, which keeps one box from inheriting
    // the size of the last.
    if (alertOwner != nullptr)
    {
        alertOwner->getProperties().set (constants::alerts().alertWidthProperty, width);
        alertOwner->getProperties().set (constants::alerts().alertHeightProperty, height);
    }
    if (showMessageBox)
        showMessageBox (options, std::move (onClose));
}

void EditorAmbience::showMissingModelPopUp()
{
    // A null callback is enough, since the single button leads to no further action.
    show (warningBox ("Unable to Generate an Ambience",
                      "AI Ambience Generator is missing critical files.\nPlease reinstall using the latest Vardel Studio installer.")
              .withButton ("OK"),
          548, 175, nullptr);
}

void EditorAmbience::showAmbienceGenerationFailedPopUp()
{
    show (warningBox ("Unable to Generate an Ambience",
                      "Insufficient audio content to generate the desired Ambience. Please download additional content from Your Library or try another prompt.")
              .withButton ("Try Another Prompt")
              .withButton ("Download More Content"),
          548, 190,
          [safe = juce::WeakReference<EditorAmbience> (this)] (int result)
          {
              // The box may outlive the editor, so the weak reference is tested before anything is
              // called.
              auto* self = safe.get();
              if (self == nullptr)
                  return;
              // Result 1 is the first button, "Try Another Prompt", which opens the panel again.
              // Any other result goes on to the library and closes the panel.
              if (result == 1)
              {
                  self->sendAagSetOpen (true);
                  return;
              }
              if (self->showPackageInContentLibrary)
                  self->showPackageInContentLibrary ("T2PAmbience01");
              self->sendAagSetOpen (false);
          });
}

void EditorAmbience::showMissingFactoryAssetsPopUp()
{
    show (warningBox ("Unable to Generate an Ambience",
                      "Insufficient audio content to generate the desired Ambience. Please download the Factory Content from your library.")
              .withButton ("Download Factory Content")
              .withButton ("Close"),
          464, 190,
          [safe = juce::WeakReference<EditorAmbience> (this)] (int result)
          {
              // Only the first button, result 1, opens the library. Closing the box does nothing
              // more, because generateAmbience or createPresetFromImage has already refused the
              // request.
              if (auto* self = safe.get(); self != nullptr && result == 1 && self->showPackageInContentLibrary)
                  self->showPackageInContentLibrary ("DIZadozed");
          });
}

void EditorAmbience::showAmbienceGenerationUpdatePopup()
{
    // The next check offers the newest version again, even one the user had dismissed.
    if (forgetDismissedVersion)
        forgetDismissedVersion();

    show (warningBox ("Update Required",
                      "To continue using the AI Ambience Generator, please update Vardel Studio to the latest version.\n\n"
                      "This update includes important improvements and bug fixes.")
              .withButton ("Remind Me Later")
              .withButton ("Update Now"),
          400, 234,
          [safe = juce::WeakReference<EditorAmbience> (this)] (int result)
          {
              auto* self = safe.get();
              if (self == nullptr)
                  return;
              // Here it is the second button, "Update Now", that arrives as 0. The panel closes
              // after either answer, since the revoked key rules out a generation.
              if (result == 0 && self->startVersionCheck)
                  self->startVersionCheck();
              self->sendAagSetOpen (false);
          });
}
}
