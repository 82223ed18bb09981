#pragma once

#include "ui/widgets/OpacityDrawableButton.h"

namespace vardel
{
    /** The three-dot button that opens a panel's context menu: half opaque at rest, opaque
        under the pointer, no image while pressed or disabled. */
    class ContextMenuButton : public OpacityDrawableButton
    {
    public:
        ContextMenuButton();

        /** The three dots, white, in a 4 x 16 view box. */
        static std::unique_ptr<juce::Drawable> createDotsDrawable();
    };
}
