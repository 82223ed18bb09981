/*
 * Paints a palm and four fingers as one path, then makes the picture a cursor with its hot spot at
 * the centre.
 */
#include "platform/Cursors.h"

namespace vardel::platform
{
juce::MouseCursor draggingHandCursor()
{
    constexpr int size = 16;
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        juce::Path hand;
        hand.addRoundedRectangle (3.0f, 6.0f, 10.0f, 8.0f, 2.5f);
        // Four fingers 2.5 wide span x 3 to 13, exactly the palm's width.
        for (int finger = 0; finger < 4; ++finger)
            hand.addRoundedRectangle (3.0f + 2.5f * (float) finger, 3.5f, 2.5f, 5.0f, 1.2f);

        g.setColour (juce::Colours::white);
        g.fillPath (hand);
        g.setColour (juce::Colours::black);
        g.strokePath (hand, juce::PathStrokeType (1.0f));
    }

    return { image, size / 2, size / 2 };
}
}
