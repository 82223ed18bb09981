#pragma once

#include "ui/widgets/ZoomableComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace vardel
{
    /** The waveform of a buffer over a themed backdrop, with the sample's name, or a prompt to
        add samples while there is none; decides which dropped files it takes. */
    class WaveformViewer : public ZoomableComponent
    {
    public:
        explicit WaveformViewer (juce::Colour waveformColour);
        ~WaveformViewer() override;

        /** Shows the whole buffer (at 48000 Hz); a viewer that is not showing draws it at its
            next paint on screen, so the buffer must outlive that paint or a clear. */
        virtual void setBuffer (const juce::AudioBuffer<float>& buffer);
        /** Forgets the waveform and any buffer waiting to be drawn. */
        void clearWaveform();

        void setDropTag (const juce::String& tag) { dropTag = tag; }

        /** With acceptsFolders, at least one audio file among the items (folders searched);
            otherwise exactly one item. */
        bool acceptsFiles (const juce::StringArray& files);
        /** The items with every folder replaced by the audio files under it. */
        juce::StringArray collectAudioFiles (const juce::StringArray& files) const;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::AudioThumbnail& getThumbnail() noexcept { return thumbnail; }
        juce::AudioThumbnailCache& getThumbnailCache() noexcept { return thumbnailCache; }
        juce::Label& getLabel() noexcept { return label; }
        bool hasPendingBuffer() const noexcept { return pendingBuffer != nullptr; }

        const juce::String backdropImageName { "Sample_Backdrop_x_2_png" };
        juce::Image backdropImage;
        const juce::String addIconName { "ADD_Icon_svg" };
        std::unique_ptr<juce::Drawable> addIcon;

        // Empty state, in units of a 324-wide block centred horizontally.
        const int emptyBlockWidth = 324;
        const juce::Rectangle<int> statusTextBox { 115, 57, 134, 28 };
        const int statusMaxLines = 2;
        const juce::Rectangle<int> addIconBox { 74, 56, 30, 30 };
        const juce::Font statusFont { juce::Font (13.62f, juce::Font::plain).withHorizontalScale (1.101f) };
        const float idleAlpha = 0.3f;
        const float hoverAlpha = 0.7f;
        const juce::Colour failedStatusColour { 0xffa54f40 };
        const juce::Colour dragOverColour { 0x26bacd7f };
        const double thumbnailRate = 48000.0;

        bool isHovered = false;
        juce::Colour waveformColour;
        juce::String statusText;
        juce::String sampleName;
        juce::String dropTag;

        bool showGrid = true;
        bool showSampleName = true;
        bool isDragOver = false;
        bool acceptsFolders = false;
        bool singleItemOnly = false;
        int lastFileCount = 0;

    private:
        void applyBuffer (const juce::AudioBuffer<float>& buffer);
        juce::Image findThemedBackdrop();

        juce::Label label;
        juce::AudioFormatManager formatManager;
        juce::AudioThumbnailCache thumbnailCache { 2 };
        juce::AudioThumbnail thumbnail { 4, formatManager, thumbnailCache };
        const juce::AudioBuffer<float>* pendingBuffer = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformViewer)
    };
}
