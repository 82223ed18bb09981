#pragma once

#include "modules/Vwidget_AudioOut.h"
#include "modules/Vwidget_ConvolutionReverb.h"
#include "modules/Vwidget_Filter.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    class VwidgetAudioProcessor;
    class VwidgetGUI;
    class VwidgetGUI_MacroSlider;

    /** The power switch of the quick effects: a drawable button whose three images (off, hover,
        on) are a power symbol followed by the word "FX". */
    class PowerFXButton : public juce::DrawableButton
    {
    public:
        PowerFXButton();
        ~PowerFXButton() override;

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void resized() override;

    private:
        std::unique_ptr<juce::Drawable> offImage, hoverImage, onImage;
        juce::Rectangle<float> imageBounds;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerFXButton)
    };

    /** A thin vertical line with short stubs along the top and bottom edges. */
    class VerticalDivider : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** The perform mode's quick effects: power for the master effects chain, three exclusive
        modes (filter, reverb, both as "Distance"), the macro's intensity knob and the reverb's
        impulse-response selector. It mirrors the modules' parameters, which hold the state. */
    class FxPanelComponent : public juce::Component,
                             private Vwidget_Filter::Listener,
                             private Vwidget_AudioOut::Listener
    {
    public:
        explicit FxPanelComponent (VwidgetAudioProcessor& host);
        ~FxPanelComponent() override;

        void resized() override;
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override;

        /** 0 Off, 1 Filter, 2 Reverb, 3 Distance. */
        int getMode() const noexcept { return mode; }

        static inline const juce::StringArray modeNames { "Off", "Filter", "Reverb", "Distance" };
        static constexpr int modeRadioGroup = 1001;
        static inline const juce::Rectangle<int> reverbOnlyBounds { 8, 28, 87, 16 }, distanceBounds { 8, 52, 87, 16 },
            filterOnlyBounds { 8, 76, 87, 16 }, powerBounds { 0, 0, 78, 15 }, intensityBounds { 111, 25, 56, 75 },
            selectorBounds { 0, 103, 175, 20 };

        juce::TextButton filterOnlyButton { "Filter Only" }, reverbOnlyButton { "Reverb Only" }, distanceButton { "Distance" };
        PowerFXButton powerButton;
        /** The reverb panel's impulse-response box, shown here; null without a reverb. */
        juce::ComboBox* irSelector = nullptr;
        /** The macro slider's panel; null without the macro module. */
        VwidgetGUI_MacroSlider* getIntensityPanel() const noexcept { return intensity; }

    private:
        void bypassChanged (float value) override;
        void reverbBypassChanged (float value);
        void fxActivationChanged (float value) override;

        // The filter and reverb listener interfaces share the operation's name: the reverb's
        // calls reach this panel through a small forwarder.
        struct ReverbForwarder : Vwidget_ConvolutionReverb::Listener
        {
            explicit ReverbForwarder (FxPanelComponent& p) : panel (p) {}
            void bypassChanged (float value) override { panel.reverbBypassChanged (value); }
            FxPanelComponent& panel;
        };

        /** The effect's button on exactly when its bypass is 0, "Distance" when both are. */
        void mirrorBypass (juce::TextButton& effectButton, float value, const VParameter* otherBypass);
        void setBypasses (float filter, float reverb);
        void updateMode (float filterBypassValue, float reverbBypassValue);
        void powerClicked();
        void enableControls (bool on);
        void logQuickFx (const juce::String& action, bool on);
        void adoptEnclosingTheme();
        juce::String selectorText() const;

        bool applyingBypass = false;
        bool powerClickInProgress = false;
        int mode = 0;
        int lastLoggedMode = 0;
        std::unique_ptr<VwidgetGUI> reverbPanel;
        std::unique_ptr<VwidgetGUI> intensityPanel;
        VwidgetGUI_MacroSlider* intensity = nullptr;
        VardelStudio_LookAndFeel lookAndFeel;
        Vwidget_Filter* filterModule = nullptr;
        Vwidget_ConvolutionReverb* reverbModule = nullptr;
        Vwidget* macroModule = nullptr;
        Vwidget_AudioOut* masterModule = nullptr;
        VParameter* fxActivation = nullptr;
        VParameter* filterBypass = nullptr;
        VParameter* reverbBypass = nullptr;
        ReverbForwarder reverbForwarder { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanelComponent)
    };
}
