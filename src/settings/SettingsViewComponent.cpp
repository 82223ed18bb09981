/*
 * Builds the settings overlay once and then only shows and hides it. Each page is wrapped in a
 * scrolling viewport, and the viewports become tabs. A tab change, showTab and the window becoming
 * visible all end in refreshCurrentPage, which posts a single refresh to the message loop. The
 * close button, Esc and a click outside the panel all hide the window through setVisible, so
 * visibilityChanged is the one place that reports it. Posted callbacks hold a weak reference and
 * do nothing once the window is gone.
 */
#include "settings/SettingsViewComponent.h"

#include "core/ThemeTable.h"
#include "settings/AboutSettings.h"
#include "settings/AppearanceSettings.h"
#include "settings/AudioSettings.h"
#include "settings/DragAndDropSettings.h"
#include "settings/HelpSettings.h"
#include "settings/LibrarySettings.h"
#include "settings/UpdateSettings.h"
#include "settings/UserAccountSettings.h"
#include "web/WebManager.h"

namespace
{
    constexpr const char* closeIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
        R"(<circle cx="12" cy="12" r="12" fill="#666C73"/>)"
        R"(<path d="M8 8 L16 16 M16 8 L8 16" stroke="#000000" stroke-width="2" stroke-linecap="round" fill="none"/>)"
        R"(</svg>)";

    // Recolours the disc by searching for its original colour, so the constant here has to match
    // the circle's fill in the SVG. The result is null if the SVG cannot be parsed.
    std::unique_ptr<juce::Drawable> makeCloseIcon (juce::uint32 discColour)
    {
        auto icon = juce::Drawable::createFromImageData (closeIconSvg, std::strlen (closeIconSvg));
        if (icon != nullptr && discColour != 0xff666c73)
            icon->replaceColour (juce::Colour (0xff666c73), juce::Colour (discColour));
        return icon;
    }

    // Looks the theme up by name on each call, so the next paint after a change uses the new
    // colours.
    const ThemeColours& themeOf (const juce::Value& value)
    {
        return getTheme (value.toString()).colours;
    }
}

//==============================================================================
SettingsTabButtonLAF::SettingsTabButtonLAF (const juce::Value& theme)
{
    // No listener is needed here: the window repaints on a theme change, and that redraws the tabs
    // too.
    themeValue.referTo (theme);
}

void SettingsTabButtonLAF::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto& theme = themeOf (themeValue);
    const auto front = button.isFrontTab();
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const juce::Rectangle<float> area (8.0f, 0.0f, (float) (width - 16), (float) height);

    if (front || isMouseOver)
    {
        g.setColour (getThemeShade (theme, front ? 2 : 1));
        g.fillRoundedRectangle (area, 6.0f);
    }

    if (front)
    {
        g.setColour (juce::Colour (0xff376cf5));
        // The marker stops 8 px short of the top and bottom: on a 36 px high tab it is 20 px tall.
        g.fillRoundedRectangle (8.0f, 8.0f, 3.0f, (float) juce::jmax (height - 16, 0), 1.5f);
    }

    g.setColour (front ? juce::Colours::white : juce::Colour (0xffbdc0c3));
    g.setFont (juce::Font (14.0f));
    // With a 200 px wide tab the text runs from 24 to 192, which is also where the pill ends.
    g.drawFittedText (button.getButtonText(), 24, 0, juce::jmax (width - 32, 0), height, juce::Justification::centredLeft, 1);
}

//==============================================================================
SettingsViewComponent::SettingsViewComponent (WebManager& webClient, juce::Value theme, juce::Value seasonalTheme,
                                              juce::Value presetIconSize, StandaloneAudioOutputs* outputRouter)
    : web (webClient), outputs (outputRouter), tabLookAndFeel (theme)
{
    themeValue.referTo (theme);
    seasonalThemeValue.referTo (seasonalTheme);
    presetIconSizeValue.referTo (presetIconSize);
    // Only the theme is listened to, because this window's own painting depends on neither of the
    // other two values.
    themeValue.addListener (this);

    titleLabel.setText ("Settings", juce::dontSendNotification);
    for (auto* label : { &titleLabel, &pageTitleLabel })
    {
        label->setFont (juce::Font (20.0f));
        label->setBorderSize ({});
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }

    // The button keeps its own copies of the images, so these may go when the constructor ends.
    const auto normal = makeCloseIcon (0xff666c73);
    const auto over = makeCloseIcon (0xffbdc0c3);
    const auto down = makeCloseIcon (0xffffffff);
    closeButton.setImages (normal.get(), over.get(), down.get());
    closeButton.setTooltip ("Close (Esc)");
    closeButton.onClick = [this] { setVisible (false); };

    // Set before any tab is added: adding the first tab selects it, and that call fills in the
    // page title.
    tabs.onTabChanged = [this] (const juce::String& name)
    {
        pageTitleLabel.setText (name, juce::dontSendNotification);
        refreshCurrentPage();
    };
    tabs.setTabBarDepth (200);
    tabs.setOutline (0);
    tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);
    tabs.setLookAndFeel (&tabLookAndFeel);

    userAccountPage = std::make_unique<UserAccountSettings> (onLogOut);
    libraryPage = std::make_unique<LibrarySettings> (onLibraryLocationChanged);
    dragAndDropPage = std::make_unique<DragAndDropSettings>();
    appearancePage = std::make_unique<AppearanceSettings> (themeValue, seasonalThemeValue, presetIconSizeValue);
    helpPage = std::make_unique<HelpSettings>();
    updatePage = std::make_unique<UpdateSettings> (web);
    aboutPage = std::make_unique<AboutSettings>();

    // The opener is looked up at each click, and a page gets false when there is none. Capturing
    // this is fine because the window owns both pages.
    const auto openInBrowser = [this] (const juce::URL& url) { return web.openInBrowser && web.openInBrowser (url); };
    userAccountPage->openLink = openInBrowser;
    aboutPage->openLink = openInBrowser;

    userAccountView = std::make_unique<SettingsViewport> (*userAccountPage);
    libraryView = std::make_unique<SettingsViewport> (*libraryPage);
    dragAndDropView = std::make_unique<SettingsViewport> (*dragAndDropPage);
    appearanceView = std::make_unique<SettingsViewport> (*appearancePage);
    helpView = std::make_unique<SettingsViewport> (*helpPage);
    updateView = std::make_unique<SettingsViewport> (*updatePage);
    aboutView = std::make_unique<SettingsViewport> (*aboutPage);

    // Without an output router audioView stays null, and the loop below leaves out the Audio tab.
    if (outputs != nullptr)
    {
        audioPage = std::make_unique<AudioSettings> (*outputs, themeValue);
        audioView = std::make_unique<SettingsViewport> (*audioPage);
    }

    // The order of the rows is the order of the tabs on screen.
    const std::tuple<int, const char*, SettingsViewport*> tabTable[] = {
        { userAccountTab, "User Account", userAccountView.get() },
        { libraryTab, "Library", libraryView.get() },
        { audioTab, "Audio", audioView.get() },
        { dragAndDropTab, "Drag & Drop", dragAndDropView.get() },
        { appearanceTab, "Appearance", appearanceView.get() },
        { helpTab, "Help", helpView.get() },
        { updateTab, "Update", updateView.get() },
        { aboutTab, "About", aboutView.get() },
    };

    for (const auto& [id, name, view] : tabTable)
    {
        if (view == nullptr)
            continue;

        // Read before addTab, the count is the index the new tab will get. Identifiers and indexes
        // differ once a tab is left out: without Audio, dragAndDropTab (3) sits at index 2 and
        // aboutTab (7) at 6.
        tabIndexById[id] = tabs.getNumTabs();
        // The final false leaves ownership of the view with this window's unique_ptr; with true
        // the tabs would delete it as well.
        tabs.addTab (name, juce::Colour (0x00ffffff), view, false);
    }

    // Needed for grabKeyboardFocus to work, and with it for Esc to reach keyPressed.
    setWantsKeyboardFocus (true);
    for (juce::Component* child : { (juce::Component*) &titleLabel, (juce::Component*) &pageTitleLabel,
                                    (juce::Component*) &closeButton, (juce::Component*) &tabs })
        addAndMakeVisible (child);

    updateAccountPage();
}

SettingsViewComponent::~SettingsViewComponent()
{
    // The look-and-feel, pages and views are declared after tabs and so are destroyed before it.
    // The tabs must let go of them here, while they still exist.
    themeValue.removeListener (this);
    tabs.clearTabs();
    tabs.setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> SettingsViewComponent::getPanelBounds (int width, int height)
{
    const auto innerW = juce::jmax (width - 64, 0);
    const auto panelW = juce::jmin (innerW, 916);
    const auto innerH = juce::jmax (height - 64, 0);
    const auto panelH = juce::jmin (innerH, 640);
    return { (innerW - panelW) / 2 + 32, (innerH - panelH) / 2 + 32, panelW, panelH };
}

void SettingsViewComponent::resized()
{
    const auto panel = getPanelBounds (getWidth(), getHeight());
    const auto sideW = juce::jmin (panel.getWidth(), 200);
    const auto headH = juce::jmin (panel.getHeight(), 72);

    titleLabel.setBounds (panel.getX() + 24, panel.getY(), sideW >= 25 ? sideW - 24 : 0, headH);

    const auto stripW = juce::jmin (panel.getWidth() - sideW, 44);
    const auto restW = panel.getWidth() - sideW - stripW;
    // The space left over for the 20 px button once a 24 px right margin is taken from the strip.
    // A full 44 px strip gives 0, so the button starts at the strip's left edge; in a narrower one
    // e is negative and shifts it left.
    const auto e = juce::jmax (stripW - 24, 0) - 20;
    closeButton.setBounds (panel.getX() + sideW + restW + e / 2, panel.getY() + (headH - 20) / 2, 20, 20);

    // The 32 px indent matches that of the sections on a SettingsPane, so the title lines up with
    // them.
    pageTitleLabel.setBounds (panel.getX() + sideW + 32, panel.getY(), restW > 32 ? restW - 32 : 0, headH);
    tabs.setBounds (panel.getX(), panel.getY() + headH, panel.getWidth(), panel.getHeight() - headH);
}

void SettingsViewComponent::paint (juce::Graphics& g)
{
    const auto& theme = themeOf (themeValue);
    const auto panel = getPanelBounds (getWidth(), getHeight());

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 178));

    juce::Path shape;
    shape.addRoundedRectangle (panel.toFloat(), 12.0f);
    // Drawn before the panel is filled, so that the fill covers the part of the shadow beneath it.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 128), 32, { 0, 12 }).drawForPath (g, shape);

    g.setColour (getThemeShade (theme, 1));
    g.fillPath (shape);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Clipping to the rounded shape keeps the square corners of the side column from sticking
        // out. The clip ends with this block.
        g.reduceClipRegion (shape);
        g.setColour (getThemeShade (theme, 0));
        g.fillRect (panel.getX(), panel.getY(), 200, panel.getHeight());
        g.setColour (getThemeShade (theme, 4));
        // The divider is the last pixel column of the 200 px side area, hence the offset of 199.
        g.fillRect (panel.getX() + 199, panel.getY(), 1, panel.getHeight());
    }

    g.setColour (getThemeShade (theme, 4));
    g.drawRoundedRectangle ((float) panel.getX() + 0.5f, (float) panel.getY() + 0.5f, (float) juce::jmax (panel.getWidth() - 1, 0),
                            (float) juce::jmax (panel.getHeight() - 1, 0), 12.0f, 1.0f);
}

void SettingsViewComponent::mouseDown (const juce::MouseEvent& event)
{
    if (! getPanelBounds (getWidth(), getHeight()).contains (event.getPosition()))
        setVisible (false);
}

// Takes Esc only without Shift, Ctrl or Alt; returning false lets JUCE offer the key to the parent
// components.
bool SettingsViewComponent::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    setVisible (false);
    return true;
}

void SettingsViewComponent::visibilityChanged()
{
    if (isVisible())
        refreshAccountData();

    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}

void SettingsViewComponent::valueChanged (juce::Value&)
{
    repaint();
}

//==============================================================================
int SettingsViewComponent::getTabIndex (int identifier) const
{
    const auto found = tabIndexById.find (identifier);
    return found != tabIndexById.end() ? found->second : -1;
}

bool SettingsViewComponent::showTab (int identifier)
{
    const auto index = getTabIndex (identifier);
    if (index < 0)
        return false;

    // Choosing the tab that is already current reports no change, so the refresh below is asked
    // for explicitly. If the tab did change, refreshPending merges both requests.
    tabs.setCurrentTabIndex (index);
    refreshCurrentPage();
    return true;
}

void SettingsViewComponent::refreshCurrentPage()
{
    if (refreshPending)
        return;

    refreshPending = true;
    juce::WeakReference<SettingsViewComponent> window (this);

    juce::MessageManager::callAsync ([window]
    {
        auto* alive = window.get();
        if (alive == nullptr)
            return;

        // Cleared before the page refreshes, so a request made during that refresh is queued
        // instead of lost. The current tab is looked up only now, so the one selected last gets
        // refreshed.
        alive->refreshPending = false;
        if (auto* view = dynamic_cast<juce::Viewport*> (alive->tabs.getCurrentContentComponent()))
            if (auto* page = dynamic_cast<SettingsComponent*> (view->getViewedComponent()))
                page->refresh();
    });
}

void SettingsViewComponent::updateAccountPage()
{
    userAccountPage->updateFromUser (web.getUser());
}

void SettingsViewComponent::refreshAccountData()
{
    // Shows the user known so far at once; the callback below fills the page again when the
    // request reports back.
    updateAccountPage();

    juce::WeakReference<SettingsViewComponent> window (this);
    web.refreshAccountAsync ([window]
    {
        if (auto* alive = window.get())
            alive->updateAccountPage();
    });

    refreshCurrentPage();

    // Focus is taken in a later message, and only if the window is still showing, since it may
    // have been hidden again by then.
    juce::MessageManager::callAsync ([window]
    {
        if (auto* alive = window.get(); alive != nullptr && alive->isShowing())
            alive->grabKeyboardFocus();
    });
}
