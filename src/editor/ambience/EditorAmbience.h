#pragma once

#include "bridge/NativeCompletion.h"
#include "ui/widgets/InWindowFileDialog.h"
#include "ml/ambience/ImageCaptioner.h"
#include "ml/ambience/TextToAssets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vardel
{
class PresetBrowserFunctions;

/** An image prepared for the image-to-preset flow: its path, a PNG preview as a data address
    (or empty), and a bridge failure reply (void when usable). */
struct PreparedImageForPreset
{
    juce::String path;
    juce::String preview;
    juce::var error;
};

/** The editor's side of the ambience generator and of image to preset: the preset-browser
    page's eight natives, the checks before a generation, the generation and caption jobs on
    the processor's pool, the generated preset written into the built-in template and loaded,
    the pop-ups, the reports and the analytics. What the rest of the editor does is reached
    through the function members, which the editor binds; unset ones do nothing. Message
    thread, but for the jobs. */
class EditorAmbience : public ml::TextToAssets::Listener
{
public:
    /** generationPool runs the generation and caption jobs (the processor's one thread). */
    EditorAmbience (std::shared_ptr<ml::TextToAssets> generator, juce::ThreadPool& generationPool);
    ~EditorAmbience() override;

    /** Puts the eight natives into their slots, and the take of a dropped file into its own. */
    void bind (PresetBrowserFunctions& functions);

    //==============================================================================
    // Bound by the editor.
    /** The signed-in user's delivered key as it came (possibly empty); nothing without a user. */
    std::function<std::optional<juce::String>()> getLanguageModelKey;
    std::function<bool()> hasFactoryContent;
    /** Loads the tree as the current sound under that preset name. */
    std::function<void (const juce::ValueTree& state, const juce::String& presetName)> loadState;
    /** An event to the preset-browser page. */
    std::function<void (const juce::String& event, const juce::var& detail)> sendEvent;
    std::function<void (const juce::String& text)> showHelpText;
    std::function<void (const juce::String& packageName)> showPackageInContentLibrary;
    /** The update window's version check; and the dismissed-version file forgotten. */
    std::function<void()> startVersionCheck;
    std::function<void()> forgetDismissedVersion;
    /** The settings window's about page, when open, refreshes its build information. */
    std::function<void()> refreshAboutPage;
    /** Shows a message box; the default is the look-and-feel's asynchronous alert. */
    std::function<void (const juce::MessageBoxOptions& options, std::function<void (int)> onClose)> showMessageBox;
    /** Opens the file dialog (default: the in-window one, in alertOwner's window); the callback
        gets the chosen file, or a non-existent file when cancelled. */
    std::function<void (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                        std::function<void (const juce::File&)> chosen)> chooseFile;
    /** The component the pop-ups belong to; its "AlertWidth" / "AlertHeight" carry their size. */
    juce::Component* alertOwner = nullptr;
    /** Where the caption requests go (the deployment's by default). */
    ml::LanguageModelSettings captionService = ml::LanguageModelSettings::fromDeployment();
    /** Where dropped pictures are written (the per-user temporary folder by default). */
    juce::File temporaryFolder;

    //==============================================================================
    // Generation.
    void generateAmbience (const juce::String& description);
    void cancelGeneration();
    bool isLanguageModelKeyRevoked();
    /** Shows why generation cannot start when the service delivered no language-model key. */
    bool isLanguageModelUnavailable();
    bool checkAmbienceModelReady (const juce::String& description);
    bool performTTP (const juce::String& description);
    void loadAmbienceTemplatePreset (const juce::String& description, const ml::AmbienceResult& plan);
    void reportT2PFailure (const juce::String& message, int type, const juce::String& description, const ml::ErrorDetails& details);
    void logAmbienceQuery (const juce::String& description, bool succeeded);
    void showAmbienceGeneratorInfo (const juce::String& key);

    void showMissingModelPopUp();
    void showAmbienceGenerationFailedPopUp();
    void showMissingFactoryAssetsPopUp();
    void showAmbienceGenerationUpdatePopup();

    static juce::String getFailureCategoryName (int type);
    /** The built-in template, parsed afresh. */
    static juce::ValueTree parseAmbienceTemplate();

    // Image to preset.
    static PreparedImageForPreset prepareImageForPreset (const juce::File& file);
    static PreparedImageForPreset prepareDroppedImageForPreset (const juce::String& base64, const juce::String& name,
                                                                const juce::File& folder);
    void openImageForPreset();
    void loadDroppedImageForPreset (const juce::Array<juce::var>& arguments);
    /** Files another program dropped on the preset-browser page: held, and offered to the page
        as "filesDropped" with the drop's place; the page takes the first one through
        "takeDroppedImageForPreset" when the place is its image drop zone. The page never names
        a path itself. */
    void offerDroppedFiles (const juce::StringArray& files, juce::Point<int> position);
    /** The first offered file, as the chooser takes a chosen one; nothing when none is held. */
    void takeDroppedImageForPreset();
    void takeImageForPreset (std::function<PreparedImageForPreset()> prepare, bool temporary, const juce::String& displayName);
    void discardImageForPreset();
    bool createPresetFromImage (bool factoryContentInstalled);
    void handleImageCaptionResult (const ml::CaptionResult& result);
    static juce::var getImageToPresetLimits();
    /** "Choose an image under 5 MB". */
    static juce::String imageTooLargeMessage();

    //==============================================================================
    bool ambienceAvailable = true;
    juce::String ambienceProgressText;
    /** Every started job and every cancel increases it; a result is used only while it holds the value its job took. */
    int asyncGeneration = 0;
    juce::String imageTempFilePath;
    bool imageTempFileExists = false;

    ml::TextToAssets& getGenerator() noexcept { return *textToAssets; }
    /** Waits until the image preparations queued so far have ended (tests). */
    bool waitForImageJobs (int timeoutMs);

    static constexpr int maximumCaptionLength = 256;
    static constexpr int generateImageCaptionEvent = 33;

    // The generator's availability and progress (message thread).
    void availabilityStatusChanged (bool available) override;
    void preparationProgress (int current, int total, juce::String label) override;

private:
    void sendAagAvailabilityChanged (const juce::String& progress);
    void sendAmbienceGenerationFinished();
    void sendAagSetOpen (bool open);
    void send (const juce::String& event, const juce::var& detail = {});
    void show (juce::MessageBoxOptions options, int width, int height, std::function<void (int)> onClose);
    juce::MessageBoxOptions warningBox (const juce::String& title, const juce::String& message) const;
    /** The height a warning box of that width needs to show its whole message above its button. */
    int fittedBoxHeight (const juce::String& message, int width) const;

    std::shared_ptr<ml::TextToAssets> textToAssets;
    juce::ThreadPool& generationPool;
    juce::ThreadPool imageJobs { 1 };
    InWindowFileDialog imageDialog;
    juce::StringArray offeredDrop;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorAmbience)
    JUCE_DECLARE_NON_COPYABLE (EditorAmbience)
};
}
