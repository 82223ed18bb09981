#pragma once

#include "analysis/spectral/ErbAnalyser.h"
#include "analysis/spectral/StftAnalyser.h"
#include "panels/VwidgetGUI.h"
#include "ui/widgets/InWindowFileDialog.h"

#include <memory>
#include <vector>

namespace vardel
{
    /** Mixes a buffer of exactly two channels down, in place, to one channel of
        0.5 * (left + right); any other channel count is left unchanged. */
    void convertToMono (juce::AudioBuffer<float>& buffer);

    /** numSamples values: channel 0, or zeros when the buffer has no channel. */
    std::vector<float> copyChannelToVector (const juce::AudioBuffer<float>& buffer);

    /** The offline analyser's panel: loads one WAV file and paints its STFT or ERB
        spectrogram, all on the message thread. Loading neither analyses nor repaints; a
        resize clears the picture. */
    class VwidgetGUI_OfflineAnalyser : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_OfflineAnalyser (Vwidget& owner);
        ~VwidgetGUI_OfflineAnalyser() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** Opens the file dialog; a chosen file goes to loadFile. */
        void openButtonClicked();
        /** Reads the whole file into audio. False, with nothing changed, when no basic format
            reads it. */
        bool loadFile (const juce::File& file);
        /** Silences audio (same channels and length) and blacks out the picture. */
        void clearButtonClicked();
        /** Each paints over the whole picture; nothing happens while the audio gives no frame. */
        void stftButtonClicked();
        void erbButtonClicked();

        StftAnalyser stft { 2048, 2048, 1024, 0, 0, 44100 };
        ErbAnalyser erb;
        juce::Image image;
        juce::Rectangle<int> imageArea;
        juce::AudioBuffer<float> audio;
        /** What the ERB analysis uses until a file is loaded. */
        float fileSampleRate = 44100.0f;
        InWindowFileDialog fileDialog;
        juce::TextButton openButton, clearButton, stftButton, erbButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_OfflineAnalyser)
    };
}
