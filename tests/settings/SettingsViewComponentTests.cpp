/*
 * Tests the settings window as a whole: its layout, tab numbering, refreshing, closing and theme
 * colours. The fixture gives each test a web client, recorded hooks and the shared values a window
 * is built on, and collects the window's visibility reports. Refreshes and web answers need the
 * message loop, so those tests pump until a request count or state is reached. Tests that send
 * real mouse clicks are skipped without a display.
 */
#include "app/StandaloneAudioOutputs.h"
#include "core/ThemeTable.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsViewComponent.h"
#include "settings/UpdateSettings.h"
#include "support/DesktopMouse.h"
#include "support/FakeAudioDeviceType.h"

#include <gtest/gtest.h>

namespace
{
using namespace vardel::test;

bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

class SettingsWindowTest : public ::testing::Test
{
protected:
    std::unique_ptr<SettingsViewComponent> makeWindow (StandaloneAudioOutputs* outputs = nullptr)
    {
        auto window = std::make_unique<SettingsViewComponent> (*fixture.web, theme, seasonal, iconSize, outputs);
        // Set after construction, so nothing the constructor may report ends up in the list.
        window->onVisibilityChanged = [this] (bool visible) { visibilityReports.add (visible); };
        return window;
    }

    SettingsWebFixture fixture;
    RecordingSettingsHooks hooks;
    juce::Value theme { juce::var ("classic") }, seasonal { juce::var (false) }, iconSize { juce::var ("large") };
    juce::Array<bool> visibilityReports;
};

TEST_F (SettingsWindowTest, PanelGeometry)
{
    struct Case { int width, height; juce::Rectangle<int> panel; };
    // The panel is at most 916 x 640, centred, with at least 32 px free on each side. At 1144 x
    // 662 the width is capped, so x = (1144 - 916) / 2 = 114, while the height is 662 - 64 = 598.
    // At 64 x 64 nothing is left and the size is zero rather than negative.
    const Case cases[] = {
        { 1144, 662, { 114, 32, 916, 598 } },
        { 1400, 900, { 242, 130, 916, 640 } },
        { 500, 400, { 32, 32, 436, 336 } },
        { 64, 64, { 32, 32, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SettingsViewComponent::getPanelBounds (c.width, c.height), c.panel) << c.width << " x " << c.height;

    auto window = makeWindow();
    window->setSize (1144, 662);
    // The panel spans x 114 to 1030 and starts at y 32, so the button ends 24 px from its right
    // edge and the tabs start 72 px below its top, filling the remaining 526 px.
    EXPECT_EQ (window->getCloseButton().getBounds(), juce::Rectangle<int> (986, 58, 20, 20));
    EXPECT_EQ (window->getTabs().getBounds(), juce::Rectangle<int> (114, 104, 916, 526));
    EXPECT_EQ (window->getCloseButton().getName(), "settingsclose");
    EXPECT_EQ (window->getCloseButton().getTooltip(), "Close (Esc)");

    // At the largest panel each page is 704 px wide.
    window->setSize (1144, 704);
    // A height of 704 leaves 704 - 64 = 640 for the panel, its maximum. The view's 716 px are the
    // panel's 916 less a 200 px tab column.
    auto* view = dynamic_cast<juce::Viewport*> (window->getTabs().getCurrentContentComponent());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getWidth(), 716);
    EXPECT_EQ (view->getViewedComponent()->getWidth(), 704);
}

TEST_F (SettingsWindowTest, TabsByIdentifierWithAndWithoutTheAudioPage)
{
    const std::vector<juce::String> withAudio { "User Account", "Library", "Audio", "Drag & Drop", "Appearance", "Help", "Update", "About" };

    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> ("Fake Outputs", std::vector<FakeAudioDeviceType::Device> { { "Two", 2 } }));
    std::atomic<juce::uint32> pair { 1 };
    StandaloneAudioOutputs outputs (manager, pair, {});

    auto program = makeWindow (&outputs);
    ASSERT_EQ (program->getTabs().getNumTabs(), 8);
    for (int id = 0; id < 8; ++id)
    {
        EXPECT_EQ (program->getTabIndex (id), id);
        EXPECT_EQ (program->getTabs().getTabNames()[id], withAudio[(size_t) id]);
    }
    EXPECT_NE (program->getAudioPage(), nullptr);

    auto plugin = makeWindow();
    ASSERT_EQ (plugin->getTabs().getNumTabs(), 7);
    EXPECT_EQ (plugin->getAudioPage(), nullptr);
    // Identifiers stay fixed while indexes close the gap: Audio, identifier 2, has no tab and
    // gives -1, and those after it move down one, so Help goes from 5 to 4. An identifier past the
    // end also gives -1.
    const int expected[] = { 0, 1, -1, 2, 3, 4, 5, 6 };
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ (plugin->getTabIndex (id), expected[id]) << id;
    EXPECT_EQ (plugin->getTabIndex (8), -1);

    // No Audio tab: the window stays on the tab it showed.
    EXPECT_TRUE (plugin->showTab (SettingsViewComponent::helpTab));
    EXPECT_EQ (plugin->getPageTitle().getText(), "Help");
    EXPECT_FALSE (plugin->showTab (SettingsViewComponent::audioTab));
    EXPECT_EQ (plugin->getTabs().getCurrentTabIndex(), 4);
    EXPECT_EQ (plugin->getPageTitle().getText(), "Help");
}

TEST_F (SettingsWindowTest, RefreshRequestsBeforeTheLoopRunsRefreshOnce)
{
    // The update page checks again at every refresh while its checks fail.
    const auto versionPath = std::string ("/Version+Files/VS_Version_Number.txt");
    fixture.service.route ("GET", versionPath, FakeWebService::Reply { 404, "", "text/plain" });

    auto window = makeWindow();
    window->setSize (1144, 662);
    auto& update = window->getUpdatePage();

    // Three causes for a refresh follow one another without the message loop running in between,
    // so they must merge into one request.
    window->showTab (SettingsViewComponent::updateTab);
    window->setVisible (true);
    window->refreshCurrentPage();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! update.isChecking() && fixture.service.receivedAt (versionPath).size() == 1; }, 5000));
    // Gives an unwanted second request time to arrive before the count is checked again.
    pumpMessagesFor (300);
    EXPECT_EQ (fixture.service.receivedAt (versionPath).size(), 1u);

    // Once the loop has run, a new call counts on its own. The failed check makes it visible as a
    // second request, since a page that found the latest version would not ask again.
    window->refreshCurrentPage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fixture.service.receivedAt (versionPath).size() == 2; }, 5000));
}

TEST_F (SettingsWindowTest, ShowingRefreshesTheAccountAndTellsTheEditor)
{
    fixture.service.route ("GET", "/api/v1/user/", FakeWebService::Reply::json (200, R"({"id": 7, "email": "ann@x.org"})"));
    fixture.web->getUser()->setAccessToken ("access");
    fixture.web->getUser()->setRefreshToken ("refresh");

    auto window = makeWindow();
    // Starts from a known hidden state; clearing the list afterwards leaves only the changes made
    // below.
    window->setVisible (false);
    visibilityReports.clear();

    window->setVisible (true);
    EXPECT_EQ (visibilityReports, juce::Array<bool> ({ true }));
    // The number of account requests is left open; one arriving is enough.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fixture.service.receivedAt ("/api/v1/user/").size() >= 1; }, 5000));

    window->setVisible (false);
    EXPECT_EQ (visibilityReports, juce::Array<bool> ({ true, false }));
}

TEST_F (SettingsWindowTest, ClosingByButtonEscapeAndPressesOutside)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto window = makeWindow();
    window->setSize (1144, 662);
    window->setVisible (true);

    struct Key { juce::ModifierKeys modifiers; bool hides; };
    // Escape closes only without modifiers. The plain key comes last because it hides the window,
    // and the result of keyPressed must agree with whether it did.
    for (const auto& key : { Key { juce::ModifierKeys::shiftModifier, false }, Key { juce::ModifierKeys::ctrlModifier, false },
                             Key { juce::ModifierKeys::altModifier, false }, Key { {}, true } })
    {
        window->setVisible (true);
        EXPECT_EQ (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, key.modifiers, 0)), key.hides);
        EXPECT_EQ (window->isVisible(), ! key.hides) << key.modifiers.getRawFlags();
    }

    window->setVisible (true);
    EXPECT_FALSE (window->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (window->isVisible());

    {
        // The block ends this mouse before the window is resized and another one is made for it.
        // With the panel starting at x 114, 113 is the nearest pixel outside; 996, 68 is the
        // centre of the 20 px close button at 986, 58.
        DesktopMouse mouse (*window, { 0, 0 });
        pumpMessagesFor (50);

        mouse.click ({ 500.0f, 300.0f });    // inside the panel
        EXPECT_TRUE (window->isVisible());
        mouse.click ({ 113.0f, 300.0f });    // just left of it
        EXPECT_FALSE (window->isVisible());

        window->setVisible (true);
        mouse.click ({ 996.0f, 68.0f });     // the close button
        EXPECT_FALSE (window->isVisible());
    }

    // Without a panel every press is outside.
    window->setSize (64, 64);
    window->setVisible (true);
    DesktopMouse small (*window, { 0, 0 });
    pumpMessagesFor (50);
    // The empty panel sits at 32, 32, so even a press on that very point misses it.
    small.click ({ 32.0f, 32.0f });
    EXPECT_FALSE (window->isVisible());
}

TEST_F (SettingsWindowTest, ThemeChangePaintsTheNewShades)
{
    auto window = makeWindow();
    window->setSize (1144, 662);

    for (const auto* key : { "classic", "darker" })
    {
        // A juce::Value tells its listeners asynchronously and no messages are pumped before the
        // snapshot, so the painting itself must pick up the new theme.
        theme = key;
        const auto& colours = getTheme (key).colours;
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true);

        // The tab column (shade 0) beneath the last tab, the page side (shade 1), the separator (shade 4).
        EXPECT_EQ (image.getPixelAt (130, 600), getThemeShade (colours, 0)) << key;
        EXPECT_EQ (image.getPixelAt (700, 600), getThemeShade (colours, 1)) << key;
        // The tab column covers 200 px from x 114, which makes 313 its last pixel.
        EXPECT_EQ (image.getPixelAt (313, 600), getThemeShade (colours, 4)) << key;
    }

    // If both themes shared this shade, the tab column check above could pass without the theme
    // changing.
    EXPECT_NE (getThemeShade (getTheme ("classic").colours, 0), getThemeShade (getTheme ("darker").colours, 0));
}
}
