/*
 * Turns embedded icon data into top bar buttons that show a half-opaque icon at rest and the full
 * one under the mouse or when pressed. IconButton prepares both drawings once, and state changes
 * in the derived buttons just choose which of them to hand to the button. The content library
 * button keeps a second pair with a dot, so its active and update states combine freely.
 */
#include "views/TopBarButtons.h"

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include "VardelViewResources.h"

namespace vardel
{
namespace
{
    const juce::Rectangle<float> iconBox { 0.0f, 0.0f, IconButton::iconSize, IconButton::iconSize };

    // Content area and bounding box are equal, so coordinates inside the group map to the icon box
    // unscaled. The dot's position in withDot relies on this.
    std::unique_ptr<juce::DrawableComposite> makeIconGroup()
    {
        auto group = std::make_unique<juce::DrawableComposite>();
        group->setContentArea (iconBox);
        group->setBoundingBox (juce::Parallelogram<float> (iconBox));
        return group;
    }
}

// The icon is loaded twice because makeDim copies a temporary one, which lives until that
// initialiser is done. Dereferencing it relies on loadIcon returning a group whatever the data
// holds.
IconButton::IconButton (const juce::String& buttonName, const juce::String& componentId,
                        const char* iconData, int iconDataSize)
    : juce::DrawableButton (buttonName, juce::DrawableButton::ImageFitted),
      iconDim (makeDim (*loadIcon (iconData, iconDataSize))),
      iconFull (loadIcon (iconData, iconDataSize))
{
    setComponentID (componentId);
    setEdgeIndent (0);
    setImageSet (iconDim.get(), iconFull.get(), iconFull.get());
}

IconButton::~IconButton() = default;

void IconButton::setImageSet (const juce::Drawable* normal, const juce::Drawable* over, const juce::Drawable* down)
{
    // setImages copies the drawables and clears every image it is not given.
    setImages (normal, over, down);
}

std::unique_ptr<juce::Drawable> IconButton::loadIcon (const char* data, int size)
{
    auto group = makeIconGroup();

    // An invisible square keeps the whole 36 x 36 box when the button fits the drawing.
    auto box = std::make_unique<juce::DrawablePath>();
    juce::Path square;
    square.addRectangle (iconBox);
    box->setPath (square);
    box->setFill (juce::Colours::transparentBlack);
    // The composite deletes its children, so release hands over ownership.
    group->addAndMakeVisible (box.release());

    // Data that can't be parsed gives no drawing, and the icon is then just the invisible box, not
    // null.
    if (auto drawing = juce::Drawable::createFromImageData (data, (size_t) size))
        group->addAndMakeVisible (drawing.release());

    return group;
}

std::unique_ptr<juce::Drawable> IconButton::makeDim (const juce::Drawable& icon)
{
    // The icons' white shapes never overlap, so half-opaque white is the drawing at opacity
    // 0.5; unlike a component's alpha it survives the copies the button makes.
    auto dim = icon.createCopy();
    // Only fills that are exactly white are replaced; a shape in another colour would stay at full
    // strength in the dim icon.
    dim->replaceColour (juce::Colours::white, juce::Colours::white.withAlpha (0.5f));
    return dim;
}

std::unique_ptr<juce::Drawable> IconButton::withDot (const juce::Drawable& icon)
{
    auto group = makeIconGroup();
    // The icon is copied, so the original stays usable without the dot. Adding the copy first puts
    // the dot on top of it.
    group->addAndMakeVisible (icon.createCopy().release());

    auto dot = std::make_unique<juce::DrawablePath>();
    juce::Path circle;
    // Centre 28.5, 6.5 and radius 2.5 make the dot span 26 to 31 across and 4 to 9 down, near the
    // top right corner of the box.
    circle.addEllipse (28.5f - 2.5f, 6.5f - 2.5f, 5.0f, 5.0f);
    dot->setPath (circle);
    dot->setFill (juce::Colour (dotColour));
    group->addAndMakeVisible (dot.release());
    return group;
}

//==============================================================================
PerformModeButton::PerformModeButton()
    : IconButton ({}, "Perform Mode Button", VardelViewResources::PerformModeIcon_svg, VardelViewResources::PerformModeIcon_svgSize)
{
}

EditModeButton::EditModeButton()
    : IconButton ({}, "Edit Mode Button", VardelViewResources::EditModeIcon_svg, VardelViewResources::EditModeIcon_svgSize)
{
}

PresetBrowserButton::PresetBrowserButton()
    : IconButton ({}, "Preset Browser Button", VardelViewResources::PresetBrowserIcon_svg, VardelViewResources::PresetBrowserIcon_svgSize)
{
}

void PresetBrowserButton::setActive (bool active)
{
    // With no over or down image the button falls back to the normal one, so an active button
    // stays full in every mouse state.
    if (active)
        setImageSet (iconFull.get(), nullptr, nullptr);
    else
        setImageSet (iconDim.get(), iconFull.get(), iconFull.get());
}

// The base class has already made both icons when the dotted ones are derived from them. The dot
// is added after dimming, so it keeps its full colour on the dim icon too.
ContentLibraryButton::ContentLibraryButton()
    : IconButton ({}, "Content Library Button", VardelViewResources::ContentLibraryIcon_svg, VardelViewResources::ContentLibraryIcon_svgSize),
      iconDimWithDot (withDot (*iconDim)),
      iconFullWithDot (withDot (*iconFull))
{
}

void ContentLibraryButton::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    refreshImages();
}

void ContentLibraryButton::setUpdateAvailable (bool shouldShowUpdate)
{
    updateAvailable = shouldShowUpdate;
    refreshImages();
}

// Picks the images from both flags, so the two setters can be called in any order. With an update
// available and the button inactive, it shows the dim dotted icon at rest and the full dotted one
// under the mouse.
void ContentLibraryButton::refreshImages()
{
    const auto* dim = updateAvailable ? iconDimWithDot.get() : iconDim.get();
    const auto* full = updateAvailable ? iconFullWithDot.get() : iconFull.get();

    if (active)
        VardelStudio_LookAndFeel::setButtonIconWithThemeTint (*this, full);
    else
        setImageSet (dim, full, full);
}

LearnPageButton::LearnPageButton()
    : IconButton ("LearnPage", "Learn Page Button", VardelViewResources::LearnPageIcon_svg, VardelViewResources::LearnPageIcon_svgSize)
{
    // The second row is for the toggled-on state, which shows the full icon even at rest. A later
    // setImageSet call would clear that row, as it passes only the first three images.
    setImages (iconDim.get(), iconFull.get(), iconFull.get(), nullptr,
               iconFull.get(), iconFull.get(), iconFull.get(), nullptr);
}
}
