/*
 * Opens the label's editor from three mouse callbacks, each tied to its own switch and to the
 * label being enabled; none forwards to juce::Label, so its own click handling stays out.
 */
#include "ui/lookandfeel/VardelLabel.h"

namespace vardel
{
void VardelLabel::mouseDown (const juce::MouseEvent& e)
{
    if (e.source.getCurrentModifiers().isRightButtonDown() && editOnPopupClick && isEnabled())
        showEditor();
}

void VardelLabel::mouseUp (const juce::MouseEvent& e)
{
    if (editOnClick && isEnabled() && getLocalBounds().contains (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown()
        && ! e.mods.isPopupMenu())
        showEditor();
}

void VardelLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (editOnDoubleClick && isEnabled() && ! e.mods.isPopupMenu())
        showEditor();
}
}
