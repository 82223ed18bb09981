/*
 * Provides the icon buttons of the top bar. The base class builds one rounded square in two
 * strengths of white and keeps both drawables as members, so that a subclass can choose a
 * different image set later. Of the two buttons with an active state, one shows it by swapping
 * images and the other stores it as a flag for its readers.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** A top-bar button with a dim and a full icon. */
    class IconButton : public juce::DrawableButton
    {
    public:
        IconButton (const juce::String& buttonName, const juce::String& componentId)
            : juce::DrawableButton (buttonName, juce::DrawableButton::ImageFitted)
        {
            setComponentID (componentId);
            setEdgeIndent (0);
            juce::Path shape;
            shape.addRoundedRectangle (6.0f, 6.0f, 24.0f, 24.0f, 4.0f);
            auto full = std::make_unique<juce::DrawablePath>();
            full->setPath (shape);
            full->setFill (juce::Colours::white);
            auto dim = std::make_unique<juce::DrawablePath>();
            dim->setPath (shape);
            dim->setFill (juce::Colours::white.withAlpha (0.5f));
            iconFull = std::move (full);
            iconDim = std::move (dim);
            /* The icon is dim at rest and full under the pointer or while pressed. JUCE copies the
               drawables passed here, so the members stay available for later calls. */
            setImageSet (iconDim.get(), iconFull.get(), iconFull.get());
        }

        void setImageSet (const juce::Drawable* normal, const juce::Drawable* over, const juce::Drawable* down) { setImages (normal, over, down); }

        std::unique_ptr<juce::Drawable> iconDim;
        std::unique_ptr<juce::Drawable> iconFull;
    };

    class PerformModeButton : public IconButton { public: PerformModeButton() : IconButton ({}, "Perform Mode Button") {} };
    class EditModeButton : public IconButton { public: EditModeButton() : IconButton ({}, "Edit Mode Button") {} };
    class LearnPageButton : public IconButton { public: LearnPageButton() : IconButton ("LearnPage", "Learn Page Button") {} };

    class PresetBrowserButton : public IconButton
    {
    public:
        PresetBrowserButton() : IconButton ({}, "Preset Browser Button") {}
        /* When active, only the normal image is given; JUCE falls back to it for a null over or
           down image, so the icon stays full in each state. When inactive, the dim icon returns,
           with the full one for hover and press. */
        void setActive (bool a) { a ? setImageSet (iconFull.get(), nullptr, nullptr) : setImageSet (iconDim.get(), iconFull.get(), iconFull.get()); }
    };

    class ContentLibraryButton : public IconButton
    {
    public:
        ContentLibraryButton() : IconButton ({}, "Content Library Button") {}
        void setActive (bool a) { active = a; }
        void setUpdateAvailable (bool u) { updateAvailable = u; }
        bool isActive() const noexcept { return active; }
        bool isUpdateAvailable() const noexcept { return updateAvailable; }

    private:
        bool active = false, updateAvailable = false;
    };
}
