/*
 * Shows the content packages as a scrolling list of tiles and runs the download of all that are
 * not yet present. Becoming visible calls librarySetup, which adds tiles for new packages and
 * refreshes the header through updateDownloadAllState. A click on the download button starts the
 * installs and a timer, which updates the tiles and the header until no package is installing or
 * queued. The batch is tracked by downloadAllActive, totalBytes, completedBytes and
 * currentDownloadSlug, which updateDownloadAllState carries from one call to the next. Layout
 * comes last, because header widths depend on the current texts.
 */
#include "library/ContentLibraryComponent.h"

#include "constants/ContentLibraryKeys.h"
#include "core/Analytics.h"
#include "core/LoginTrace.h"
#include "core/TextUtilities.h"
#include "web/SentryConfig.h"

namespace
{
    constexpr int pollIntervalMs = 1000;
    constexpr int clickedDownloadAllEvent = 38;
    constexpr int uiBreadcrumb = 8;
    constexpr int tileWidth = 1200, tileHeight = 132, tileGap = 32;
    constexpr int listTop = 121, listBottomMargin = 54;
    // The x position is a minimum: resized moves the buttons right when the texts before them need
    // more room.
    constexpr int headerButtonsX = 444, headerButtonsY = 48, headerButtonHeight = 25, headerGap = 13;

    // An array such as ["a", "b"] becomes "a, b"; any other value is turned into text as it is,
    // and a missing one gives an empty text.
    juce::String joined (const juce::var& value)
    {
        if (auto* items = value.getArray())
        {
            juce::StringArray texts;
            for (const auto& item : *items)
                texts.add (item.toString());
            return texts.joinIntoString (", ");
        }
        return value.toString();
    }

    /** "%B %d, %Y" of an ISO 8601 text; empty when it is empty or unreadable (JUCE reads those as 1970). */
    juce::String formatReleaseDate (const juce::String& text)
    {
        if (text.trim().isEmpty())
            return {};
        const auto time = juce::Time::fromISO8601 (text);
        return time.toMilliseconds() == 0 ? juce::String() : time.formatted ("%B %d, %Y");
    }

    int textWidth (const juce::Font& font, const juce::String& text)
    {
        // Rounded up, so that a fraction of a pixel does not cost the last character its room.
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    juce::String slugOf (const juce::var& entry) { return entry.getProperty ("slug", {}).toString(); }
    double sizeOf (const juce::var& entry) { return parseSizeText (entry.getProperty ("pkg_size", {}).toString()); }
}

void LibrarySettingsButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                                     bool highlighted, bool down)
{
    if (button.isEnabled())
    {
        VardelStudio_LookAndFeel::drawButtonBackground (g, button, background, highlighted, down);
        return;
    }
    // A disabled button passes false for highlighted and down, so it does not react to the mouse.
    juce::LookAndFeel_V4::drawButtonBackground (g, button, background.withMultipliedAlpha (0.2f), false, false);
}

void LibrarySettingsButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (button.isEnabled())
    {
        VardelStudio_LookAndFeel::drawButtonText (g, button, highlighted, down);
        return;
    }

    // JUCE's own text-button text, in the toggle state's colour at 20 %.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (0.2f));

    // For a button 25 high and at least as wide, yIndent is 4 and cornerSize 12, so an unconnected
    // side is indented by 2 + 12 / 2 = 8, or by 60 % of the font height if that is less. A side
    // connected to a neighbour divides by 4 and gets 5.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // The indents can use up a very narrow button; then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

ContentLibraryComponent::ContentLibraryComponent (WebManager& web, std::shared_ptr<PackageManager> packageManager)
    : ContentLibraryComponent (makeLibraryPackages (web, std::move (packageManager)))
{
}

// The other constructor ends up here as well, so the whole component works through the
// LibraryPackages interface alone.
ContentLibraryComponent::ContentLibraryComponent (std::shared_ptr<LibraryPackages> packageSource)
    : packages (std::move (packageSource))
{
    setComponentID ("Content Library");

    titleLabel.setText ("Your Library", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (54.0f));
    updatedLabel.setFont (juce::Font (15.0f));
    updatedLabel.setColour (juce::Label::textColourId, updatedLabel.findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0x80));

    libraryLocationButton.setButtonText ("Set Library Location");
    libraryLocationButton.setLookAndFeel (&librarySettingsLookAndFeel);
    // The callback is looked up at the click, so it may be set or replaced after construction.
    libraryLocationButton.onClick = [this] { if (onOpenLibrarySettings != nullptr) onOpenLibrarySettings(); };
    downloadAllButton.setLookAndFeel (&downloadAllLookAndFeel);
    downloadAllButton.onClick = [this] { downloadAllClicked(); };

    progressLabel.setText ("Downloading Remaining Content... 0%", juce::dontSendNotification);
    progressLabel.setFont (juce::Font (19.0f));

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (updatedLabel);
    addAndMakeVisible (listViewport);
    addAndMakeVisible (libraryLocationButton);
    // These two start hidden. They share one place in the header, and updateDownloadAllState
    // decides which of them shows.
    addChildComponent (downloadAllButton);
    addChildComponent (progressLabel);

    // The false leaves ownership of listContent with this component; the viewport must not delete
    // it.
    listViewport.setViewedComponent (&listContent, false);
    listViewport.setScrollBarsShown (true, false);
}

ContentLibraryComponent::~ContentLibraryComponent()
{
    // The timer is stopped first so that no callback meets a half-destroyed component. The
    // look-and-feels are then detached, because JUCE requires that no component still uses one
    // when it is deleted.
    stopTimer();
    libraryLocationButton.setLookAndFeel (nullptr);
    downloadAllButton.setLookAndFeel (nullptr);
}

// Each property has its own line, and a missing one leaves its label with nothing after it.
juce::String ContentLibraryComponent::describePackage (const juce::var& entry)
{
    return "Size: " + entry.getProperty ("pkg_size", {}).toString()
         + "\nVersion: " + entry.getProperty ("version", {}).toString()
         + "\nAudio Quality: " + entry.getProperty ("audio_quality", {}).toString()
         + "\nDate of Release: " + formatReleaseDate (entry.getProperty ("released_at", {}).toString())
         + "\nTags: " + joined (entry.getProperty ("tags", {}))
         + "\nCategories: " + joined (entry.getProperty ("categories", {}));
}

juce::String ContentLibraryComponent::formatRemainingSize (double bytes)
{
    static const char* const units[] = { "B", "KB", "MB", "GB", "TB" };
    // Negative sizes count as 0 and fractions of a byte are dropped before the division starts.
    double n = std::floor (juce::jmax (0.0, bytes));
    int divisions = 0;
    // 1536 is divided once and gives "1.5KB", 2048 gives "2KB" and 1023 stays "1023B". Four
    // divisions reach the last unit, so larger values remain in TB and the index stays inside the
    // array.
    while (n >= 1024.0 && divisions < 4)
    {
        n /= 1024.0;
        ++divisions;
    }
    const bool whole = n == std::floor (n);
    return (whole ? juce::String ((juce::int64) n) : juce::String (n, 1)) + units[divisions];
}

juce::var ContentLibraryComponent::findEntry (const juce::String& slug)
{
    // The local list keeps the array alive while entries points into it. A slug that is not found
    // gives a void var, which callers test with isVoid.
    const auto list = packages->getPackageList();
    if (auto* entries = list.getArray())
        for (const auto& entry : *entries)
            if (slugOf (entry) == slug)
                return entry;
    return {};
}

// Idle means that a download could be started now: the package is not present, not installing and
// not waiting in the queue.
bool ContentLibraryComponent::isIdle (const juce::String& slug)
{
    return ! packages->hasPackage (slug) && ! packages->isPackageInstalling (slug) && ! packages->isPackageQueued (slug);
}

// Runs each time the component is shown. Existing tiles are kept with their state and only
// packages without a tile get one, so repeated calls are harmless; a package that has left the
// list keeps its tile.
void ContentLibraryComponent::librarySetup()
{
    const vardel_studio::TraceSpan span ("contentLibrary.librarySetup");
    const auto& factorySlug = vardel::constants::contentLibraryKeys().factoryContentSlug;

    updatedLabel.setText ("Updated " + juce::Time::getCurrentTime().formatted ("%B %d, %Y"), juce::dontSendNotification);

    std::unique_ptr<LibraryItem> factoryTile;
    const auto list = packages->getPackageList();
    if (auto* entries = list.getArray())
    {
        for (const auto& entry : *entries)
        {
            const auto slug = slugOf (entry);
            // The factory tile is checked separately because it is held back from tiles until the
            // loop ends. This also drops a slug that is listed twice.
            const bool known = std::any_of (tiles.begin(), tiles.end(), [&] (const auto& tile) { return tile->getSlug() == slug; })
                            || (factoryTile != nullptr && factoryTile->getSlug() == slug);
            if (known)
                continue;

            auto tile = std::make_unique<LibraryItem> (entry.getProperty ("name", {}).toString(), slug,
                                                       entry.getProperty ("desc", {}).toString(), describePackage (entry),
                                                       entry.getProperty ("thumbnail", {}).toString(), packages);
            if (slug == factorySlug && factoryTile == nullptr)
                factoryTile = std::move (tile);
            else
                tiles.push_back (std::move (tile));
        }
    }

    // A new factory tile leads the list while it still has to be installed and goes to the end
    // once it is. The place is chosen when the tile is created and is not revised by later calls.
    if (factoryTile != nullptr)
    {
        if (packages->isPackageInstalled (factorySlug))
            tiles.push_back (std::move (factoryTile));
        else
            tiles.insert (tiles.begin(), std::move (factoryTile));
    }

    bool anyIdle = false;
    // Covers old tiles as well as new ones; adding a child again or setting the same callback
    // again changes nothing.
    for (auto& tile : tiles)
    {
        listContent.addAndMakeVisible (*tile);
        tile->onDownloadStarted = [this] { updateDownloadAllState(); };
        tile->onInstallFinished = [this] { updateDownloadAllState(); };
        anyIdle = anyIdle || isIdle (tile->getSlug());
    }

    downloadAllButton.setVisible (anyIdle);
    // Also gives the new tiles their bounds, since the update ends in resized.
    updateDownloadAllState();
}

// Recomputes the whole header from the packages' current state in one pass over the list, then
// settles the batch totals, the texts, the visibility and the layout. The order matters: a
// finished package must be credited before the progress is calculated, and the progress before the
// totals are cleared.
void ContentLibraryComponent::updateDownloadAllState()
{
    bool anyInstalled = false, anyInstalling = false, anyQueued = false, anyIdle = false;
    double remainingBytes = 0.0, inProgressBytes = 0.0;
    juce::String foundSlug;

    const auto list = packages->getPackageList();
    const auto* entries = list.getArray();

    if (entries != nullptr)
    {
        for (const auto& entry : *entries)
        {
            const auto slug = slugOf (entry);
            const auto size = sizeOf (entry);

            // A package that is present adds nothing to the remaining size; its only effect is the
            // wording "Remaining" in place of "All".
            if (packages->hasPackage (slug))
            {
                anyInstalled = true;
                continue;
            }

            // An installing package counts with its full size until it is present, so the figure
            // on the button drops by whole packages.
            remainingBytes += size;
            if (packages->isPackageInstalling (slug))
            {
                anyInstalling = true;
                // If several packages install at once, the last one in list order is kept.
                foundSlug = slug;
                inProgressBytes += packages->getInstallProgress (slug) * size;
            }
            else if (packages->isPackageQueued (slug))
                anyQueued = true;
            else
                anyIdle = true;
        }
    }

    // The package followed in the previous call is no longer the one installing. If it is now
    // installed, its size moves to completedBytes; one that stopped without being installed is not
    // credited. Because currentDownloadSlug is replaced right after this, the same package is not
    // counted again on the next call.
    if (downloadAllActive && currentDownloadSlug.isNotEmpty() && currentDownloadSlug != foundSlug && entries != nullptr)
    {
        for (const auto& entry : *entries)
        {
            if (slugOf (entry) == currentDownloadSlug && packages->isPackageInstalled (currentDownloadSlug))
            {
                completedBytes += sizeOf (entry);
                break;
            }
        }
    }

    currentDownloadSlug = foundSlug;

    // In a batch of 400 MB with 100 MB completed and a 200 MB package half done, the progress is
    // (100 + 100) / 400, or 50 %. Both branches guard against dividing by zero.
    if (downloadAllActive && totalBytes > 0.0)
        downloadProgress = (inProgressBytes + completedBytes) / totalBytes;
    else
        downloadProgress = inProgressBytes + remainingBytes > 0.0 ? inProgressBytes / (inProgressBytes + remainingBytes) : 0.0;

    // The exact comparison with 0.0 works because packages that are present are skipped, so with
    // none left nothing was ever added to the sum.
    if (downloadAllActive && ! anyInstalling && ! anyQueued && remainingBytes == 0.0)
    {
        downloadAllActive = false;
        completedBytes = totalBytes = 0.0;
    }

    const juce::String word = anyInstalled ? "Remaining" : "All";
    const auto buttonText = "Download " + word + " Content " + formatRemainingSize (remainingBytes);
    if (downloadAllButton.getButtonText() != buttonText)
        downloadAllButton.setButtonText (buttonText);

    // The queuing text appears only while packages wait and none is installing; a running install
    // shows the percentage even if others are queued.
    if (! anyQueued || anyInstalling)
        progressLabel.setText ("Downloading " + word + " Content... " + juce::String ((int) (downloadProgress * 100.0)) + "%", juce::dontSendNotification);
    else
        progressLabel.setText ("Queuing " + word + " Content...", juce::dontSendNotification);

    // The progress text replaces the button only during a batch. A download started from a single
    // tile leaves the button visible as long as another package is idle.
    if (downloadAllActive && (anyInstalling || anyQueued))
    {
        downloadAllButton.setVisible (false);
        progressLabel.setVisible (true);
    }
    else
    {
        downloadAllButton.setVisible (anyIdle);
        progressLabel.setVisible (false);
    }

    // The library location cannot be changed while a package is installing or queued. The callback
    // gets this same flag, so true tells it that nothing is running.
    const bool idle = ! anyInstalling && ! anyQueued;
    libraryLocationButton.setEnabled (idle);
    if (onDownloadsActiveChanged != nullptr)
        onDownloadsActiveChanged (idle);

    // The button and label widths follow their texts, which may have just changed.
    resized();
}

void ContentLibraryComponent::downloadAllClicked()
{
    logAnalyticsEvent (clickedDownloadAllEvent);
    addSentryBreadcrumb (uiBreadcrumb, "Download all", "Download all button clicked");

    downloadAllButton.setVisible (false);
    progressLabel.setVisible (true);
    downloadAllActive = true;
    // The counts start afresh, so bytes credited in an earlier batch do not enter this one's
    // percentage.
    completedBytes = totalBytes = 0.0;

    // The total is taken before the first install starts, while the packages to be fetched still
    // test as idle. Packages already installing or queued are not part of it.
    for (auto& tile : tiles)
        if (isIdle (tile->getSlug()))
            if (const auto entry = findEntry (tile->getSlug()); ! entry.isVoid())
                totalBytes += sizeOf (entry);

    bool started = false;
    for (auto& tile : tiles)
    {
        if (! isIdle (tile->getSlug()))
            continue;
        packages->installPackage (tile->getSlug());
        tile->showProgress();
        started = true;
    }

    // With no idle tile there is nothing to poll, so the batch flag is taken back.
    if (started)
        startTimer (pollIntervalMs);
    else
        downloadAllActive = false;
}

// Runs once a second after a click on the download button. It brings each tile in line with its
// package, refreshes the header and ends itself when nothing is busy.
void ContentLibraryComponent::timerCallback()
{
    bool anyBusy = false;
    for (auto& tile : tiles)
    {
        const auto& slug = tile->getSlug();
        if (packages->isPackageInstalling (slug) || packages->isPackageQueued (slug))
        {
            // A queued package has no progress yet and passes -1.0 instead of a fraction.
            tile->setProgress (packages->isPackageInstalling (slug) ? packages->getInstallProgress (slug) : -1.0);
            if (auto* bar = tile->getProgressBar())
                bar->setVisible (true);
            anyBusy = true;
        }
        else
        {
            if (auto* bar = tile->getProgressBar())
                bar->setVisible (false);
            // Covers both outcomes: an installed package loses its download button, while one that
            // ended without being installed gets it back for another try. The tile is laid out
            // again because its visible parts may have changed.
            tile->getDownloadButton().setVisible (! packages->isPackageInstalled (slug));
            tile->resized();
        }
    }

    const bool remainingIdle = std::any_of (tiles.begin(), tiles.end(), [this] (const auto& tile) { return isIdle (tile->getSlug()); });
    updateDownloadAllState();

    // These settings come after updateDownloadAllState so that they override its choice: with
    // nothing running, the button returns if a tile is still idle, and the progress text goes.
    if (! anyBusy)
    {
        stopTimer();
        downloadAllButton.setVisible (remainingIdle);
        progressLabel.setVisible (false);
    }
}

// Hiding also triggers this call, but the setup is needed only when the component appears.
void ContentLibraryComponent::visibilityChanged()
{
    if (isVisible())
        librarySetup();
}

// Uses the offsets stored by the last resized call; an unknown slug leaves the view where it is.
void ContentLibraryComponent::scrollToPackage (const juce::String& slug)
{
    if (const auto found = tileOffsets.find (slug); found != tileOffsets.end())
        listViewport.setViewPosition (0, found->second);
}

void ContentLibraryComponent::resized()
{
    // The title, the date and the buttons keep their places unless a text is wider than the
    // room left for it; then what follows moves right, so that nothing runs into it.
    const auto labelRight = [] (const juce::Label& label)
    {
        return label.getX() + label.getBorderSize().getLeftAndRight() + textWidth (label.getFont(), label.getText());
    };
    titleLabel.setBounds (28, 16, 684, 66);
    // A title text ending at 300 puts the date at 313; one ending at 262 or earlier leaves it at
    // 275.
    const auto updatedX = juce::jmax (275, labelRight (titleLabel) + headerGap);
    // The wide bounds set the x position that labelRight reads; only then can the label be cut to
    // its text, which gives getRight below its meaning.
    updatedLabel.setBounds (updatedX, 28, 684, 66);
    updatedLabel.setSize (labelRight (updatedLabel) - updatedX, 66);
    const auto buttonsX = juce::jmax (headerButtonsX, updatedLabel.getRight() + headerGap);

    const auto locationWidth = textWidth (librarySettingsLookAndFeel.getTextButtonFont (libraryLocationButton, headerButtonHeight),
                                          libraryLocationButton.getButtonText()) + 20;
    libraryLocationButton.setBounds (buttonsX, headerButtonsY, locationWidth, headerButtonHeight);

    const auto downloadX = buttonsX + locationWidth + headerGap;
    const auto downloadWidth = textWidth (downloadAllLookAndFeel.getTextButtonFont (downloadAllButton, headerButtonHeight),
                                          downloadAllButton.getButtonText()) + 20;
    downloadAllButton.setBounds (downloadX, headerButtonsY, downloadWidth, headerButtonHeight);
    // Starts at the same x as the download button, whose place it takes while a batch runs.
    progressLabel.setBounds (downloadX, headerButtonsY, textWidth (progressLabel.getFont(), progressLabel.getText()) + 20, headerButtonHeight);

    // At a height of 600 the list gets 600 - 54 - 121 = 425; a component too low for the margins
    // gets 0 instead of a negative height.
    listViewport.setBounds (0, listTop, getWidth(), juce::jmax (0, getHeight() - listBottomMargin - listTop));

    // Rebuilt from scratch so that the offsets match the current tile order. Tiles are 164 apart,
    // so the third one starts at 328.
    tileOffsets.clear();
    const int count = (int) tiles.size();
    for (int i = 0; i < count; ++i)
    {
        const int y = i * (tileHeight + tileGap);
        tiles[(size_t) i]->setBounds (28, y, tileWidth, tileHeight);
        tileOffsets[tiles[(size_t) i]->getSlug()] = y;
    }
    // There is no gap after the last tile: three tiles take 3 * 132 + 2 * 32 = 460. An empty list
    // needs its own case, as the formula would give -32.
    listContent.setSize (tileWidth, count > 0 ? count * tileHeight + (count - 1) * tileGap : 0);
}
