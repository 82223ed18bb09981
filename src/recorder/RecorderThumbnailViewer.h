#pragma once

#include "recorder/DraggableRecordingComponent.h"
#include "capture/Recorder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace vardel
{
    /** The waveform of the take being recorded or of the last result, and the pictures that go
        with a drag of it. Dragging it drags the mix. */
    class RecorderThumbnailViewer : public juce::Component,
                                    public Recorder::Listener,
                                    public DraggableRecordingComponent,
                                    public juce::SettableTooltipClient,
                                    private juce::Timer
    {
    public:
        /** refresh moves the audio thread's queued peaks into the thumbnail. */
        RecorderThumbnailViewer (juce::AudioThumbnail& thumbnailToShow, std::function<void()> refresh);

        void recorderStateChanged (int newState) override;
        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;

        /** Redraws the two drag pictures from the thumbnail. */
        void renderDragImages();

        const juce::Image& getMixDragImage() const noexcept { return mixDragImage; }
        const juce::Image& getStemsDragImage() const noexcept { return stemsDragImage; }
        bool hasResult() const noexcept { return resultShown; }
        bool isHovered() const noexcept { return hovered; }
        bool isRefreshing() const { return isTimerRunning(); }

        /** The icon tint up the parents, or the waveform blue, at the hover or normal alpha. */
        juce::Colour getWaveformColour() const;

        static constexpr juce::uint32 waveformColour = 0xff258bff;
        static constexpr float normalAlpha = 0.4f;
        static constexpr float hoverAlpha = 0.6f;
        static constexpr double minimumSpanSeconds = 1.5;
        static constexpr int refreshIntervalMs = 33;

    private:
        void timerCallback() override;
        double getSpan() const;

        juce::AudioThumbnail& thumbnail;
        std::function<void()> refreshThumbnail;
        bool resultShown = false;
        bool hovered = false;
        juce::Image mixDragImage { juce::Image::RGB, 165, 36, true };
        juce::Image stemsDragImage { juce::Image::RGB, 165, 66, true };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecorderThumbnailViewer)
    };
}
