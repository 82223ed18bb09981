/*
 * Reads a sound file into memory and draws its spectrogram on request. The samples stay in audio
 * until another file replaces them or clearing silences them. The two analysis buttons turn them
 * into frames and draw these into image, which paint then stretches over imageArea. Resizing makes
 * a new black image, so an analysis has to be run again to fill it.
 */
#include "modules/VwidgetGUI_OfflineAnalyser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <stdexcept>

namespace vardel
{
void convertToMono (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() != 2)
        return;

    auto* left = buffer.getWritePointer (0);
    const auto* right = buffer.getReadPointer (1);

    // The mix overwrites the left channel sample by sample: 0.8 and 0.4 become 0.6.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        left[i] = 0.5f * (left[i] + right[i]);

    // Existing content must be kept here, as channel 0 now holds the mix.
    buffer.setSize (1, buffer.getNumSamples(), true, false, true);
}

std::vector<float> copyChannelToVector (const juce::AudioBuffer<float>& buffer)
{
    const auto length = (size_t) buffer.getNumSamples();

    // There is no channel to point at, so a buffer of 0 channels and 5 samples yields five zeros.
    if (buffer.getNumChannels() == 0)
        return std::vector<float> (length, 0.0f);

    const auto* samples = buffer.getReadPointer (0);
    // Pointers do not convert to float, so the braces select the range constructor and copy the
    // samples.
    return { samples, samples + length };
}

VwidgetGUI_OfflineAnalyser::VwidgetGUI_OfflineAnalyser (Vwidget& module)
    : VwidgetGUI (module)
{
    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &openButton, "Open" }, { &clearButton, "Clear" }, { &stftButton, "STFT Spectro" }, { &erbButton, "ERB Spectro" }
    };

    for (const auto& [button, text] : buttons)
    {
        addAndMakeVisible (*button);
        button->setButtonText (text);
    }

    openButton.onClick = [this] { openButtonClicked(); };
    clearButton.onClick = [this] { clearButtonClicked(); };
    stftButton.onClick = [this] { stftButtonClicked(); };
    erbButton.onClick = [this] { erbButtonClicked(); };
}

VwidgetGUI_OfflineAnalyser::~VwidgetGUI_OfflineAnalyser()
{
    // The dialog was launched with this panel as an argument, so it is closed while the panel
    // still exists.
    fileDialog.close();
}

void VwidgetGUI_OfflineAnalyser::openButtonClicked()
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // The callback may run after the panel is gone; the pointer is null by then and the file is
    // ignored.
    juce::Component::SafePointer<VwidgetGUI_OfflineAnalyser> safeThis (this);

    fileDialog.launchForFile (this, "Select a Wav file to load..", juce::File(), "*.wav", flags, [safeThis] (const juce::File& file)
    {
        if (safeThis != nullptr && file != juce::File())
            safeThis->loadFile (file);
    });
}

bool VwidgetGUI_OfflineAnalyser::loadFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Buffer sizes are int, so larger channel counts and lengths are refused before the casts
    // below could change them.
    if (reader == nullptr || reader->numChannels > (unsigned int) std::numeric_limits<int>::max()
        || reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    // Read aside first, so that a read that fails part-way leaves the loaded audio as it was.
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> loaded ((int) reader->numChannels, length);

    if (! reader->read (&loaded, 0, length, 0, true, true))
        return false;

    // Samples and rate are replaced together, so the ERB analysis is prepared for the rate of the
    // audio it gets.
    audio = std::move (loaded);
    fileSampleRate = (float) reader->sampleRate;
    return true;
}

void VwidgetGUI_OfflineAnalyser::clearButtonClicked()
{
    audio.clear();

    if (image.isValid())
        image.clear (image.getBounds(), juce::Colours::black);

    repaint();
}

void VwidgetGUI_OfflineAnalyser::stftButtonClicked()
{
    const auto frames = stft.process (audio);

    if (frames.empty())
        return;

    stft.drawSpectrogram (image, frames);
    repaint();
}

void VwidgetGUI_OfflineAnalyser::erbButtonClicked()
{
    try
    {
        // Prepared on each press, since the loaded file may have changed the rate, and before the
        // mix-down, so that a refused rate leaves the channels alone too.
        erb.prepare (fileSampleRate);
    }
    catch (const std::invalid_argument&)
    {
        // A rate the analyser refuses (a damaged header, say) leaves everything as it was.
        return;
    }

    // This changes audio itself; a second press finds one channel and skips the mixing.
    convertToMono (audio);
    const auto frames = erb.process (copyChannelToVector (audio));

    if (frames.empty())
        return;

    erb.drawSpectrogram (image, frames);
    repaint();
}

void VwidgetGUI_OfflineAnalyser::resized()
{
    VwidgetGUI::resized();
    const auto content = getContentBounds();
    const int x = content.getX(), y = content.getY(), w = content.getWidth(), h = content.getHeight();

    // Four buttons of 60 pixels stand side by side from x + 5 to x + 245; narrower content does
    // not shrink them.
    openButton.setBounds (x + 5, y, 60, 40);
    clearButton.setBounds (x + 65, y, 60, 40);
    stftButton.setBounds (x + 125, y, 60, 40);
    erbButton.setBounds (x + 185, y, 60, 40);

    const int strip = juce::jmin (h, 40);
    // The picture keeps 30 pixels free on all sides below the strip: content of 400 by 300 gives
    // an area of 340 by 200 at (x + 30, y + 70).
    imageArea = { x + 30, y + strip + 30, juce::jmax (w - 60, 0), juce::jmax (h - strip - 60, 0) };

    // Content up to 60 wide or 100 high leaves no area, and a JUCE image needs at least one pixel
    // each way. The null image then makes the isValid checks skip clearing and painting.
    image = imageArea.isEmpty() ? juce::Image()
                                : juce::Image (juce::Image::RGB, imageArea.getWidth(), imageArea.getHeight(), true);

    if (image.isValid())
        image.clear (image.getBounds(), juce::Colours::black);
}

void VwidgetGUI_OfflineAnalyser::paint (juce::Graphics& g)
{
    VwidgetGUI::paint (g);

    if (image.isValid())
        g.drawImage (image, imageArea.toFloat(), juce::RectanglePlacement::stretchToFit);
}
}
