#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** The editor's drawable top-bar buttons. Each keeps its icon (a 36 x 36 white drawing) in a
        dim variant (the drawing at opacity 0.5) and a full one, fills its bounds and copies its
        images from them. Clicks are plain button clicks that the editor handles. */
    class IconButton : public juce::DrawableButton
    {
    public:
        /** The button's name, its component id and the embedded icon it draws. */
        IconButton (const juce::String& buttonName, const juce::String& componentId,
                    const char* iconData, int iconSize);
        ~IconButton() override;

        /** Copies the drawables into the normal, over and down images, clears every other one
            and refreshes the current image. */
        void setImageSet (const juce::Drawable* normal, const juce::Drawable* over, const juce::Drawable* down);

        /** The icon at opacity 0.5 and at full opacity. */
        std::unique_ptr<juce::Drawable> iconDim;
        std::unique_ptr<juce::Drawable> iconFull;

        /** A 36 x 36 drawing of the embedded SVG. */
        static std::unique_ptr<juce::Drawable> loadIcon (const char* data, int size);
        /** The drawing at opacity 0.5. */
        static std::unique_ptr<juce::Drawable> makeDim (const juce::Drawable& icon);
        /** The drawing with the red update dot in its top right corner. */
        static std::unique_ptr<juce::Drawable> withDot (const juce::Drawable& icon);

        static constexpr float iconSize = 36.0f;
        static constexpr juce::uint32 dotColour = 0xfffb444d;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
    };

    /** Switches to perform mode: a piano keyboard. */
    class PerformModeButton : public IconButton
    {
    public:
        PerformModeButton();
    };

    /** Switches to edit mode: two mixer faders. */
    class EditModeButton : public IconButton
    {
    public:
        EditModeButton();
    };

    /** Opens and closes the preset-browser column: a window with a filled side panel. */
    class PresetBrowserButton : public IconButton
    {
    public:
        PresetBrowserButton();

        /** Active: bright and deaf to hovering; else dim, brightening on hover. */
        void setActive (bool active);
    };

    /** Opens the content library: three book spines, with a red dot when content updates wait. */
    class ContentLibraryButton : public IconButton
    {
    public:
        ContentLibraryButton();

        /** Active: the full drawing in the theme's tint as the only image. */
        void setActive (bool shouldBeActive);
        void setUpdateAvailable (bool shouldShowUpdate);

        bool isActive() const noexcept { return active; }
        bool isUpdateAvailable() const noexcept { return updateAvailable; }

        std::unique_ptr<juce::Drawable> iconDimWithDot;
        std::unique_ptr<juce::Drawable> iconFullWithDot;

    private:
        void refreshImages();

        bool active = false;
        bool updateAvailable = false;
    };

    /** Opens the learn page: a graduation cap. */
    class LearnPageButton : public IconButton
    {
    public:
        LearnPageButton();
    };
}
