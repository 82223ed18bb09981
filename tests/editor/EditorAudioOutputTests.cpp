/*
 * Checks the notice that the standalone program shows when it has no audio output. A real device
 * manager runs over a fake device type, and the shared ProgramWindow is pointed at outputs built
 * on that manager. Tests open or close the device, call updateAudioOutputNotice and read the info
 * area, where help text can cover the notice for a while.
 */
#include "EditorFixture.h"

#include "app/StandaloneAudioOutputs.h"
#include "editor/EditorMenu.h"
#include "support/FakeAudioDeviceType.h"
#include "support/Snapshots.h"
#include "views/SharedModeComponent.h"

namespace vardel::test
{
namespace
{
/** An editor whose program window hands out outputs over a device manager of fake devices. */
class AudioOutputNotice : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (
            "Fake Outputs", std::vector<FakeAudioDeviceType::Device> { { "Two", 2 } }));
        manager.setCurrentAudioDeviceType ("Fake Outputs", true);
        closeDevice();
        outputs = std::make_unique<StandaloneAudioOutputs> (manager, pair, [] {});
        // The window is shared by the whole process, so its state is saved before getOutputs is
        // replaced.
        savedWindow = ProgramWindow::shared();
        ProgramWindow::shared().getOutputs = [this] { return outputs.get(); };
    }

    void TearDown() override
    {
        // The callback captures this fixture, so it is taken out first. outputs goes last, after
        // the base class has finished its own teardown.
        ProgramWindow::shared() = savedWindow;
        EditorFixture::TearDown();
        outputs.reset();
    }

    void closeDevice()
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = {};
        manager.setAudioDeviceSetup (setup, true);
        settle();
    }

    void openDevice()
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = "Two";
        setup.useDefaultOutputChannels = true;
        // setAudioDeviceSetup returns an error text, which is empty on success.
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        settle();
    }

    // The condition is never true, so this pumps messages for the full 60 ms. The device manager
    // announces changes through the message queue, and they would otherwise still be pending.
    static void settle() { pumpMessagesUntil ([] { return false; }, 60); }

    InfoArea& infoArea() { return dynamic_cast<SharedModeComponent&> (*editor->sharedModeArea).infoArea; }

    juce::AudioDeviceManager manager;
    std::atomic<juce::uint32> pair { 0 };
    // Built from manager and pair, so it stays declared after both and is destroyed before them.
    std::unique_ptr<StandaloneAudioOutputs> outputs;
    ProgramWindow savedWindow;
};

TEST_F (AudioOutputNotice, TheProgramWithoutAnOutputSaysSoInTheInfoAreaAndAPlugInNever)
{
    struct Step { const char* name; bool standalone; bool deviceOpen; bool noticeShown; };
    const Step steps[] {
        { "program, no device", true, false, true },
        { "program, device opened", true, true, false },
        { "program, device gone again", true, false, true },
        { "plug-in, no device", false, false, false },
    };

    for (const auto& step : steps)
    {
        if (step.deviceOpen)
            openDevice();
        else
            closeDevice();

        // The first three steps share one editor, which shows the notice following the device;
        // only the plug-in step opens another.
        if (editor == nullptr || editor->isStandalone() != step.standalone)
            open (step.standalone);
        editor->updateAudioOutputNotice();

        EXPECT_EQ (infoArea().getNotice(), step.noticeShown ? PluginEditor::noAudioOutputNotice : juce::String()) << step.name;
        EXPECT_EQ (infoArea().label.getText(), infoArea().getNotice()) << step.name;
    }
}

TEST_F (AudioOutputNotice, HelpTextCoversTheNoticeWhichComesBackAfterIt)
{
    open (true);
    editor->setSize (PluginEditor::defaultWidth, PluginEditor::defaultHeight);
    editor->updateAudioOutputNotice();

    auto& info = infoArea();
    ASSERT_EQ (info.label.getText(), PluginEditor::noAudioOutputNotice);
    EXPECT_EQ (info.label.findColour (juce::Label::textColourId), InfoArea::noticeColour);
    // The notice has to fit its label at the default editor size, which is set above for this
    // reason.
    EXPECT_LE (info.label.getFont().getStringWidthFloat (PluginEditor::noAudioOutputNotice), (float) info.label.getWidth());

    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-no-audio-output");

    editor->sharedModeArea->setInfoText ("Drag a parameter onto a target to assign it");
    EXPECT_EQ (info.label.getText(), "Drag a parameter onto a target to assign it");
    EXPECT_EQ (info.label.findColour (juce::Label::textColourId), InfoArea::helpColour);

    editor->sharedModeArea->setInfoText ({});
    EXPECT_EQ (info.label.getText(), PluginEditor::noAudioOutputNotice);

    // A layout pass drops the help text, never the notice.
    editor->sharedModeArea->setInfoText ("Some help");
    // The width changes by one pixel because JUCE calls resized() only when the size differs.
    info.setBounds (info.getBounds().withWidth (info.getWidth() - 1));
    EXPECT_EQ (info.label.getText(), PluginEditor::noAudioOutputNotice);
}
}
}
