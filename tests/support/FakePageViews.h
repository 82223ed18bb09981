#pragma once

#include "bridge/RecoverableWebView.h"

#include <functional>
#include <vector>

namespace vardel::test
{
    /** What a scripted page view does. Its browser answers at once, on the calling thread. */
    struct FakeViewScript
    {
        enum class Probes { answerTrue, answerFalse, stayUnanswered, heldByTest };

        bool beginsLoading = true;      // reports that an address starts loading
        bool finishesLoading = true;    // and then that it finished
        Probes probes = Probes::answerTrue;
        bool reportsBlankPage = true;   // reports about:blank loaded when the reaper sends it there
    };

    /** A browser that follows a script and records the addresses it was sent to. */
    class FakeBrowser : public juce::Component,
                        public PlatformBrowser
    {
    public:
        explicit FakeBrowser (FakeViewScript script);
        ~FakeBrowser() override;

        juce::Component& getComponent() override { return *this; }
        void goToURL (const juce::String& url) override;
        void goBack() override {}
        void refresh() override;
        void setBackgroundColour (juce::Colour colour) override
        {
            background = colour;
            ++colourChanges;
        }

        const FakeViewScript script;
        juce::StringArray addresses;
        int refreshes = 0;
        juce::Colour background;
        int colourChanges = 0;

        /** Fake browsers alive in this process. */
        static int getLiveCount() noexcept;
    };

    /** Builds scripted views for a RecoverableWebView and keeps what they did. */
    class FakeViewFactory
    {
    public:
        class View;

        /** The script of a generation's view; every view answers its probes by default. */
        std::function<FakeViewScript (juce::uint32 generation)> scriptFor;
        /** One line per event the views sent: "<name>" or "<name> <detail JSON>". */
        juce::StringArray events;
        /** Probe replies of views whose probes are held, in order; release them with answerHeldProbes. */
        std::vector<std::function<void (bool)>> heldProbes;
        /** Every view built, in order (null once deleted). */
        std::vector<juce::Component::SafePointer<juce::Component>> views;
        /** Their browsers (null once deleted, which for a view's browser happens in the reaper). */
        std::vector<juce::Component::SafePointer<FakeBrowser>> browsers;
        int probesSent = 0;

        RecoverableWebView::ViewFactory make();
        void answerHeldProbes (bool answer);
        /** The browser of the n-th view built (from 0), while it is alive. */
        FakeBrowser* browser (size_t index) const;
    };

    class FakeViewFactory::View : public RecoverableWebView::View
    {
    public:
        View (FakeViewFactory& factory, RecoverableWebView& owner, juce::uint32 generation,
              const PageViewOptions& options, FakeViewScript script);

        void sendProbe (std::function<void (bool)> reply) override;
        void dispatchEvent (const juce::String& name, const juce::var& detail) override;

    private:
        FakeViewFactory& factory;
        const FakeViewScript script;
    };
}
