#pragma once

#include "recorder/DraggableRecordingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vardel
{
    /** Starts and stops autoplay (the owner attaches it to the Master module's "Autoplay"),
        with a full and a compact image set tinted in the theme's icon colour. */
    class StartStopButton : public juce::DrawableButton
    {
    public:
        StartStopButton();

        void setCompact (bool shouldBeCompact);
        bool isCompact() const noexcept { return compact; }

        /** Rebuilds the images of the chosen set in the current icon tint. */
        void refreshImages();

        /** The drawing with fills of the accent blue becoming the accent and white becoming
            0xFF1A0D05, each keeping its alpha; unchanged without an accent (or a clear one). */
        static std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable& drawable, std::optional<juce::Colour> accent);

        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override;

        static constexpr juce::uint32 accentSymbolFill = 0xff1a0d05;

    private:
        bool compact = false;
    };

    /** The render button: starts a render of the set duration, or cancels the running one. */
    class OfflineRenderButton : public juce::DrawableButton
    {
    public:
        OfflineRenderButton();
    };

    /** Drag buttons: a click does nothing, a drag calls the drag source's onDragStart. */
    class RecordingDragButton : public juce::DrawableButton
    {
    public:
        RecordingDragButton (const juce::String& name, std::unique_ptr<juce::Drawable> normalImage,
                             std::unique_ptr<juce::Drawable> overImage);

        DraggableRecordingComponent& getDragSource() noexcept { return dragSource; }

        static constexpr float normalOpacity = 0.7f;

    private:
        std::unique_ptr<juce::Drawable> normal, over, down;
        DraggableRecordingComponent dragSource { *this };
    };

    /** Drags the mix: a four-way arrow, 32 x 32 (36 x 36 under the mouse). */
    class StereoDragAndDropButton : public RecordingDragButton
    {
    public:
        StereoDragAndDropButton();
    };

    /** Drags the stems: a waveform line, 44 x 32 (48 x 36 under the mouse). */
    class StemDragAndDropButton : public RecordingDragButton
    {
    public:
        StemDragAndDropButton();
    };
}
