#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel::Walkthrough
{
    /** A walkthrough component that lies over the editor: the dim or the bubble. On this
        platform it is always a child of the editor, on top of its siblings, never a window of
        its own (a separate X window would neither be blended over the editor nor let clicks in
        its holes through); it keeps the parent's scale factor it was placed with. */
    template <typename Base>
    class DesktopComponent : public Base
    {
    public:
        using Base::Base;

        float getDesktopScaleFactor() const override
        {
            return juce::Desktop::getInstance().getGlobalScaleFactor() * placedScaleFactor;
        }

        /** Puts the component into the parent when it is in none yet. */
        void placeIn (juce::Component& parent)
        {
            if (! this->isOnDesktop() && this->getParentComponent() == nullptr)
            {
                placedScaleFactor = parent.getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
                this->setMouseClickGrabsKeyboardFocus (false);
                parent.addChildComponent (*this);
                this->setAlwaysOnTop (true);
            }
        }

        float placedScaleFactor = 1.0f;
    };
}
