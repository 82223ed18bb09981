/*
 * Gives the panel tests a real engine module with its panel, a temporary folder for samples and a
 * record of the action messages the panel sends. Tests act on the panel or the module's tree, then
 * pump the message loop until the expected state shows, because part of the panel's work arrives
 * as posted messages. A timer-driven helper answers modal alerts from inside that same loop.
 */
#pragma once

#include "engines/EnginePanel.h"
#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "constants/StateIds.h"
#include "support/DesktopMouse.h"
#include "support/Snapshots.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestWavFiles.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace vardel::test
{
    /** An engine module in a module host with its panel, the action messages the panel sent
        and a folder for sample files. */
    struct EnginePanelRig : juce::ActionListener
    {
        explicit EnginePanelRig (const juce::String& type, int width = 760)
        {
            module = host.createVwidget (type, "");

            if (module != nullptr)
                openPanel (width);
        }

        ~EnginePanelRig() override
        {
            /* The panel is destroyed after this body has run, so the rig has to stop listening
               while both still exist. */
            if (panel != nullptr)
                panel->removeActionListener (this);
        }

        void openPanel (int width = 760)
        {
            /* When a panel is reopened, the rig leaves the old one before reset deletes it. */
            if (panel != nullptr)
                panel->removeActionListener (this);

            auto created = module->createPanel();
            /* A successful cast leaves two owners for a moment, until release below gives the
               panel up. If the cast fails, created keeps the component and deletes it. */
            panel.reset (dynamic_cast<EnginePanel*> (created.get()));

            if (panel != nullptr)
                created.release();

            if (panel != nullptr)
            {
                panel->addActionListener (this);
                panel->setSize (width, 200);
            }
        }

        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        VardelSampleOscillatorSound& sound() { return soundOf (*module); }

        static VardelSampleOscillatorSound& soundOf (Vwidget& m)
        {
            if (auto* c = dynamic_cast<Vwidget_CoreEngine*> (&m)) return c->getSound();
            if (auto* v = dynamic_cast<Vwidget_Vehicle*> (&m)) return v->getSound();
            /* The reference cast throws std::bad_cast for a module that is none of the three
               engines. */
            return dynamic_cast<Vwidget_Morphane&> (m).getSound();
        }

        /** n short sine files named s0.wav .. in the rig's folder. */
        juce::StringArray writeSamples (int n, double seconds = 0.25)
        {
            juce::StringArray paths;

            /* With three files the last argument is 220, 440 and 660, so the samples differ in
               content as well as in name. */
            for (int i = 0; i < n; ++i)
                paths.add (writeSineWav (root.getRoot().getChildFile ("s" + juce::String (i) + ".wav"), 44100.0, 2, seconds,
                                         220.0 * (i + 1)).getFullPathName());

            return paths;
        }

        juce::ValueTree samplesNode() { return module->getSamplesTree()->tree; }
        juce::String counterText() { return panel->samplePicker.counterLabel.getText(); }

        /** Runs the message loop until the condition holds or the time is up. */
        template <typename Condition>
        static bool pumpUntil (Condition condition, int milliseconds = 2000)
        {
            /* Time is counted in pumps of 10 ms, not by a clock, so the default allows 200 pumps.
               The condition is tested before each pump and once more after the last. */
            for (int waited = 0; waited < milliseconds; waited += 10)
            {
                if (condition())
                    return true;

                DesktopMouse::pump (10);
            }

            return condition();
        }

        /** Drops the files on the waveform, as a file drag would. */
        void drop (const juce::StringArray& paths) { panel->waveform.filesDropped (paths, 0, 0); }

        /** The panel as shown on the desktop (the waveform draws only while showing). */
        juce::Image snapshot (const juce::String& name)
        {
            DesktopMouse desktop (*panel);
            DesktopMouse::pump (100);
            auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            writeSnapshot (image, name);
            return image;
        }

        /* Members are destroyed in reverse order: the panel goes before the host that made its
           module, and the folder goes last. */
        ScopedStudioRoot root;
        TestModuleHost host;
        Vwidget* module = nullptr;
        std::unique_ptr<EnginePanel> panel;
        juce::StringArray messages;
    };

    /** Presses one button of the next modal alert window once it is up. */
    class AlertButtonPresser : private juce::Timer
    {
    public:
        /* The timer fires only while the message loop runs, so a test can create the presser
           first, then open the dialog and pump. */
        explicit AlertButtonPresser (juce::String buttonText) : text (std::move (buttonText)) { startTimer (20); }

        bool pressed = false;
        juce::String title;

    private:
        void timerCallback() override
        {
            /* Index 0 is the frontmost modal component. If there is none, or it is not an alert,
               the next tick tries again. */
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

            if (alert == nullptr)
                return;

            for (auto* button : getAlertTextButtons (*alert))
            {
                if (button->getButtonText() == text)
                {
                    /* The timer stops before the click so that one presser answers one dialog. The
                       title is copied now because the alert may be gone afterwards. triggerClick
                       posts the click, so pressed turns true before the dialog has handled it and
                       callers have to pump a little longer. */
                    stopTimer();
                    title = alert->getName();
                    pressed = true;
                    button->triggerClick();
                    return;
                }
            }
        }

        juce::String text;
    };
}
