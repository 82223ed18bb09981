#pragma once

#include "recorder/hostsend/HostSender.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** A split button: the left half sends (a paper plane, a spinner while busy), the right half
        chooses the host. The chosen host id is a shared value the owner binds to its setting. */
    class SendToHostControl : public juce::Component,
                              private juce::Value::Listener
    {
    public:
        SendToHostControl();
        ~SendToHostControl() override;

        /** What a click on the send half does; nothing while empty or busy. */
        std::function<void()> onSend;

        juce::Value& getChosenHostValue() noexcept { return chosenHost; }
        /** The table row of the chosen id, the first row for an unknown one. */
        const SendHostInfo& getChosenHost() const;
        void updateTooltips();
        void showHostMenu();
        /** The menu the host half shows: one ticked item per table row. */
        juce::PopupMenu makeHostMenu() const;
        /** What choosing a menu item does (item id = row index + 1; 0 is a dismissed menu). */
        void hostMenuItemChosen (int itemId);

        class Half : public juce::Button
        {
        public:
            using juce::Button::Button;
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;
            virtual void drawContent (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) = 0;
        };

        class SendHalf : public Half,
                         private juce::Timer
        {
        public:
            SendHalf();
            void drawContent (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;
            void setBusy (bool shouldBeBusy);
            bool isBusy() const noexcept { return busy; }
            float getAngle() const noexcept { return angle; }
            void setAngle (float newAngle) { angle = newAngle; repaint(); }
            bool isSpinning() const { return isTimerRunning(); }

        private:
            void timerCallback() override;

            bool busy = false;
            float angle = 0.0f;
            juce::Path icon;
        };

        class HostHalf : public Half
        {
        public:
            HostHalf();
            void drawContent (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;
        };

        SendHalf& getSendHalf() noexcept { return sendHalf; }
        HostHalf& getHostHalf() noexcept { return hostHalf; }

        void enablementChanged() override;
        void resized() override;

        static constexpr int sendHalfWidth = 28;
        static constexpr float disabledOpacity = 0.4f;
        static constexpr juce::uint8 idleAlpha = 0xb2;

    private:
        void valueChanged (juce::Value&) override;

        SendHalf sendHalf;
        HostHalf hostHalf;
        juce::Value chosenHost;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SendToHostControl)
    };
}
