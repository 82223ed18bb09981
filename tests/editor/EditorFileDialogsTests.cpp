/*
 * Opens file dialogs from the components that own them and checks their frame, their size and the
 * delivery of the choice. rows() is a table in which each entry says what to pick and how to build
 * an owner; an owner bundles its component, the call that opens its dialog and a question that
 * tells whether the choice arrived. The single test takes each owner through a cancelled dialog
 * and then a completed one. The settings hooks are shared program state, so the fixture replaces
 * them for the test and puts them back afterwards.
 */
#include "EditorFixture.h"

#include "library/MissingAssetsWindow.h"
#include "modules/VwidgetGUI_OfflineAnalyser.h"
#include "settings/DragAndDropSettings.h"
#include "settings/LibrarySettings.h"
#include "settings/SettingsHooks.h"
#include "support/InWindowDialogs.h"
#include "support/PictureFixtures.h"
#include "support/Snapshots.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestWavFiles.h"
#include "ui/widgets/WaveformViewerAndEditor.h"
#include "views/PerformanceArea.h"

#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"

namespace vardel::test
{
namespace
{
/** Every file dialog of the product, opened from its real owner inside the editor (or inside
    the owner's own window), framed there and handing its choice to the owner. */
class FileDialogs : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        open (false);
        bothPagesReady();
        editor->setSize (PluginEditor::defaultWidth, PluginEditor::defaultHeight);

        previousHooks = getSettingsHooks();
        // Starts from the defaults and then replaces just the two hooks that would otherwise stop
        // the test with a question or a box.
        getSettingsHooks() = SettingsHooks::makeDefault();
        getSettingsHooks().askManageLibraryAssets = [] (const juce::String&) { return 2; };   // locate
        // Keeps the text alone; the factory library row takes it as the sign that its choice
        // arrived.
        getSettingsHooks().showMessage = [this] (juce::MessageBoxIconType, const juce::String&, const juce::String& text, juce::Component*)
        {
            messages.add (text);
        };
        scratch = makeTemporaryFolder ("file-dialogs");
    }

    void TearDown() override
    {
        // The replaced hook holds a pointer to this fixture, so it must be gone before the fixture
        // is destroyed.
        getSettingsHooks() = previousHooks;
        EditorFixture::TearDown();
    }

    /** An owner as its row makes it: the component, what opens its dialog and whether the
        choice reached it; keep holds what the owner needs alive. */
    struct Owner
    {
        // Empty where the editor itself is the owner.
        std::shared_ptr<juce::Component> component;
        std::function<void()> openDialog;
        // Asked after each dialog, so it must answer no after the cancel and yes after the choice.
        std::function<bool()> received;
        std::shared_ptr<void> keep;
        // Set when the component is the window that holds the dialog, in which case the editor's
        // pages stay visible.
        bool ownWindow = false;
    };

    struct Row
    {
        const char* name;
        // Says whether a folder is chosen instead of a file. The test then creates the picked
        // folder first.
        bool folder;
        std::function<juce::File()> pick;
        std::function<Owner()> make;
    };

    /** Puts the owner into the editor, as it lies there in the product. */
    template <typename ComponentType>
    std::shared_ptr<ComponentType> inEditor (std::shared_ptr<ComponentType> component, int width, int height)
    {
        component->setBounds (20, 60, width, height);
        // The editor does not take ownership: the shared pointer does, and the component leaves
        // the editor when it is destroyed.
        editor->addAndMakeVisible (*component);
        return component;
    }

    // A tenth of a second at 44100 Hz, so 4410 samples, the number the offline analyser row looks
    // for.
    juce::File wav (const juce::String& name) { return writeSineWav (scratch.getChildFile (name), 44100.0, 1, 0.1, 440.0); }

    std::vector<Row> rows()
    {
        // The waveform hands a chosen file to its listeners the same way as a dropped one, so the
        // log records drops.
        struct DropLog : WaveformViewerAndEditor::Listener
        {
            void selectionsChanged (WaveformViewerAndEditor*, std::vector<std::pair<int, int>>) override {}
            void filesDropped (WaveformViewerAndEditor*, const juce::StringArray& files) override { dropped.addArray (files); }
            juce::StringArray dropped;
        };

        return {
            { "waveform", false, [this] { return wav ("Thunder.wav"); }, [this]
              {
                  auto log = std::make_shared<DropLog>();
                  auto waveform = inEditor (std::make_shared<WaveformViewerAndEditor> (juce::Colours::orange), 400, 120);
                  waveform->addListener (log.get());
                  return Owner { waveform, [waveform] { waveform->showFileChooser(); },
                                 [this, log] { return log->dropped == juce::StringArray (scratch.getChildFile ("Thunder.wav").getFullPathName()); }, log };
              } },
            { "perform area template", false, [this] { return scratch.getChildFile ("Layout"); }, [this]
              {
                  auto host = std::make_shared<TestModuleHost>();
                  auto data = host->getParameterManager().getState().getChildWithName (ids::CUSTOMDATA);
                  auto area = inEditor (std::make_shared<PerformanceArea> (data, *host, juce::StringArray { "MacroSlider" }), 600, 300);
                  auto open = [area]
                  {
                      // Picks the "save" entry by its text, without a notification, and then runs
                      // the control directly, so the dialog is opened by that one call.
                      for (int i = 0; i < area->editorSelector.getNumItems(); ++i)
                          if (area->editorSelector.getItemText (i) == "save")
                              area->editorSelector.setSelectedId (area->editorSelector.getItemId (i), juce::dontSendNotification);
                      area->runEditorControl();
                  };
                  // The picked name has no extension, so the saved template is looked for as
                  // Layout with whatever extension it was given.
                  return Owner { area, open, [this] { return scratch.findChildFiles (juce::File::findFiles, false, "Layout.*").size() == 1; }, host };
              } },
            { "offline analyser", false, [this] { return wav ("Hail.wav"); }, [this]
              {
                  auto host = std::make_shared<TestModuleHost>();
                  auto& module = *host->createVwidget (types::OfflineAnalyser, "");
                  // Ownership of the new panel passes to a shared pointer, as the Owner holds its
                  // component that way.
                  std::shared_ptr<juce::Component> owned (module.createPanel().release());
                  auto* panel = dynamic_cast<VwidgetGUI_OfflineAnalyser*> (inEditor (owned, 400, 300).get());
                  return Owner { owned, [panel] { panel->openButtonClicked(); }, [panel] { return panel->audio.getNumSamples() == 4410; }, host };
              } },
            { "recordings folder", true, [this] { return scratch.getChildFile ("Recordings"); }, [this]
              {
                  auto page = inEditor (std::make_shared<DragAndDropSettings>(), 600, 400);
                  // The page shows the folder it has taken over, so its description is compared
                  // with the full path.
                  return Owner { page, [page] { page->getChangeButton().onClick(); },
                                 [this, page] { return page->getFolderRow().getDescription() == scratch.getChildFile ("Recordings").getFullPathName(); } };
              } },
            { "factory library folder", true, [this] { return scratch.getChildFile ("Not A Library"); }, [this]
              {
                  auto changed = std::make_shared<std::function<void()>>();
                  auto page = inEditor (std::make_shared<LibrarySettings> (*changed), 600, 400);
                  // The picked folder is empty and no library, so the page answers with a message,
                  // and that message proves the choice reached it. The hook's answer 2 leads the
                  // button to the dialog.
                  return Owner { page, [page] { page->getManageButton().onClick(); }, [this] { return ! messages.isEmpty(); }, changed };
              } },
            { "image for a preset", false, [this]
              {
                  // A real picture is written here, as the dialog's choice is read by the product.
                  const auto file = scratch.getChildFile ("Rain.png");
                  const auto bytes = pictures::png (pictures::gradient (64, 32));
                  file.replaceWithData (bytes.getData(), bytes.getSize());
                  return file;
              }, [this]
              {
                  // Cleared so that the file name searched for below can come only from this row's
                  // dialogs.
                  factory.events.clear();
                  const auto open = [this] { editor->presetFunctions->call ("openImageForPreset", {}, NativeCompletion ([] (const juce::var&) {}, [] {})); };
                  const auto taken = [this]
                  {
                      // The choice arrives as an event to the page. After a cancel nothing comes,
                      // so this waits out its full time before it answers no.
                      return pumpMessagesUntil ([this] { return factory.events.joinIntoString ("\n").contains ("Rain.png"); }, 3000);
                  };
                  // The owner is the editor's own ambience side; the editor is its window.
                  return Owner { {}, open, taken };
              } },
            { "missing samples window", true, [this] { return scratch.getChildFile ("Elsewhere"); }, []
              {
                  auto window = std::make_shared<MissingAssetsWindow> ("/gone/kick.wav");
                  window->setSize (MissingAssetsWindow::windowWidth, 400);
                  // The chosen folder does not hold the missing file, so the window's warning
                  // shows that it looked there.
                  return Owner { window, [window] { window->getLocateLibraryButton().onClick(); }, [window] { return window->isStatusWarning(); }, {}, true };
              } },
        };
    }

    // The folders the dialogs choose are stored: in a root of this test's own.
    ScopedStudioRoot root;
    SettingsHooks previousHooks;
    juce::StringArray messages;
    juce::File scratch;
};

TEST_F (FileDialogs, EveryChooserOpensFramedInsideItsWindowAndHandsTheChoiceToItsOwner)
{
    for (auto& row : rows())
    {
        SCOPED_TRACE (row.name);
        messages.clear();
        const auto chosen = row.pick();
        if (row.folder)
            ASSERT_TRUE (chosen.createDirectory());

        // Built anew for each row and gone at the end of it, so no owner is left in the editor for
        // the next one.
        auto owner = row.make();
        // The area that the dialog and its backdrop must fit: the owner's own window or the
        // editor.
        juce::Component& window = owner.ownWindow ? *owner.component : *editor;

        // Cancelled, nothing reaches the owner; chosen, the choice does; either way the pages show again.
        for (const auto cancel : { true, false })
        {
            // The dialog is looked for straight after this call, with no messages pumped here, so
            // it has to be up when the call returns.
            owner.openDialog();
            auto* box = findFileDialog (window);
            ASSERT_NE (box, nullptr);
            EXPECT_FALSE (box->isOnDesktop());
            EXPECT_FALSE (box->isResizable());
            EXPECT_TRUE (window.getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
            EXPECT_LE (box->getWidth(), 600);
            EXPECT_LE (box->getHeight(), 500);
            auto* backdrop = componentBehind (*box);
            ASSERT_NE (backdrop, nullptr);
            EXPECT_EQ (backdrop->getBounds(), window.getLocalBounds());
            EXPECT_TRUE (backdrop->isVisible());
            // The editor's flag follows its own dialogs and stays false for one shown in another
            // window.
            EXPECT_EQ (editor->fileDialogShown, ! owner.ownWindow);
            if (! owner.ownWindow)
                EXPECT_FALSE (editor->getCurrentPresetView()->isVisible());
            if (cancel && juce::String (row.name) == "waveform")
                writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-waveform-file-dialog");

            if (cancel)
                cancelFileDialog (*box);
            else
                ASSERT_TRUE (chooseInFileDialog (*box, chosen, row.folder));

            // The cancel comes first because a choice leaves lasting traces, such as a file or a
            // label, which would make the answer yes from then on.
            EXPECT_EQ (owner.received(), ! cancel);
            EXPECT_EQ (findFileDialog (window), nullptr);
            EXPECT_FALSE (editor->fileDialogShown);
            EXPECT_TRUE (editor->getCurrentPresetView()->isVisible());
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        }
    }
}

}
}
