/*
 * Shows the waveform and keeps two pictures of it for dragging. The recorder's state drives this:
 * recording runs a timer that pulls in new peaks and repaints, while a result stops the timer,
 * draws the drag pictures and enables dragging. The resultShown flag set there also decides
 * whether a mouse enter or a look-and-feel change has an effect.
 */
#include "recorder/RecorderThumbnailViewer.h"

#include "ui/lookandfeel/Vardel_LookAndFeel.h"

namespace vardel
{
    RecorderThumbnailViewer::RecorderThumbnailViewer (juce::AudioThumbnail& thumbnailToShow, std::function<void()> refresh)
        : DraggableRecordingComponent (static_cast<juce::Component&> (*this)),
          thumbnail (thumbnailToShow), refreshThumbnail (std::move (refresh))
    {
    }

    void RecorderThumbnailViewer::recorderStateChanged (int newState)
    {
        resultShown = newState == Recorder::renderResult || newState == Recorder::finished;
        setDragEnabled (resultShown);

        // Another state, such as stopping, leaves the timer as it is, so the last peaks of a take
        // still come in.
        if (newState == Recorder::idle)
            stopTimer();
        else if (newState == Recorder::recording)
            startTimer (refreshIntervalMs);
        else if (resultShown)
        {
            stopTimer();
            renderDragImages();
        }

        repaint();
    }

    void RecorderThumbnailViewer::timerCallback()
    {
        if (refreshThumbnail)
            refreshThumbnail();

        repaint();
    }

    double RecorderThumbnailViewer::getSpan() const
    {
        // A take of 0.5 s fills a third of the width; from 1.5 s on the whole take is squeezed
        // into it.
        return juce::jmax (thumbnail.getTotalLength(), minimumSpanSeconds);
    }

    juce::Colour RecorderThumbnailViewer::getWaveformColour() const
    {
        const auto base = findAccentColour (*this).value_or (juce::Colour (waveformColour));
        return base.withAlpha (hovered ? hoverAlpha : normalAlpha);
    }

    void RecorderThumbnailViewer::paint (juce::Graphics& g)
    {
        if (thumbnail.getNumChannels() == 0)
            return;

        g.setColour (getWaveformColour());
        thumbnail.drawChannel (g, getLocalBounds(), 0.0, getSpan(), 0, 1.0f);
    }

    void RecorderThumbnailViewer::renderDragImages()
    {
        if (refreshThumbnail)
            refreshThumbnail();

        mixDragImage.clear (mixDragImage.getBounds());
        stemsDragImage.clear (stemsDragImage.getBounds());

        const auto channels = thumbnail.getNumChannels();

        if (channels == 0)
            return;

        const auto colour = getWaveformColour();
        const auto span = getSpan();

        {
            juce::Graphics g (mixDragImage);
            g.setColour (colour);
            thumbnail.drawChannel (g, mixDragImage.getBounds(), 0.0, span, 0, 1.0f);
        }

        juce::Graphics g (stemsDragImage);
        g.setColour (colour);

        // Channel 0 stands in for the stems here, and the division by channels - 1 below would be
        // by zero.
        if (channels == 1)
        {
            thumbnail.drawChannel (g, stemsDragImage.getBounds(), 0.0, span, 0, 1.0f);
            return;
        }

        // Channel 0, the one used for the mix picture, is left out. With 5 channels the 66 rows
        // give 4 strips of 16, and 2 rows at the bottom stay empty.
        const auto strip = stemsDragImage.getHeight() / (channels - 1);

        for (int channel = 1; channel < channels; ++channel)
            thumbnail.drawChannel (g, { 0, (channel - 1) * strip, stemsDragImage.getWidth(), strip }, 0.0, span, channel, 1.0f);
    }

    void RecorderThumbnailViewer::mouseEnter (const juce::MouseEvent& e)
    {
        if (resultShown && isEnabled())
        {
            DraggableRecordingComponent::mouseEnter (e);
            hovered = true;
            repaint();
        }
    }

    void RecorderThumbnailViewer::mouseExit (const juce::MouseEvent& e)
    {
        // Unconditional, so a hover also ends if the viewer was disabled or lost its result in the
        // meantime.
        DraggableRecordingComponent::mouseExit (e);
        hovered = false;
        repaint();
    }

    void RecorderThumbnailViewer::lookAndFeelChanged()
    {
        // The colour is baked into the pictures, while paint looks it up each time.
        if (resultShown && isEnabled())
            renderDragImages();
    }
}
