// Opening the editor, as a signed-in user waits for it: from its construction until both pages
// have reported ready and are shown, p50 and p95 of 10 openings in a window of their own. Its
// peer opens two bare juce::WebBrowserComponents on the same page from file:// until both
// finished loading. Needs a display with a window manager (Xvfb and openbox); target under 1 s.

#include "BenchSupport.h"

#include "app/VardelStudioAudioProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/PluginEntry.h"
#include "bridge/PageResources.h"
#include "bridge/ViewReaper.h"

#include <algorithm>

// Returns a new processor that the caller owns; EditorOpen puts it into a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The page calls pageReady from an animation frame, so it reports only once the view is ready to
// draw and not as soon as the script is parsed.
const char* const fixturePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>body{margin:0;background:#1565c0}</style></head><body>
<script type="module">
import { getNativeFunction } from "./__bridge/index.js";
requestAnimationFrame(() => getNativeFunction("pageReady")());
</script></body></html>)";

// The same colour and margin as the fixture page but no script or bridge, so the peer measures the
// bare cost of two web views.
const char* const barePage = R"(<!doctype html><html><body style="margin:0;background:#1565c0"></body></html>)";

class Window : public juce::DocumentWindow
{
public:
    // Takes ownership of the content and fits the window to it, so the content needs its size
    // beforehand. The window is on the desktop and visible when the constructor returns.
    explicit Window (juce::Component* content) : juce::DocumentWindow ("bench", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (content, true);
        setVisible (true);
    }
};

// Must run before an editor is created, since it overwrites the index.html in the folder the pages
// come from.
void installFixturePages()
{
    const auto dist = getPageFilesFolder();
    dist.createDirectory();
    dist.getChildFile ("index.html").replaceWithText (fixturePage);
}

// Runs the message loop in slices of 1 ms, because page loads and their callbacks need the message
// thread, which the benchmark itself occupies. The condition is tested once more at the end, so
// success in the last slice still counts. With a condition that is always false it is a pause that
// keeps handling messages.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return done();
}

void reportPercentiles (benchmark::State& state, std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    if (times.empty())
        return;
    state.counters["p50_ms"] = times[times.size() / 2];
    // Nearest rank: with 10 times, ceil(9.5) - 1 = 9 picks the slowest opening, and the p50 above
    // takes index 5, the sixth fastest. The list must be sorted and not empty.
    state.counters["p95_ms"] = times[std::min (times.size() - 1, (size_t) std::ceil (0.95 * (double) times.size()) - 1)];
}

void EditorOpen (benchmark::State& state)
{
    installFixturePages();
    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    std::vector<double> times;

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // As a signed-in user opens it: no sign-in page covers the pages (the bench has no
        // service to refresh a session against).
        PluginEditor::Environment environment;
        environment.makeLoginWindow = [] (WebManager&) { return std::unique_ptr<LoginEditorBase>(); };
        auto* editor = new PluginEditor (*processor, processor->webManager, std::move (environment));
        auto window = std::make_unique<Window> (editor);
        const auto shown = pumpUntil ([editor]
                                      {
                                          return editor->pages.currentPresetPageReady && editor->pages.presetBrowserPageReady
                                              && editor->getCurrentPresetView()->isShowing() && editor->getPresetBrowserView()->isShowing();
                                      },
                                      10000);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        state.SetIterationTime (elapsed / 1000.0);

        if (! shown)
            state.SkipWithError ("the pages did not become ready");
        times.push_back (elapsed);
        window.reset();
        pumpUntil ([] { return false; }, 200);
    }

    reportPercentiles (state, times);
    processor.reset();
    ViewReaper::getInstance().collect();
}

/** A web view that reports when its page finished loading. */
class BareView : public juce::WebBrowserComponent
{
public:
    BareView() : juce::WebBrowserComponent (juce::WebBrowserComponent::Options {}) {}
    // Only a file: address counts; any other load, such as about:blank, sets the flag back to
    // false.
    void pageFinishedLoading (const juce::String& url) override { finished = url.startsWith ("file:"); }
    bool finished = false;
};

void BareWebViewsPeer (benchmark::State& state)
{
    const auto page = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vardel-bench-bare.html");
    page.replaceWithText (barePage);
    std::vector<double> times;

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto* holder = new juce::Component();
        // Set before the window is built, because the window takes its size from its content.
        holder->setSize (1144, 662);
        // The holder only shows the views; these pointers own them.
        auto first = std::make_unique<BareView>();
        auto second = std::make_unique<BareView>();
        holder->addAndMakeVisible (*first);
        holder->addAndMakeVisible (*second);
        first->setBounds (0, 4, 275, 40);
        second->setBounds (20, 85, 414, 537);
        auto window = std::make_unique<Window> (holder);
        const auto url = juce::URL (page).toString (false);
        first->goToURL (url);
        second->goToURL (url);
        const auto loaded = pumpUntil ([&] { return first->finished && second->finished; }, 10000);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        state.SetIterationTime (elapsed / 1000.0);

        if (! loaded)
            state.SkipWithError ("the bare views did not load");
        times.push_back (elapsed);
        // A destroyed component removes itself from its parent, so the holder has no views left
        // when the window deletes it.
        first.reset();
        second.reset();
        window.reset();
        pumpUntil ([] { return false; }, 200);
    }

    reportPercentiles (state, times);
    page.deleteFile();
}
}

// Ten iterations give the ten times behind the percentiles; manual time keeps the closing and the
// 200 ms pause out of them.
BENCHMARK (EditorOpen)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BareWebViewsPeer)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
