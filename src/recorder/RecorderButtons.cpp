/*
 * Builds the recorder's image buttons from vector icons. The start/stop button keeps no drawings:
 * it recreates its eight image states whenever the compact flag, the look and feel or the parent
 * changes, passing each icon through a recolouring copy. The render button sets its four images
 * once, and the drag buttons share a base class that dims the resting image and attaches a drag
 * listener to the button itself.
 */
#include "recorder/RecorderButtons.h"

#include "constants/ComponentIds.h"
#include "recorder/RecorderIcons.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

namespace vardel
{
    namespace
    {
        // Walks the drawing and its children in place, so it must be given a copy. Gradient and
        // image fills and the strokes are left as they are.
        void recolourShapes (juce::Drawable& drawable, juce::Colour accent)
        {
            if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawable))
            {
                const auto fill = shape->getFill();

                if (fill.isColour())
                {
                    // The comparison ignores transparency: a fill of 0x80rrggbb is matched as
                    // 0xffrrggbb, and its own alpha is put back on the new colour.
                    const auto rgb = fill.colour.getARGB() | 0xff000000;

                    if (rgb == recorder_icons::accentFill)
                        shape->setFill (accent.withAlpha (fill.colour.getFloatAlpha()));
                    else if (rgb == recorder_icons::symbolFill)
                        shape->setFill (juce::Colour (StartStopButton::accentSymbolFill).withAlpha (fill.colour.getFloatAlpha()));
                }
            }

            for (auto* child : drawable.getChildren())
                if (auto* childDrawable = dynamic_cast<juce::Drawable*> (child))
                    recolourShapes (*childDrawable, accent);
        }
    }

    //==============================================================================
    StartStopButton::StartStopButton() : juce::DrawableButton ("StartStopButton", juce::DrawableButton::ImageStretched)
    {
        setComponentID (constants::componentIds().startStop);
        setEdgeIndent (3);
        // A click flips the toggle state, which is what switches between the start images and the
        // stop images.
        setClickingTogglesState (true);
        refreshImages();
    }

    void StartStopButton::setCompact (bool shouldBeCompact)
    {
        // The container passes its layout here on every update; returning early avoids rebuilding
        // eight drawings each time.
        if (compact == shouldBeCompact)
            return;

        compact = shouldBeCompact;
        refreshImages();
    }

    std::unique_ptr<juce::Drawable> StartStopButton::recoloured (const juce::Drawable& drawable, std::optional<juce::Colour> accent)
    {
        auto copy = drawable.createCopy();

        // A fully transparent accent counts as none, since tinting with it would discard the
        // icon's own colours for nothing.
        if (accent.has_value() && accent->getAlpha() != 0)
            recolourShapes (*copy, *accent);

        return copy;
    }

    void StartStopButton::refreshImages()
    {
        using recorder_icons::Icon;
        // Looked up anew on each rebuild, because the answer can change with the look and feel.
        const auto accent = findAccentColour (*this);
        const auto make = [accent] (Icon icon) { return recoloured (*recorder_icons::create (icon), accent); };

        auto normal = make (compact ? Icon::startCompact : Icon::startFull);
        auto disabled = make (compact ? Icon::startCompactDisabled : Icon::startFullDisabled);
        auto on = make (compact ? Icon::stopCompact : Icon::stopFull);
        auto onDisabled = make (compact ? Icon::stopCompactDisabled : Icon::stopFullDisabled);

        // setImages copies every drawing it is given.
        setImages (normal.get(), normal.get(), normal.get(), disabled.get(), on.get(), on.get(), on.get(), onDisabled.get());
    }

    void StartStopButton::lookAndFeelChanged()
    {
        juce::DrawableButton::lookAndFeelChanged();
        refreshImages();
    }

    void StartStopButton::parentHierarchyChanged()
    {
        juce::DrawableButton::parentHierarchyChanged();
        // The constructor ran before the button had a parent, so the tint is determined again once
        // it is placed.
        refreshImages();
    }

    //==============================================================================
    OfflineRenderButton::OfflineRenderButton() : juce::DrawableButton ("OfflineRenderButton", juce::DrawableButton::ImageStretched)
    {
        using recorder_icons::Icon;
        setComponentID (constants::componentIds().offlineRenderButton);
        setEdgeIndent (3);

        // Local drawings are enough here, as setImages makes its own copies.
        const auto normal = recorder_icons::create (Icon::render);
        const auto over = recorder_icons::create (Icon::renderOver);
        const auto down = recorder_icons::create (Icon::renderDown);
        const auto disabled = recorder_icons::create (Icon::renderDisabled);
        setImages (normal.get(), over.get(), down.get(), disabled.get());
    }

    //==============================================================================
    RecordingDragButton::RecordingDragButton (const juce::String& name, std::unique_ptr<juce::Drawable> normalImage,
                                              std::unique_ptr<juce::Drawable> overImage)
        : juce::DrawableButton (name, juce::DrawableButton::ImageStretched),
          normal (std::move (normalImage)), over (std::move (overImage)), down (over->createCopy())
    {
        setEdgeIndent (3);
        // The opacity has to be set before setImages, which copies the drawing as it is then.
        normal->setAlpha (normalOpacity);
        setImages (normal.get(), over.get(), down.get());
    }

    StereoDragAndDropButton::StereoDragAndDropButton()
        : RecordingDragButton ("Stem Drag and Drop Button", recorder_icons::create (recorder_icons::Icon::stereoDrag),
                               recorder_icons::create (recorder_icons::Icon::stereoDragOver))
    {
    }

    StemDragAndDropButton::StemDragAndDropButton()
        : RecordingDragButton ("Stem Drag and Drop Button", recorder_icons::create (recorder_icons::Icon::stemDrag),
                               recorder_icons::create (recorder_icons::Icon::stemDragOver))
    {
    }
}
