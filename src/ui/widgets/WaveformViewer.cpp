/*
 * Turns an audio buffer into a thumbnail and paints the visible part of it over a backdrop image,
 * or paints a status text and an icon while the thumbnail is empty. setBuffer builds the thumbnail
 * at once on screen; otherwise it keeps a pointer, and paint builds the thumbnail from it later.
 * The view position comes from the base class as a centre and a width in fractions of the whole
 * length. The file tests stand apart from drawing: acceptsFiles bases its answer in folder mode on
 * what collectAudioFiles finds.
 */
#include "ui/widgets/WaveformViewer.h"

#include "constants/ModuleSystemConstants.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

#include "VardelWaveformResources.h"

namespace vardel
{
namespace
{
    juce::Image loadImageResource (const juce::String& name)
    {
        int size = 0;
        if (const auto* data = VardelWaveformResources::getNamedResource (name.toRawUTF8(), size))
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
        // An unknown name gives a null image, which paint detects with isValid and leaves out.
        return {};
    }

    std::unique_ptr<juce::Drawable> loadDrawableResource (const juce::String& name)
    {
        int size = 0;
        if (const auto* data = VardelWaveformResources::getNamedResource (name.toRawUTF8(), size))
            return juce::Drawable::createFromImageData (data, (size_t) size);
        return {};
    }
}

WaveformViewer::WaveformViewer (juce::Colour colour)
    : waveformColour (colour)
{
    backdropImage = loadImageResource (backdropImageName);
    addIcon = loadDrawableResource (addIconName);
    formatManager.registerBasicFormats();

    label.setFont (juce::Font (12.0f));
    label.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (label);
}

WaveformViewer::~WaveformViewer() = default;

void WaveformViewer::setBuffer (const juce::AudioBuffer<float>& buffer)
{
    if (isShowing())
    {
        // Drops an older waiting buffer, or the next paint would replace the new waveform with it.
        pendingBuffer = nullptr;
        applyBuffer (buffer);
    }
    else
    {
        // A second call while hidden replaces the first, so just the latest buffer is drawn.
        pendingBuffer = &buffer;
    }
}

void WaveformViewer::applyBuffer (const juce::AudioBuffer<float>& buffer)
{
    // An empty buffer changes nothing: the earlier waveform stays and no repaint is requested.
    if (buffer.getNumSamples() <= 0)
        return;

    // The fixed rate merely sets the thumbnail's time scale. paint works in fractions of the total
    // length, so the material's own rate does not alter the picture; 96000 samples count as 2
    // seconds here.
    thumbnail.reset (buffer.getNumChannels(), thumbnailRate, buffer.getNumSamples());
    thumbnail.addBlock (0, buffer, 0, buffer.getNumSamples());
    repaint();
}

void WaveformViewer::clearWaveform()
{
    pendingBuffer = nullptr;
    thumbnailCache.clear();
    thumbnail.clear();
    repaint();
}

bool WaveformViewer::acceptsFiles (const juce::StringArray& files)
{
    if (acceptsFolders)
    {
        lastFileCount = collectAudioFiles (files).size();
        return lastFileCount > 0;
    }

    return files.size() == 1;
}

juce::StringArray WaveformViewer::collectAudioFiles (const juce::StringArray& files) const
{
    juce::StringArray found;

    if (files.isEmpty() || (singleItemOnly && files.size() > 1))
        return found;

    for (const auto& item : files)
    {
        const juce::File file (item);

        // A plain item goes in as given, whatever its extension; the extension filter below
        // applies to files found inside folders.
        if (! file.isDirectory())
        {
            found.add (item);
            continue;
        }

        // Links that lead back up the tree are not followed, so a loop cannot keep the search going.
        // Extensions match in any letter case, as on the file systems the samples come from.
        for (const auto& entry : juce::RangedDirectoryIterator (file, true, "*", juce::File::findFiles,
                                                                 juce::File::FollowSymlinks::noCycles))
            if (entry.getFile().hasFileExtension (audioFileExtensions))
                found.add (entry.getFile().getFullPathName());
    }

    return found;
}

juce::Image WaveformViewer::findThemedBackdrop()
{
    // Starts at this component and climbs, so the nearest matching look and feel wins even when a
    // closer component uses another kind.
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (auto* laf = dynamic_cast<Vardel_LookAndFeel*> (&c->getLookAndFeel()))
            return laf->getThemedImage (backdropImageName, backdropImage);

    return backdropImage;
}

void WaveformViewer::paint (juce::Graphics& g)
{
    if (! isEnabled())
        return;

    if (pendingBuffer != nullptr && isShowing())
    {
        // The pointer is emptied before use because applyBuffer requests another paint, which must
        // not build the thumbnail again.
        const auto* buffer = std::exchange (pendingBuffer, nullptr);
        applyBuffer (*buffer);
    }

    const float alpha = isHovered ? hoverAlpha : idleAlpha;
    const auto bounds = getLocalBounds();

    if (auto backdrop = findThemedBackdrop(); backdrop.isValid())
        g.drawImage (backdrop, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);

    if (thumbnail.getNumSamplesFinished() > 0)
    {
        if (showGrid)
        {
            for (int x = 0; x < getWidth(); x += 10)
                g.fillRect (x, 0, 1, getHeight());
            for (int y = 0; y < getHeight(); y += 10)
                g.fillRect (0, y, getWidth(), 1);
        }

        const double total = thumbnail.getTotalLength();
        // With centre 0.5 and width 0.25 the fractions are 0.375 and 0.625, so a 2 second
        // thumbnail is drawn from 0.75 s to 1.25 s. The end is never allowed before the start.
        const double start = (double) (visibleCentre - visibleWidth * 0.5f);
        const double end = juce::jmax ((double) (visibleCentre + visibleWidth * 0.5f), start);

        g.setColour (waveformColour);
        thumbnail.drawChannels (g, bounds, start * total, end * total, 1.0f);

        if (showSampleName)
        {
            g.setColour (juce::Colour (0xffffffff));
            g.setFont (12.0f);
            g.drawText (sampleName, 2, 2, 250, 12, juce::Justification::left, true);
        }
    }
    else
    {
        // A viewer 424 wide gives an offset of 50, which puts the icon at x 124 and the text at
        // 165. Below 324 the offset turns negative and the block overhangs both sides.
        const int ox = (getWidth() - emptyBlockWidth) / 2;

        // The colour follows the wording: text containing "fail" in any letter case gets the
        // failure colour, which ignores the hover alpha.
        g.setColour (statusText.containsIgnoreCase ("fail") ? failedStatusColour : juce::Colour (0xffffffff).withAlpha (alpha));
        g.setFont (statusFont);
        g.drawFittedText (statusText, statusTextBox.translated (ox, 0), juce::Justification::centredLeft, statusMaxLines);

        if (addIcon != nullptr)
            addIcon->drawWithin (g, addIconBox.translated (ox, 0).toFloat(), juce::RectanglePlacement::centred, alpha);
    }

    if (isDragOver)
    {
        // Painted last and mostly transparent, so the tint covers the waveform or prompt without
        // hiding it.
        g.setColour (dragOverColour);
        g.fillRect (bounds);
    }
}

void WaveformViewer::resized()
{
    ZoomableComponent::resized();
    label.setBounds (0, 5, getWidth(), 20);
}
}
