/*
 * Stands in for real web views: a factory builds views whose browser reports loading as its script
 * says and whose probes are answered, ignored or held. Load callbacks run inside goToURL, before
 * it returns. The function from make and every view refer back to the factory, so the factory must
 * outlive them.
 */
#include "support/FakePageViews.h"

#include "bridge/BridgeJson.h"

namespace vardel::test
{
namespace
{
    std::atomic<int> liveBrowsers { 0 };
}

FakeBrowser::FakeBrowser (FakeViewScript scriptToUse) : script (scriptToUse)
{
    ++liveBrowsers;
}

FakeBrowser::~FakeBrowser()
{
    --liveBrowsers;
}

int FakeBrowser::getLiveCount() noexcept
{
    return liveBrowsers.load();
}

void FakeBrowser::goToURL (const juce::String& url)
{
    addresses.add (url);

    if (url == "about:blank")
    {
        if (script.reportsBlankPage && onPageFinishedLoading)
            onPageFinishedLoading (url);
        return;
    }

    if (script.beginsLoading && onPageAboutToLoad)
        onPageAboutToLoad (url);
    // A script that finishes without beginning reports nothing for an ordinary address.
    if (script.beginsLoading && script.finishesLoading && onPageFinishedLoading)
        onPageFinishedLoading (url);
}

void FakeBrowser::refresh()
{
    ++refreshes;
}

//==============================================================================
FakeViewFactory::View::View (FakeViewFactory& factoryToUse, RecoverableWebView& owner, juce::uint32 generation,
                             const PageViewOptions& options, FakeViewScript scriptToUse)
    : RecoverableWebView::View (owner, generation, options, std::make_unique<FakeBrowser> (scriptToUse)),
      factory (factoryToUse),
      script (scriptToUse)
{
}

void FakeViewFactory::View::sendProbe (std::function<void (bool)> reply)
{
    ++factory.probesSent;
    switch (script.probes)
    {
        case FakeViewScript::Probes::answerTrue:     reply (true); break;
        case FakeViewScript::Probes::answerFalse:    reply (false); break;
        case FakeViewScript::Probes::stayUnanswered: break;
        case FakeViewScript::Probes::heldByTest:     factory.heldProbes.push_back (std::move (reply)); break;
    }
}

void FakeViewFactory::View::dispatchEvent (const juce::String& name, const juce::var& detail)
{
    if (name.isNotEmpty())
        factory.events.add (detail.isVoid() ? name : name + " " + juce::String::fromUTF8 (writeBridgeJson (detail).c_str()));
    // Events without a name are not recorded above but still reach the real view.
    RecoverableWebView::View::dispatchEvent (name, detail);
}

RecoverableWebView::ViewFactory FakeViewFactory::make()
{
    return [this] (RecoverableWebView& owner, juce::uint32 generation, const PageViewOptions& options)
    {
        const auto script = scriptFor ? scriptFor (generation) : FakeViewScript {};
        auto view = std::make_unique<View> (*this, owner, generation, options, script);
        // Recorded before the view is handed over. Entries of deleted views turn null but keep
        // their place, so an index always means the same view.
        browsers.emplace_back (dynamic_cast<FakeBrowser*> (&view->getBrowser()));
        views.emplace_back (view.get());
        return std::unique_ptr<RecoverableWebView::View> (std::move (view));
    };
}

void FakeViewFactory::answerHeldProbes (bool answer)
{
    // The list is emptied before the first reply runs. A reply that leads to another held probe
    // therefore adds to a fresh list, leaves this loop undisturbed, and waits for the next call.
    for (auto& reply : std::exchange (heldProbes, {}))
        reply (answer);
}

FakeBrowser* FakeViewFactory::browser (size_t index) const
{
    return index < browsers.size() ? browsers[index].getComponent() : nullptr;
}
}
