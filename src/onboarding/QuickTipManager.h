#pragma once

#include "onboarding/GestureTips.h"
#include "onboarding/WalkthroughManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace vardel
{
    namespace QuickTips
    {
        /** A tip of the gesture tip table and the pads chosen for it (never empty). */
        struct Match
        {
            const GestureTip* tip = nullptr;
            juce::StringArray padIds;
        };
    }

    /** Shows a gesture tip once, after a preset of its kind has loaded and its pads are on
        screen, as a one-step walkthrough over the editor; only while tips are on and the editor
        lets it. Message thread only. */
    class QuickTipManager : private juce::Timer
    {
    public:
        explicit QuickTipManager (juce::Component& editor);
        ~QuickTipManager() override;

        /** Whether a tip may appear now; unset means yes. */
        std::function<bool()> canShowTip;
        /** The name of the preset loaded now. */
        std::function<juce::String()> currentPresetName;

        /** After a preset has loaded: looks for a matching unseen tip and, when there is one,
            waits (about 3 s at most) for the new preset's pads. */
        void presetLoaded (const juce::String& presetName, const juce::StringArray& presetWords);
        /** Ends a pending tip and a tip being shown. */
        void dismissTip();
        void showTip (const QuickTips::Match& match);
        /** One attempt at showing the pending tip; true when nothing more is to be done. */
        bool tryShowPendingTip();

        /** While set, a new tip walkthrough starts suspended; also suspends or resumes the one shown. */
        void setSuspended (bool shouldBeSuspended);

        bool isTipPending() const noexcept { return pendingPresetName.isNotEmpty(); }
        bool isShowingTip() const noexcept { return tipWalkthrough != nullptr && tipWalkthrough->isRunning(); }
        Walkthrough::WalkthroughManager* getTipWalkthrough() const noexcept { return tipWalkthrough.get(); }
        const QuickTips::GestureTip* getCurrentTip() const noexcept { return currentTip; }

        static bool isQuickTipsEnabled();
        static void setQuickTipsEnabled (bool on);
        static bool hasSeenTip (const QuickTips::GestureTip& tip);

        /** The showing XY pad panels with pads inside the root, left to right, then top to bottom. */
        static juce::Array<juce::Component*> findXyPadPanels (juce::Component& root);
        /** Module ID and type name of each panel of findXyPadPanels, in its order. */
        static std::vector<QuickTips::PadModule> collectPadModules (juce::Component& root);

        static constexpr int retryIntervalMs = 100;
        static constexpr int maximumAttempts = 30;

    private:
        void timerCallback() override;
        void tipShown();
        void tipClosed (bool turnOffTips);
        juce::StringPairArray tipProperties() const;

        juce::Component& editor;
        juce::String pendingPresetName;
        juce::String presetNameAtLoad;
        juce::StringArray pendingWords;
        juce::Array<juce::Component::SafePointer<juce::Component>> oldPanels;
        int retryCount = 0;
        std::unique_ptr<Walkthrough::WalkthroughManager> tipWalkthrough;
        juce::ValueTree tipTree;
        const QuickTips::GestureTip* currentTip = nullptr;
        juce::String shownPresetName;
        bool suspended = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (QuickTipManager)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickTipManager)
    };
}
