/*
 * Lays out and draws the notice that stands in for a page, either as two shrinking lines in the
 * top bar or as a wrapped card. All geometry comes from layOut(), which computes it afresh from
 * the present size, the status and the button offer. paint() draws the card and text blocks from
 * that result and resized() takes the button's place from it, so the two agree. Whatever changes
 * the content therefore has to call both resized() and repaint().
 */
#include "editor/PageNotice.h"

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace vardel
{
namespace
{
    constexpr float topBarTitleHeight = 13.0f, topBarAdviceHeight = 11.0f, smallestTopBarHeight = 8.0f;
    constexpr float cardTitleHeight = 18.0f, cardAdviceHeight = 14.0f;
    constexpr float cardPadding = 20.0f, blockGap = 10.0f, cornerSize = 6.0f;
    constexpr int signInCardWidth = 560, buttonWidth = 240, buttonHeight = 32;

    juce::TextLayout layOutText (const juce::String& text, float height, juce::Colour colour, float width)
    {
        juce::AttributedString string;
        string.setJustification (juce::Justification::centred);
        string.setWordWrap (juce::AttributedString::byWord);
        string.append (text, juce::Font (height), colour);

        juce::TextLayout layout;
        layout.createLayout (string, width);
        return layout;
    }

    /** One line at the given height or smaller, down to the smallest, so that it fits the width. */
    juce::TextLayout layOutLine (const juce::String& text, float height, juce::Colour colour, float width)
    {
        // Text that is too wide is scaled in proportion: 200 wide at height 13 in a width of 150
        // becomes 13 * 150 / 200 = 9.75. In a width of 100 the result would be 6.5, so the floor
        // of 8 applies and the text can still wrap.
        const auto natural = juce::Font (height).getStringWidthFloat (text);
        const auto fitted = natural > width ? juce::jmax (smallestTopBarHeight, height * width / natural) : height;
        return layOutText (text, fitted, colour, width);
    }

    juce::Colour accentOf (const juce::Component& component)
    {
        // The theme's accent exists only in the editor's own look-and-feel; under another one the
        // fixed colour is used.
        if (auto* look = dynamic_cast<VardelStudio_LookAndFeel*> (&component.getLookAndFeel()))
            return look->getOwnAccentColour();
        return juce::Colour (0xff37c9db);
    }
}

const PageNotice::Texts& PageNotice::texts()
{
    // Built once on first use and shared by every notice. The strings are matched to the fields by
    // position, so their order must follow the declaration of Texts.
    static const Texts table {
        "The editor's pages could not be shown",
        "The page viewer needs the packages libwebkit2gtk-4.0-37 and libgtk-3-0. Install them, then close the editor and open it again.",
        "Pages could not be shown",
        "Needs libwebkit2gtk-4.0-37, libgtk-3-0",
        "You can sign in with your web browser instead.",
        "Sign in with the browser",
        "Finish signing in in your browser.",
        "The browser could not be opened.",
    };
    return table;
}

PageNotice::PageNotice (Place placeToUse)
    : place (placeToUse), signInButton (texts().signInButton)
{
    setComponentID ("Page Notice");
    // Added hidden; it appears only through setBrowserSignInOffered().
    addChildComponent (signInButton);
    signInButton.onClick = [this]
    {
        if (onSignInWithBrowser)
            onSignInWithBrowser();
    };

    // The top bar has room for a summary: the whole text is the hover help.
    if (place == Place::topBar)
        getProperties().set ("CustomTooltip", texts().title + ". " + texts().advice);
}

void PageNotice::setBrowserSignInOffered (bool offered)
{
    browserSignInOffered = offered;
    signInButton.setVisible (showsButton());
    // The component's size has not changed, so the layout must be asked for by hand: the offer
    // adds text and moves the button.
    resized();
    repaint();
}

void PageNotice::setStatus (const juce::String& text)
{
    status = text;
    // A status line changes the height of the content and with it the button's position.
    resized();
    repaint();
}

PageNotice::Layout PageNotice::layOut() const
{
    return place == Place::topBar ? layOutTopBar() : layOutCard();
}

PageNotice::Layout PageNotice::layOutTopBar() const
{
    Layout layout;
    layout.card = getLocalBounds().toFloat().reduced (1.0f);
    const auto inner = layout.card.reduced (6.0f, 2.0f);

    auto title = layOutLine (texts().shortTitle, topBarTitleHeight, juce::Colours::white, inner.getWidth());
    auto advice = layOutLine (texts().shortAdvice, topBarAdviceHeight, findColour (juce::AlertWindow::textColourId), inner.getWidth());
    // Centres the two lines as one block: with 40 inside and lines of 16 and 14 it starts 5 down.
    // The lower bound of 0 keeps the title at the top edge when the lines are taller than the
    // room.
    const auto top = inner.getY() + juce::jmax (0.0f, (inner.getHeight() - title.getHeight() - advice.getHeight()) / 2.0f);
    const auto titleArea = juce::Rectangle<float> (inner.getX(), top, inner.getWidth(), title.getHeight());
    const auto adviceArea = juce::Rectangle<float> (inner.getX(), titleArea.getBottom(), inner.getWidth(), advice.getHeight());

    // The areas were computed first because the heights must be read before the layouts are moved
    // away.
    layout.blocks.push_back ({ std::move (title), titleArea });
    layout.blocks.push_back ({ std::move (advice), adviceArea });
    return layout;
}

PageNotice::Layout PageNotice::layOutCard() const
{
    Layout layout;
    const auto bounds = getLocalBounds().toFloat();
    // The sign-in card is at most 560 wide and keeps 20 free on each side: a width of 500 gives a
    // card of 460 and text of 420. In the column the card fills the width but for 1 on each side.
    const auto cardWidth = place == Place::signIn ? juce::jmin ((float) signInCardWidth, bounds.getWidth() - 40.0f)
                                                  : bounds.getWidth() - 2.0f;
    // Keeps the width positive while the component has no size yet.
    const auto textWidth = juce::jmax (1.0f, cardWidth - 2.0f * cardPadding);
    const auto textColour = findColour (juce::AlertWindow::textColourId);

    // Title, advice, then for the sign-in the offer, its button and what became of it.
    struct Part
    {
        juce::TextLayout text;
        bool buttonAfter = false;
    };
    std::vector<Part> parts;
    parts.push_back ({ layOutText (texts().title, cardTitleHeight, juce::Colours::white, textWidth) });
    parts.push_back ({ layOutText (texts().advice, cardAdviceHeight, textColour, textWidth) });
    if (showsButton())
        parts.push_back ({ layOutText (texts().signInAdvice, cardAdviceHeight, textColour, textWidth), true });
    if (status.isNotEmpty())
        parts.push_back ({ layOutText (status, cardAdviceHeight, accentOf (*this), textWidth) });

    // Starting one gap below zero cancels the gap counted after the last part: parts of 20 and 30
    // give -10 + 30 + 40 = 60.
    auto contentHeight = -blockGap;
    for (const auto& part : parts)
        contentHeight += part.text.getHeight() + blockGap + (part.buttonAfter ? (float) buttonHeight + blockGap : 0.0f);

    const auto cardHeight = place == Place::signIn ? juce::jmin (bounds.getHeight() - 40.0f, contentHeight + 2.0f * cardPadding)
                                                   : bounds.getHeight() - 2.0f;
    layout.card = juce::Rectangle<float> (cardWidth, cardHeight).withCentre (bounds.getCentre());

    // Spare height is shared equally above and below, but the text never starts closer to the
    // card's top than the padding; content that is too tall runs on downwards.
    auto y = layout.card.getY() + juce::jmax (cardPadding, (cardHeight - contentHeight) / 2.0f);
    const auto x = layout.card.getX() + cardPadding;

    for (auto& part : parts)
    {
        const auto height = part.text.getHeight();
        layout.blocks.push_back ({ std::move (part.text), { x, y, textWidth, height } });
        y += height + blockGap;

        if (part.buttonAfter)
        {
            // The gap under the offer text is already in y, so the button's centre lies half its
            // height further down.
            layout.button = juce::Rectangle<int> (buttonWidth, buttonHeight)
                                .withCentre ({ juce::roundToInt (layout.card.getCentreX()), juce::roundToInt (y + (float) buttonHeight / 2.0f) });
            y += (float) buttonHeight + blockGap;
        }
    }

    return layout;
}

void PageNotice::paint (juce::Graphics& g)
{
    const auto layout = layOut();

    // The sign-in card covers only part of the component, so the rest needs a background.
    if (place == Place::signIn)
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (layout.card, cornerSize);
    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (layout.card, cornerSize, 1.0f);

    for (const auto& block : layout.blocks)
        block.text.draw (g, block.area);
}

void PageNotice::resized()
{
    if (showsButton())
        signInButton.setBounds (layOut().button);
}
}
