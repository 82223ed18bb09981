/*
 * Draws one package tile and follows that package's install by polling. The constructor fills the
 * texts, puts a drawn placeholder in the picture's place and sends the thumbnail source to a
 * worker pool, whose result comes back to the message thread as a repaint. A click on the button,
 * or an install already running at construction, leads to showProgress, which swaps the button for
 * a bar and keeps a one-second timer going. The timer's tick reads the package's state until it is
 * neither installing nor queued, then ends the watch. Callbacks that may outlive the tile check
 * the shared alive flag first.
 */
#include "library/LibraryItem.h"

#include "core/ImageHeader.h"
#include "core/LoginTrace.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace
{
    constexpr int pollIntervalMs = 1000;
    constexpr int thumbnailDeadlineMs = 2000;

    /** The workers that read and decode thumbnails, shared by the tiles while any lives. Message
        thread only. */
    std::shared_ptr<juce::ThreadPool> thumbnailWorkers()
    {
        // The static holds only a weak pointer, so the pool goes away with the last tile that owns
        // it and the next tile makes a new one.
        static std::weak_ptr<juce::ThreadPool> shared;
        auto workers = shared.lock();
        if (workers == nullptr)
        {
            workers = std::make_shared<juce::ThreadPool> (2);
            shared = workers;
        }
        return workers;
    }

    // A white cloud with a downward arrow, 36 x 36.
    constexpr const char* downloadIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="36" height="36" viewBox="0 0 36 36">)"
        R"(<path fill="#ffffff" d="M27.5 14.2A9.5 9.5 0 0 0 9.3 12.1 7 7 0 0 0 10 26h4v-2.5h-4a4.5 4.5 0 0 1-.3-9l1.7-.1.6-1.6a7 7 0 0 1 13.4 1.6l.2 1.9 1.9.1A4.3 4.3 0 0 1 27.2 23.5H22V26h5.3a6.8 6.8 0 0 0 .2-11.8z"/>)"
        R"(<path fill="#ffffff" d="M16.7 16h2.6v9.3l3-3 1.8 1.8-6.1 6.1-6.1-6.1 1.8-1.8 3 3z"/>)"
        R"(</svg>)";

    std::unique_ptr<juce::Drawable> makeDownloadIcon (float opacity)
    {
        auto icon = juce::Drawable::createFromImageData (downloadIconSvg, std::strlen (downloadIconSvg));
        if (icon != nullptr)
            icon->setAlpha (opacity);
        return icon;
    }

    /** The tile's picture until (or unless) a thumbnail loads: a dark square with a waveform. */
    std::unique_ptr<juce::Drawable> makePlaceholder()
    {
        juce::Image image (juce::Image::ARGB, 132, 132, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2d34), 0.0f, 0.0f, juce::Colour (0xff16181c), 132.0f, 132.0f, false));
        g.fillRect (image.getBounds());

        juce::Path wave;
        for (int x = 16; x <= 116; x += 4)
        {
            // Half the bar's height, mirrored about y = 66. The second sine is an envelope over
            // the width: 0 at x = 16, about 1 at x = 66 and nearly 0 again at x = 116, so the end
            // bars stay near the minimum of 6 and no bar exceeds 40.
            const auto height = 6.0f + 34.0f * std::abs (std::sin ((float) x * 0.17f)) * std::sin ((float) (x - 16) * 0.0314f);
            wave.addRoundedRectangle ((float) x, 66.0f - height, 2.5f, height * 2.0f, 1.2f);
        }
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.fillPath (wave);

        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        return drawable;
    }
}

LibraryItem::LibraryItem (const juce::String& name, const juce::String& packageSlug, const juce::String& description,
                          const juce::String& info, const juce::String& thumbnailSource, std::shared_ptr<LibraryPackages> packageSource)
    : slug (packageSlug), packages (std::move (packageSource)), workers (thumbnailWorkers())
{
    setComponentID (name);
    titleLabel.setText (name, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (30.0f));

    descriptionBox.setReadOnly (true);
    descriptionBox.setMultiLine (true, true);
    descriptionBox.setScrollbarsShown (false);
    descriptionBox.setCaretVisible (false);
    descriptionBox.setInterceptsMouseClicks (false, true);
    descriptionBox.setFont (juce::Font (22.0f));
    for (auto id : { juce::TextEditor::textColourId, juce::TextEditor::highlightedTextColourId })
        descriptionBox.setColour (id, juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::highlightColourId,
                     juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId })
        descriptionBox.setColour (id, juce::Colours::white.withAlpha ((juce::uint8) 0));
    // Comes after the font and colours because juce::TextEditor applies those to text inserted
    // afterwards.
    descriptionBox.setText (shortenDescription (description), false);

    infoLabel.setText (info, juce::dontSendNotification);
    infoLabel.setFont (juce::Font (19.0f));
    infoLabel.setJustificationType (juce::Justification::topLeft);
    infoLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x66));

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (descriptionBox);
    addAndMakeVisible (infoLabel);

    placeholderThumbnail = makePlaceholder();
    downloadIcon = makeDownloadIcon (0.5f);
    downloadIconHover = makeDownloadIcon (1.0f);
    loadThumbnail (thumbnailSource);

    downloadButton = std::make_unique<juce::DrawableButton> ("Download Button", juce::DrawableButton::ImageStretched);
    downloadButton->setImages (downloadIcon.get(), downloadIconHover.get(), downloadIconHover.get());
    downloadButton->onClick = [this] { downloadClicked(); };
    addChildComponent (*downloadButton);
    // The button is offered only for a package the registry lacks. addChildComponent leaves
    // visibility alone, so this line decides it.
    downloadButton->setVisible (! packages->hasPackage (slug));

    if (packages->isPackageInstalling (slug))
        showProgress();

    // The layout is fixed and ignores the tile's own size, so the children can be placed here,
    // before an owner gives the tile any bounds.
    resized();
}

// Clearing the flag makes thumbnail callbacks still queued on the message thread return before
// they touch the deleted tile.
LibraryItem::~LibraryItem()
{
    *alive = false;
}

juce::String LibraryItem::shortenDescription (const juce::String& description)
{
    // Breaks go before the length is measured and leave no space behind, so "a\nb" becomes "ab". A
    // text of 100 characters stays whole; one of 101 becomes 97 plus three dots, 100 again.
    auto text = description.removeCharacters ("\r\n");
    if (text.length() > 100)
        text = text.substring (0, 97) + "...";
    return text;
}

juce::Image LibraryItem::decodeThumbnail (const juce::MemoryBlock& data)
{
    // The side limit comes from a default Layout, max (132, 132) = 132, so it follows if the
    // tile's picture area is resized.
    vardel::image_header::DecodeLimits limits;
    limits.maximumSide = std::max (Layout().thumbnail.getWidth(), Layout().thumbnail.getHeight());
    limits.deadlineMs = thumbnailDeadlineMs;
    return vardel::image_header::decode (data.getData(), data.getSize(), limits);
}

void LibraryItem::loadThumbnail (const juce::String& source)
{
    if (source.isEmpty())
        return;

    // The path test comes first because juce::File expects an absolute path. A source that isn't
    // an existing file is treated as an address below.
    if (juce::File::isAbsolutePath (source) && juce::File (source).existsAsFile())
    {
        // The file is captured by value and read inside the job, which keeps disk access off the
        // message thread.
        decodeOnWorker ("libraryItem.thumbnailFile", [file = juce::File (source)]
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            return data;
        });
        return;
    }

    // Fetched off the message thread: the placeholder stays until the image arrives, and a
    // tile that has gone by then drops it.
    packages->fetchImage (source, [this, weakAlive = std::weak_ptr<bool> (alive)] (juce::MemoryBlock data)
    {
        // An empty block means the fetch failed; the placeholder then simply stays.
        const auto stillHere = weakAlive.lock();
        if (stillHere == nullptr || ! *stillHere || data.isEmpty())
            return;

        decodeOnWorker ("libraryItem.thumbnailUrl", [data = std::move (data)] { return data; });
    });
}

// Runs the read and the decode as one job. The counter goes up before the job is queued, so
// isDecodingThumbnail is already true while the job waits for a free worker.
void LibraryItem::decodeOnWorker (const char* spanName, std::function<juce::MemoryBlock()> read)
{
    // The picture comes back to the message thread; a tile that has gone by then drops it.
    ++*decodesRunning;
    // The tile may be deleted while this runs, so the job uses only its captures and the static
    // decodeThumbnail. The captured this is not dereferenced until the message-thread callback has
    // checked the alive flag.
    workers->addJob ([this, spanName, running = decodesRunning, weakAlive = std::weak_ptr<bool> (alive), read = std::move (read)]
    {
        const vardel_studio::TraceSpan span (spanName);
        auto image = decodeThumbnail (read());

        juce::MessageManager::callAsync ([this, weakAlive, image = std::move (image)]
        {
            const auto stillHere = weakAlive.lock();
            if (stillHere == nullptr || ! *stillHere || ! image.isValid())
                return;

            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage (image);
            thumbnail = std::move (drawable);
            repaint();
        });
        --*running;   // after the hand-over is queued
    });
}

// Starts the watch, asks for the install and shows the bar, in that order; showProgress finds the
// timer running and doesn't restart it. Listeners are told last, when the tile already shows its
// new state.
void LibraryItem::downloadClicked()
{
    startTimer (pollIntervalMs);
    packages->installPackage (slug);
    showProgress();
    if (onDownloadStarted != nullptr)
        onDownloadStarted();
}

void LibraryItem::showProgress()
{
    if (! isTimerRunning())
        startTimer (pollIntervalMs);

    // The bar is built once and reused for later installs. It keeps a reference to the progress
    // member, so the timer only has to write that value.
    if (progressBar == nullptr)
    {
        progressBar = std::make_unique<juce::ProgressBar> (progress);
        progressBar->setPercentageDisplay (true);
        // Needed here because the earlier calls from hierarchy and look-and-feel changes returned
        // without a bar to colour.
        applyProgressColours();
        progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        addChildComponent (*progressBar);
    }

    downloadButton->setVisible (false);
    progressBar->setVisible (true);
    resized();
}

void LibraryItem::applyProgressColours()
{
    if (progressBar == nullptr)
        return;

    auto colour = juce::Colour (defaultProgressColour);
    // Climbs from the tile through its parents and takes the first accent found. A product
    // look-and-feel without an accent doesn't end the search; the default colour remains if nobody
    // gives one.
    for (auto* component = static_cast<juce::Component*> (this); component != nullptr; component = component->getParentComponent())
    {
        if (auto* product = dynamic_cast<VardelStudio_LookAndFeel*> (&component->getLookAndFeel()))
        {
            if (auto accent = product->getAccentColour())
            {
                colour = *accent;
                break;
            }
        }
    }

    progressBar->setColour (juce::ProgressBar::foregroundColourId, colour.withAlpha ((juce::uint8) 0xb2));
}

// Checks installing before queued, and treats anything else as the end of the download, whether it
// succeeded or not.
void LibraryItem::timerCallback()
{
    if (packages->isPackageInstalling (slug))
    {
        progress = packages->getInstallProgress (slug);
        return;
    }

    if (packages->isPackageQueued (slug))
    {
        // A negative value makes juce::ProgressBar show an endless animation instead of a
        // percentage.
        progress = -1.0;
        return;
    }

    if (progressBar != nullptr)
        progressBar->setVisible (false);

    stopTimer();

    // Anything but an installed package brings the button back, so the user can try again.
    if (packages->isPackageInstalled (slug))
    {
        if (onInstallFinished != nullptr)
            onInstallFinished();
    }
    else
    {
        downloadButton->setVisible (true);
    }
}

void LibraryItem::paint (juce::Graphics& g)
{
    // stretchToFit fills the square area, so a picture that isn't square is distorted rather than
    // letterboxed.
    if (auto* picture = thumbnail != nullptr ? thumbnail.get() : placeholderThumbnail.get())
        picture->drawWithin (g, layout.thumbnail.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void LibraryItem::resized()
{
    titleLabel.setBounds (layout.title);
    descriptionBox.setBounds (layout.description);
    infoLabel.setBounds (layout.info);
    if (downloadButton != nullptr)
        downloadButton->setBounds (layout.downloadButton);
    if (progressBar != nullptr)
        progressBar->setBounds (layout.progressBar);
}
