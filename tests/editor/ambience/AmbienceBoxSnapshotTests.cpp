/*
 * Builds real alert windows from the message boxes that the ambience code asks for and checks
 * their size and layout. The fixture's showMessageBox hook stores the options in boxes and opens
 * nothing, so each test triggers a box, takes its options and hands them to the look-and-feel
 * itself. The first test compares window sizes with the alert catalogue and writes a picture per
 * theme; the second measures the message text again and compares its lower edge with the button.
 */
#include "constants/AlertCatalogue.h"
#include "core/ThemeTable.h"
#include "editor/ambience/EditorAmbienceFixture.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

using namespace vardel;
using namespace vardel::test;

// The six boxes as the product's alert look-and-feel draws them, at the sizes they set.
TEST_F (EditorAmbienceFixture, TheSixBoxesDrawAtTheirSizes)
{
    VardelStudioAlertWindow::LAF laf;
    struct Shown { const char* name; std::function<void()> show; };
    // Run in this order on one fixture. The fifth entry changes deliveredKey and nothing puts it
    // back, so an entry that needs the key belongs before it.
    const std::vector<Shown> shown {
        { "missing-model", [this] { ambience->showMissingModelPopUp(); } },
        { "generation-failed", [this] { ambience->showAmbienceGenerationFailedPopUp(); } },
        { "missing-factory-assets", [this] { ambience->showMissingFactoryAssetsPopUp(); } },
        { "update-required", [this] { ambience->showAmbienceGenerationUpdatePopup(); } },
        { "language-model-needed", [this] { deliveredKey = juce::String(); ambience->generateAmbience ("rain"); } },
        { "something-went-wrong", [this]
          {
              // A hand-made result passed straight in, so the box appears without a job or a
              // request.
              ml::AmbienceResult failed;
              failed.status = 3;
              failed.message = "Unexpected content structure in JSON returned by Anthropic API";
              ambience->loadAmbienceTemplatePreset ("rain", failed);
          } },
    };

    for (const auto& s : shown)
    {
        // Makes the size check count this entry's box alone, and boxes[0] the one just shown.
        boxes.clear();
        s.show();
        ASSERT_EQ (boxes.size(), 1u) << s.name;
        const auto& options = boxes[0].options;

        // createAlertWindow hands over ownership, hence the unique_ptr. For a box with one button,
        // getButtonText (1) is an empty string and getNumButtons tells the look-and-feel how many
        // to use.
        std::unique_ptr<juce::AlertWindow> window (laf.createAlertWindow (options.getTitle(), options.getMessage(),
                                                                          options.getButtonText (0), options.getButtonText (1), {},
                                                                          options.getIconType(), options.getNumButtons(), &owner));
        const auto expected = constants::getAlertWindowSize (options.getTitle(), &owner);
        EXPECT_EQ (window->getWidth(), expected.getWidth()) << s.name;
        EXPECT_EQ (window->getHeight(), expected.getHeight()) << s.name;

        // The window draws with the look-and-feel that made it: under each theme in turn.
        for (const auto* theme : { "classic", "halloween" })
        {
            // Recolours the look-and-feel behind the existing window; the window is not built
            // again between the two pictures.
            laf.setTheme (getTheme (theme).colours);
            const auto image = window->createComponentSnapshot (window->getLocalBounds(), false);
            EXPECT_TRUE (writeSnapshot (image, juce::String ("ambience-box-") + s.name + "-" + theme).existsAsFile());
        }
    }
}

// The failure box carries the service's own error text: whatever box came before, its button
// stays below the whole message.
TEST_F (EditorAmbienceFixture, TheFailureBoxFitsItsMessageWhateverCameBefore)
{
    VardelStudioAlertWindow::LAF laf;
    owner.setLookAndFeel (&laf);

    for (const auto* error : { "", "Unexpected content structure in JSON returned by Anthropic API",
                               "The service answered 529: overloaded. The service answered 529: overloaded. The service answered 529: "
                               "overloaded. The service answered 529: overloaded. The service answered 529: overloaded." })
    {
        ambience->showAmbienceGenerationUpdatePopup();   // leaves 400 x 234 on the owner
        // Drops the update box, whose only purpose here is the size it leaves behind.
        boxes.clear();
        ml::AmbienceResult failed;
        failed.status = 3;
        failed.message = error;
        ambience->loadAmbienceTemplatePreset ("rain", failed);
        ASSERT_EQ (boxes.size(), 1u);
        const auto& options = boxes[0].options;

        std::unique_ptr<juce::AlertWindow> window (laf.createAlertWindow (options.getTitle(), options.getMessage(), "OK", {}, {},
                                                                          options.getIconType(), 1, &owner));
        EXPECT_EQ (window->getWidth(), 464);

        juce::AttributedString text;
        text.append (options.getMessage(), laf.getAlertWindowMessageFont());
        juce::TextLayout layout;
        // Wraps the text at 464 - 120 = 344 pixels, the width that decides how many lines it
        // takes.
        layout.createLayout (text, (float) (window->getWidth() - 120));
        // Adds up from the window's top and rounds the text height up. With a title font 18 high
        // and a text height of 50.2, the message ends at 20 + 18 + 16 + 51 = 105.
        const auto textBottom = 20 + (int) laf.getAlertWindowTitleFont().getHeight() + 16 + (int) std::ceil (layout.getHeight());

        const auto buttons = getAlertTextButtons (*window);
        ASSERT_EQ (buttons.size(), 1);
        EXPECT_LE (textBottom, buttons[0]->getY()) << error;
    }

    // The owner is a fixture member and outlives laf, so it must let go of the look-and-feel
    // before laf is destroyed.
    owner.setLookAndFeel (nullptr);
}
