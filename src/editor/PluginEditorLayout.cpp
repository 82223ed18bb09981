/*
 * Turns the window's size, the mode and the theme into bounds, visibility, colours and the painted
 * background. The browser column has two flags: presetBrowserHiddenSetting is the stored choice,
 * while presetBrowserHidden is the result once the window's width is counted in. A resize settles
 * that result before it lays out the column, because the column's bounds and its handle depend on
 * it. Changes of the result or of the width are then pushed to the shared area and the perform
 * view, which keep their own layout in step.
 */
#include "editor/PluginEditor.h"

#include "app/VardelStudioAudioProcessor.h"
#include "content/packages/PackageRegistry.h"
#include "core/Analytics.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/ThemeTable.h"
#include "editor/SeasonalImages.h"
#include "panels/VwidgetGUI.h"

namespace layout = vardel::editor_layout;

namespace
{
    const Theme& currentTheme (const juce::Value& themeValue) { return getTheme (themeValue.getValue().toString()); }
    // A non-transparent accent is what marks a theme as seasonal in this code; alpha 0 means the
    // theme has none.
    bool hasAccent (const Theme& theme) { return theme.colours.accentColour.getAlpha() != 0; }
}

void PluginEditor::resized()
{
    const auto width = getWidth(), height = getHeight();

    // An empty size returns before it can be stored as the last editor size or reach the scale
    // computations.
    if (width <= 0 || height <= 0)
        return;

    storeLastEditorSize (width, height);
    // The cached background has the old size, so it is dropped here and the next paint builds it
    // again.
    backgroundCache = {};
    updatePresetBrowserVisibility();

    alertAnchor.setBounds (getLocalBounds());
    if (loginWindow != nullptr)
        loginWindow->setBounds (getLocalBounds());

    const auto bar = layout::computeTopBarScale (width);
    const auto& m = layoutMetrics;
    const auto topBar = std::min (height, m.topBarHeight);

    burgerButton->setBounds (layout::leftAnchored (m.burgerIconBounds, bar));
    presetBrowserButton.setBounds (layout::leftAnchored (m.presetBrowserButtonBounds, bar));

    modeTabs->setBounds (0, topBar, width, height - topBar);
    sharedModeArea->setBounds (getLocalBounds());

    if (masterPanel != nullptr)
        masterPanel->setBounds (layout::rightAnchored (m.masterPanelBounds, bar));
    editModeButton.setBounds (layout::rightAnchored (m.editModeButtonBounds, bar));
    performModeButton.setBounds (layout::rightAnchored (m.performModeButtonBounds, bar));

    pages.currentPresetView->setBounds (layout::currentPresetPage (m, bar));
    pages.currentPresetNotice.setBounds (pages.currentPresetView->getBounds());

    m7rButton.setBounds (layout::rightAnchored (m.m7rButtonBounds, bar));
    contentLibraryButton.setBounds (layout::rightAnchored (m.contentLibraryButtonBounds, bar));
    learnPageButton.setBounds (layout::rightAnchored (m.learnPageButtonBounds, bar));

    layoutPresetBrowserColumn();

    if (settingsView != nullptr)
        settingsView->setBounds (getLocalBounds());
}

// The sounds tab counts as wide enough at any size. Otherwise the scaled width is compared, not
// the width in pixels, so the height can matter too. A scale of zero or less also passes, so a
// size without a usable scale does not hide the column.
bool PluginEditor::isWideEnoughForBrowser() const
{
    if (soundsTabActive)
        return true;

    const auto scale = layout::computeEditorScale (getWidth(), getHeight());
    return scale.s <= 0.0f || scale.width >= layout::browserRoomWidth;
}

// The button is refreshed on every call, but the push and the page update run only when the result
// changes. With the setting at false, narrowing the window hides the column and widening it brings
// the column back, and the setting stays false throughout.
void PluginEditor::updatePresetBrowserVisibility()
{
    const auto hidden = presetBrowserHiddenSetting || ! isWideEnoughForBrowser();
    presetBrowserButton.setActive (! hidden);

    if (hidden == presetBrowserHidden)
        return;

    presetBrowserHidden = hidden;
    pushPresetBrowserState();
    updatePageVisibility();
}

// Stricter than isPresetBrowserPlaceShown: the page must be ready too. Use the other one where the
// column's space matters while the page still loads.
bool PluginEditor::isPresetBrowserShown() const
{
    return isPresetBrowserPlaceShown() && pages.presetBrowserPageReady;
}

bool PluginEditor::isPresetBrowserPlaceShown() const
{
    return ! isCovered() && getEditorMode() == 0 && ! presetBrowserHidden;
}

int PluginEditor::getWidestWindowWidth() const
{
    // X11 keeps window sizes below 32768; the display's own width is the first limit.
    constexpr int x11Limit = 32767;
    auto widest = x11Limit;

    // When no display is found the X11 limit stands; a user area 1920 wide gives 1920.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        widest = std::min (widest, display->userArea.getWidth());

    return widest;
}

void PluginEditor::setPresetBrowserHidden (bool hidden)
{
    presetBrowserHiddenSetting = hidden;
    SettingsStore::getInstance().setValue (settings_keys::presetBrowserHidden, hidden);

    // Only the program's window may grow to make room; in a plug-in host the column stays hidden
    // until the editor is wide enough. A real size change runs resized at once, which already
    // updates the visibility, and the call below covers the cases where the size stays as it was.
    if (standalone && ! hidden && ! isWideEnoughForBrowser())
        setSize (layout::widenedWidthForBrowser (getWidth(), getHeight(), presetBrowserWidth, getWidestWindowWidth()), getHeight());

    updatePresetBrowserVisibility();
}

// Reports the resulting state, not the setting, so call it after the toggle has taken effect.
void PluginEditor::logPresetBrowserToggled()
{
    juce::StringPairArray properties;
    properties.set ("State", presetBrowserHidden ? "Closed" : "Open");
    logAnalyticsEvent (59, properties);
}

void PluginEditor::resetPresetBrowserWidth()
{
    if (presetBrowserWidth != layout::defaultBrowserWidth)
    {
        presetBrowserWidth = layout::defaultBrowserWidth;
        pushPresetBrowserState();
        layoutPresetBrowserColumn();
    }

    // Written even when the width was already the default, so the stored value ends up equal to
    // the one in use.
    SettingsStore::getInstance().setValue (settings_keys::presetBrowserWidth, presetBrowserWidth);
}

void PluginEditor::resetEditColumnWidth()
{
    setEditColumnWidth (layout::minimumEditWidth);
    SettingsStore::getInstance().setValue (settings_keys::editColumnWidth, editColumnWidth);
}

void PluginEditor::resetWindowToDefaultSize()
{
    // Read before setSize, because the resize can itself change the hidden state. The browser's
    // width is reset before the column is opened, since opening may widen the window by that
    // width. The event is logged only if the outcome differs from this value.
    const auto wasHidden = presetBrowserHidden;
    setSize (defaultWidth, defaultHeight);
    resetPresetBrowserWidth();
    setPresetBrowserHidden (false);
    resetEditColumnWidth();

    if (presetBrowserHidden != wasHidden)
        logPresetBrowserToggled();
}

// Both receivers get the resulting hidden state, so a column closed by a narrow window looks the
// same to them as one closed by choice.
void PluginEditor::pushPresetBrowserState()
{
    if (sharedModeArea != nullptr)
        sharedModeArea->setPresetBrowserState (presetBrowserHidden, presetBrowserWidth);
    if (modeTabs != nullptr)
        if (auto* perform = getPerformView())
            perform->setPresetBrowserState (presetBrowserHidden, presetBrowserWidth);
}

void PluginEditor::layoutPresetBrowserColumn()
{
    auto* browser = pages.presetBrowserView.get();
    if (browser == nullptr)
        return;

    const auto shown = isPresetBrowserShown();
    const auto column = layout::layoutBrowserColumn (getWidth(), getHeight(), presetBrowserWidth, soundsTabActive,
                                                     shown, presetBrowserHidden);
    browser->setBounds (column.page);
    // The notice is laid out as if the page were shown, so it gets the column's place even while
    // the page itself is not ready.
    pages.presetBrowserNotice.setBounds (layout::layoutBrowserColumn (getWidth(), getHeight(), presetBrowserWidth, soundsTabActive,
                                                                      true, presetBrowserHidden).page);

    // A page that has given up still counts as filling the column, so the handle remains usable
    // without a working page.
    const auto columnFilled = pages.presetBrowserPageReady || browser->hasGivenUp();
    presetBrowserResizeHandle.setVisible (! isCovered() && columnFilled && getEditorMode() == 0 && ! soundsTabActive);
    presetBrowserResizeHandle.setBounds (column.handle);
    presetBrowserResizeHandle.setMouseCursor (presetBrowserHidden ? juce::MouseCursor::PointingHandCursor
                                                                  : juce::MouseCursor::LeftRightResizeCursor);
    // Comes after the browser's setBounds, because the target is computed from those bounds.
    placeSoundsTabTarget();
    layoutEditColumnHandle();
}

void PluginEditor::placeSoundsTabTarget()
{
    auto* browser = pages.presetBrowserView.get();
    const auto area = browser == nullptr || presetFunctions == nullptr
                        ? juce::Rectangle<int>()
                        : vardel::PresetBrowserFunctions::placeSoundsTabTarget (presetFunctions->soundsTabFractions, browser->getBounds(),
                                                                                isPresetBrowserShown());

    // An empty area, as without a browser view or preset functions, hides the target and leaves
    // its old bounds alone.
    soundsTabTarget.setVisible (! area.isEmpty());
    if (! area.isEmpty())
        soundsTabTarget.setBounds (area);
}

// Applies the width without saving it; resetEditColumnWidth writes the setting itself. An
// unchanged width does nothing.
void PluginEditor::setEditColumnWidth (int width)
{
    if (width == editColumnWidth)
        return;

    editColumnWidth = width;

    if (sharedModeArea != nullptr)
        sharedModeArea->setEditColumnWidth (width);
    if (modeTabs != nullptr)
        if (auto* edit = getEditView())
            edit->setEditColumnWidth (width);

    layoutEditColumnHandle();
}

// The edit column can be resized only in the program's own window and in mode 1. While the handle
// is hidden its bounds are left as they were, so it must be laid out again when it reappears.
void PluginEditor::layoutEditColumnHandle()
{
    const auto visible = standalone && ! isCovered() && getEditorMode() == 1;
    editColumnResizeHandle.setVisible (visible);

    if (! visible || getWidth() <= 0 || getHeight() <= 0)
        return;

    editColumnResizeHandle.setBounds (layout::editColumnHandle (getWidth(), getHeight(), editColumnWidth));
}

void PluginEditor::updateSoundsTabLayout()
{
    layoutPresetBrowserColumn();

    // The perform controls and quick effects give way only when the sounds tab is active and its
    // page is really on screen. While the page is still loading they stay.
    const auto showOthers = ! (soundsTabActive && isPresetBrowserShown());
    if (sharedModeArea != nullptr)
        sharedModeArea->setPerformControlsShown (showOthers);
    if (modeTabs != nullptr)
        if (auto* perform = getPerformView())
            perform->setQuickFxShown (showOthers);

    // paint leaves the decoration out under the same sounds-tab condition, so its corner has to be
    // redrawn when that changes.
    repaintSeasonalDecoration();
}

void PluginEditor::updateModeButtons()
{
    const auto mode = getEditorMode();
    contentLibraryButton.setActive (mode == 2);

    // Both buttons first get their plain images back, otherwise the mode just left would keep its
    // tint. In mode 2 neither is tinted afterwards.
    editModeButton.setImageSet (editModeButton.iconDim.get(), editModeButton.iconFull.get(), editModeButton.iconFull.get());
    performModeButton.setImageSet (performModeButton.iconDim.get(), performModeButton.iconFull.get(), performModeButton.iconFull.get());

    if (mode == 1)
        VardelStudio_LookAndFeel::setButtonIconWithThemeTint (editModeButton, editModeButton.iconFull.get());
    else if (mode == 0)
        VardelStudio_LookAndFeel::setButtonIconWithThemeTint (performModeButton, performModeButton.iconFull.get());
}

bool PluginEditor::hasUninstalledContent() const
{
    const auto list = webManager.getPackageList();
    const auto packages = processor.getPackageManager();
    auto registry = packages != nullptr ? packages->getRegistry() : nullptr;

    // Without a list or a registry nothing can be compared, and the answer is false.
    if (! list.isArray() || registry == nullptr)
        return false;

    // Entries with an empty slug are skipped, and the first slug missing from the registry settles
    // the answer.
    for (const auto& entry : *list.getArray())
        if (const auto slug = entry.getProperty ("slug", {}).toString(); slug.isNotEmpty() && ! registry->hasPackage (slug))
            return true;

    return false;
}

void PluginEditor::applyTheme()
{
    const auto& theme = currentTheme (themeValue);

    if (hasAccent (theme))
        loadSeasonalImages();

    lookAndFeel.setTheme (theme.colours);
    if (alertLookAndFeel != nullptr)
        alertLookAndFeel->setTheme (theme.colours);

    const auto panels = getThemePanelColours (theme.colours);
    // The loop below runs over the panel colours, so this table needs at least as many ids as
    // getThemePanelColours returns.
    const int panelIds[] = { 0x2A10001, 0x2A10002, 0x2A10003, 0x2A10004 };
    for (size_t i = 0; i < panels.size(); ++i)
        lookAndFeel.setColour (panelIds[i], panels[i]);

    // Each channel is clamped at 0 before the cast, since a negative value would wrap to a bright
    // one. A background of (30, 5, 40) becomes (24, 0, 31); unclamped, the green of -3 would turn
    // into 253.
    const auto b = theme.colours.background;
    const auto darker = juce::Colour ((juce::uint8) std::max (0, b.getRed() - 6), (juce::uint8) std::max (0, b.getGreen() - 8),
                                      (juce::uint8) std::max (0, b.getBlue() - 9));
    lookAndFeel.setColour (0x61020001, darker);
    lookAndFeel.setColour (0x61020002, darker);
    applyPerformPageColour();
}

void PluginEditor::applyPerformPageColour()
{
    if (modeTabs == nullptr)
        return;

    // The seasonal theme's background and corner decoration show through the perform page;
    // otherwise it has the other pages' colour.
    const auto seasonal = hasAccent (currentTheme (themeValue));
    // Tab 1 serves as the reference for the ordinary colour, so it must exist and keep its own
    // colour.
    modeTabs->setTabBackgroundColour (0, seasonal ? juce::Colours::transparentBlack
                                                  : modeTabs->getTabbedButtonBar().getTabBackgroundColour (1));

    if (seasonal)
        modeTabs->setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);
    else
        modeTabs->removeColour (juce::TabbedComponent::backgroundColourId);
}

void PluginEditor::loadSeasonalImages()
{
    // The logo stands for both images: once it is set, neither is made again.
    if (seasonalLogo != nullptr)
        return;

    seasonalLogo = vardel::seasonal_images::makeLogo();
    seasonalDecoration = vardel::seasonal_images::makeDecoration();
}

void PluginEditor::repaintSeasonalDecoration()
{
    if (hasAccent (currentTheme (themeValue)))
        repaint (vardel::seasonal_images::decorationArea (getWidth(), getHeight()));
}

void PluginEditor::sendThemeToPages()
{
    const auto& theme = currentTheme (themeValue);
    const auto name = themeValue.getValue().toString();

    for (auto* view : { pages.presetBrowserView.get(), pages.currentPresetView.get() })
    {
        if (view == nullptr)
            continue;

        // The colours go to the current inner view, if there is one, while the name goes to the
        // recoverable view in either case.
        if (auto* current = view->getCurrentView())
        {
            current->setThemeBackground (theme.colours.background);
            current->setThemeAccent (hasAccent (theme) ? theme.colours.accentColour : juce::Colours::transparentBlack);
        }
        view->setThemeName (name);
    }
}

void PluginEditor::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme (themeValue);
    const auto width = getWidth(), height = getHeight();

    // The background is drawn once per size and reused, so ordinary repaints only copy an image.
    if (! backgroundCache.isValid() && width > 0 && height > 0)
    {
        backgroundCache = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics cache (backgroundCache);
        cache.fillAll (theme.colours.background);

        if (theme.colours.hasGradient)
        {
            const auto second = theme.colours.gradientColour;
            // The gradient runs from fully transparent to the second colour at the bottom right
            // corner, with about half opacity midway. For 1000 by 800 it starts at (500, 576) and
            // ends at (1000, 800).
            juce::ColourGradient gradient (second.withAlpha (0.0f), 0.5f * (float) width, 0.72f * (float) height,
                                           second, (float) width, (float) height, false);
            gradient.addColour (0.5, second.withAlpha ((juce::uint8) 0x80));
            cache.setGradientFill (gradient);
            cache.fillAll();
        }
    }

    g.drawImageAt (backgroundCache, 0, 0);

    const auto bar = layout::computeTopBarScale (width);
    const auto fit = juce::RectanglePlacement::centred;
    // If the seasonal logo is not loaded, the ordinary logo is drawn instead.
    const auto seasonal = hasAccent (theme) && seasonalLogo != nullptr;
    const auto corner = vardel::seasonal_images::decorationArea (width, height);

    // The clip test spares drawing the decoration when a repaint does not touch its corner.
    if (seasonal && seasonalDecoration != nullptr && g.clipRegionIntersects (corner) && getEditorMode() == 0
        && ! (soundsTabActive && isPresetBrowserShown()))
        seasonalDecoration->drawWithin (g, corner.toFloat(), fit, 1.0f);

    if (auto* logo = seasonal ? seasonalLogo.get() : logoImage.get())
        logo->drawWithin (g, layout::leftAnchored (layoutMetrics.logoBounds, bar).toFloat(), fit, 1.0f);

    auto* icon = burgerButton->isDown() ? burgerIconDown.get() : burgerButton->isOver() ? burgerIconOver.get() : burgerIconNormal.get();
    if (icon != nullptr)
        icon->drawWithin (g, layout::leftAnchored (layoutMetrics.burgerIconBounds, bar).toFloat(), fit, 1.0f);
}

void PluginEditor::mouseUp (const juce::MouseEvent& event)
{
    // A release with the same time as the last one handled is ignored, so one delivered twice
    // counts as one click.
    if (event.eventTime == lastMouseUpTime)
        return;

    lastMouseUpTime = event.eventTime;
    const auto logo = layout::leftAnchored (layoutMetrics.logoBounds, layout::computeTopBarScale (getWidth()));

    // The position is relative to the event's own component, so it can be compared with the logo's
    // bounds only when that component is the editor.
    if (event.eventComponent == this && event.mods.isLeftButtonDown()
        && ! event.mouseWasDraggedSinceMouseDown() && logo.contains (event.getPosition()))
    {
        const auto now = juce::Time::getMillisecondCounter();

        // Each click must come within 800 ms of the one before, or the count starts again at 1.
        // The first click sets 1 and the thirteenth in a row raises it to 13, which passes the
        // limit and resets the count. The unsigned subtraction stays right when the millisecond
        // counter wraps.
        if (now - lastLogoClickTime > 800 || logoClickCount == 0)
            logoClickCount = 1;
        else if (++logoClickCount > 12)
        {
            logoClickCount = 0;
            if (themeValue.getValue().toString() != "halloween")
                unlockSeasonalTheme (processor);
        }

        lastLogoClickTime = now;
        return;
    }

    // A release elsewhere, a drag or another button breaks the run of clicks.
    logoClickCount = 0;
}
