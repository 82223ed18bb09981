#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vardel
{
/** What the editor shows in a page's place once the page's holder has given up: what is
    missing and what to do, in the look-and-feel's theme colours. In the top bar it is two short
    lines that shrink to fit (the whole text is its hover help); in the preset column and the
    sign-in window it is a wrapped card, and the sign-in one may carry a button that starts the
    browser sign-in. */
class PageNotice : public juce::Component
{
public:
    enum class Place { topBar, column, signIn };

    /** Every text the notices show. */
    struct Texts
    {
        juce::String title, advice, shortTitle, shortAdvice, signInAdvice, signInButton, browserOpened, browserNotOpened;
    };
    static const Texts& texts();

    explicit PageNotice (Place place);

    /** Shows the sign-in button (in the sign-in place only); its clicks call onSignInWithBrowser. */
    void setBrowserSignInOffered (bool offered);
    std::function<void()> onSignInWithBrowser;
    juce::TextButton& getSignInButton() noexcept { return signInButton; }

    /** A line under the advice, such as what became of a sign-in; empty for none. */
    void setStatus (const juce::String& text);
    const juce::String& getStatus() const noexcept { return status; }

    /** A block of laid-out text and where it is drawn. */
    struct Block
    {
        juce::TextLayout text;
        juce::Rectangle<float> area;
    };

    /** What paint draws at the present size: the card, the text blocks and the button's place. */
    struct Layout
    {
        juce::Rectangle<float> card;
        std::vector<Block> blocks;
        juce::Rectangle<int> button;
    };
    Layout layOut() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Layout layOutTopBar() const;
    Layout layOutCard() const;
    bool showsButton() const noexcept { return place == Place::signIn && browserSignInOffered; }

    const Place place;
    juce::TextButton signInButton;
    juce::String status;
    bool browserSignInOffered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageNotice)
};
}
