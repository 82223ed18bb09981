/*
 * Adds the seasonal artwork to the XY pads: a cobweb in a top corner and a spider as the thumb,
 * each needing a seasonal theme and its loaded drawable. The cobweb's corner alternates with the
 * number of other pads further left, counted at paint time by a recursive walk through the area
 * that performAreaFinder returns. That finder and the hint painter are static, hence shared by all
 * instances, and either may be empty.
 */
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace
{
    constexpr float cobwebProportion = 0.44f;

    void countPadsLeftOf (const juce::Component& parent, const juce::Component& pad, juce::Component& area, float padX, int& count)
    {
        for (auto* child : parent.getChildren())
        {
            // A hidden child is skipped with everything inside it, so pads on a hidden page do not
            // shift the count.
            if (! child->isVisible())
                continue;

            if (child != &pad && dynamic_cast<vardel::XYButton*> (child) != nullptr)
            {
                // Converting to the area's coordinates makes pads in different containers
                // comparable. The comparison is strict: with pads at 0, 200 and 200, both pads at
                // 200 count one.
                if ((float) area.getLocalPoint (child, juce::Point<int>()).x < padX)
                    ++count;
                continue;
            }

            countPadsLeftOf (*child, pad, area, padX, count);
        }
    }
}

std::function<juce::Component* (juce::Component&)> VardelStudio_LookAndFeel::performAreaFinder;
std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Component&)> VardelStudio_LookAndFeel::gestureHintPainter;

int VardelStudio_LookAndFeel::countXYPadsLeftOf (juce::Component& pad)
{
    // An empty finder or a null area gives 0, which is treated as an even position.
    auto* area = performAreaFinder ? performAreaFinder (pad) : nullptr;
    return area != nullptr ? countXYPadsLeftOf (pad, *area) : 0;
}

int VardelStudio_LookAndFeel::countXYPadsLeftOf (juce::Component& pad, juce::Component& area)
{
    const float padX = (float) area.getLocalPoint (&pad, juce::Point<int>()).x;
    int count = 0;
    countPadsLeftOf (area, pad, area, padX, count);
    return count;
}

void VardelStudio_LookAndFeel::drawXYButtonDecoration (juce::Graphics& g, juce::Rectangle<float> padArea, juce::Component& button)
{
    if (getTheme().seasonal && cobwebDrawable != nullptr)
    {
        const float size = cobwebProportion * juce::jmin (padArea.getWidth(), padArea.getHeight());
        const bool odd = (countXYPadsLeftOf (button) % 2) != 0;
        // An even count, 0 included, puts the cobweb top right and an odd one top left. On a 300 x
        // 200 pad it is 88 square.
        const juce::Rectangle<float> target (odd ? padArea.getX() : padArea.getRight() - size, padArea.getY(), size, size);

        auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (cobwebDrawable->getDrawableBounds(), target);
        // Mirroring about the target's own centre flips the artwork without moving it out of the
        // target.
        if (! odd)
            transform = transform.followedBy (juce::AffineTransform::scale (-1.0f, 1.0f, target.getCentreX(), target.getCentreY()));

        // The rounded clip ends with this block, so the hint painter below is not restricted by
        // it.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (padArea, juce::jmin (padArea.getWidth(), padArea.getHeight()) * xyPadCornerProportion);
        g.reduceClipRegion (clip);
        cobwebDrawable->draw (g, 1.0f, transform);
    }

    if (gestureHintPainter)
        gestureHintPainter (g, padArea, button);
}

bool VardelStudio_LookAndFeel::drawXYButtonThumb (juce::Graphics& g, juce::Rectangle<float> thumbArea, bool isMouseOverThumb,
                                                  bool isMouseDown, vardel::XYButton& button)
{
    // False tells the caller that nothing was drawn.
    if (! getTheme().seasonal || spiderDrawable == nullptr)
        return false;

    const float scale = isMouseDown ? 2.185f : 1.9f;
    const float opacity = isMouseDown ? 1.0f : (isMouseOverThumb ? 0.95f : 0.8f);
    const float w = thumbArea.getWidth() * scale;
    const float h = thumbArea.getHeight() * scale;
    const float buttonWidth = (float) button.getWidth();
    const float buttonHeight = (float) button.getHeight();
    // The spider is centred on the thumb, then kept inside the button: a 20 wide thumb at 0 gives
    // w 38 and -9, which becomes 0. The inner jmax keeps the upper limit from falling below 0 when
    // the spider is wider than the button.
    const float x = juce::jlimit (0.0f, juce::jmax (0.0f, buttonWidth - w), thumbArea.getX() + (thumbArea.getWidth() - w) / 2.0f);
    const float y = juce::jlimit (0.0f, juce::jmax (0.0f, buttonHeight - h), thumbArea.getY() + (thumbArea.getHeight() - h) / 2.0f);

    spiderDrawable->drawWithin (g, { x, y, juce::jmin (buttonWidth, w), juce::jmin (buttonHeight, h) },
                                juce::RectanglePlacement::centred, opacity);
    return true;
}
