#pragma once

#include "ui/widgets/SampleItem.h"

#include <functional>

namespace vardel
{
    /** The pop-up list of an engine's samples, one SampleItem per record. Mute and solo are bound
        to the sample nodes' "mute" and "solo" properties, so every click is stored at once; each
        click is also reported through the callbacks. Clicks inside it keep the menu open. */
    class SampleBrowser : public juce::PopupMenu::CustomComponent
    {
    public:
        struct Sample
        {
            juce::String name;
            juce::String path;
            int index = 0;
            juce::Value mute;
            juce::Value solo;
        };

        /** Row names and the remove cross as bare text and images, by state. */
        class ButtonLAF : public juce::LookAndFeel_V4
        {
        public:
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
        };

        /** Takes the records (the array is left empty). */
        SampleBrowser (int width, int height, int rowHeight, juce::OwnedArray<Sample>& records);
        ~SampleBrowser() override;

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void resized() override;

        /** Selects one row; an index without a row changes nothing. */
        void selectSample (int index);

        int getNumRows() const noexcept { return rows.size(); }
        SampleItem* getRow (int position) const noexcept { return rows[position]; }
        juce::Component& getContent() noexcept { return content; }
        juce::Viewport& getViewport() noexcept { return viewport; }

        std::function<void (int, bool)> onMuteChanged;
        std::function<void (int, bool)> onSoloChanged;
        std::function<void (int)> onSampleClicked;
        std::function<void (int)> onRemoveClicked;

        static constexpr int scrollBarThickness = 7;

    private:
        void soloClicked (int index, SampleItem& row);
        void muteClicked (int index, SampleItem& row);
        void removeClicked (int index);

        const int width;
        const int height;
        juce::Viewport viewport;
        juce::Component content;
        juce::OwnedArray<SampleItem> rows;
        juce::OwnedArray<Sample> samples;
        const int rowHeight;
        ButtonLAF buttonLookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowser)
    };
}
