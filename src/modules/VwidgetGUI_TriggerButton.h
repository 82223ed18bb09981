#pragma once

#include "panels/ContextMenuButton.h"
#include "panels/VwidgetGUI.h"
#include "ui/widgets/TriggerButton.h"

namespace vardel
{
    class LabelCustomParameterAttachment;
    class Vwidget_TriggerButton;

    /** The trigger module's panel: the round pad showing its note, the caption below it and the
        note menu beside it. No top bar and no frame. */
    class VwidgetGUI_TriggerButton : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_TriggerButton (Vwidget_TriggerButton& owner);
        ~VwidgetGUI_TriggerButton() override;

        void resized() override;

        /** The note menu, shown asynchronously beside the menu button. */
        void showContextMenu();

        const int labelBoxHeight = 40;
        const int labelFontHeight = 11;
        /** Set by the shared view: the menu button hides and the caption cannot be edited. */
        bool editLocked = false;

        std::unique_ptr<TriggerButton> button;
        std::unique_ptr<ContextMenuButton> contextMenuButton;
        std::unique_ptr<AttachedLabel> label;

    private:
        Vwidget_TriggerButton& trigger;
        std::unique_ptr<TriggerButtonParameterAttachment> buttonAttachment;
        std::unique_ptr<LabelCustomParameterAttachment> labelAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_TriggerButton)
    };
}
