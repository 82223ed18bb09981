#pragma once

#include "constants/ComponentIds.h"
#include "constants/KeyCatalogues.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "framework/Vwidget.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_XyPad.h"
#include "support/DesktopMouse.h"
#include "support/Snapshots.h"
#include "support/TestModuleHost.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vardel::test
{
    inline const constants::KeyCatalogues& walkthroughKeys() { return constants::keyCatalogues(); }

    /** A component that takes clicks and counts them. */
    class ClickCounter : public juce::Component
    {
    public:
        explicit ClickCounter (const juce::String& id, juce::Colour colourToUse = juce::Colour (0xff3a4150))
            : colour (colourToUse)
        {
            setComponentID (id);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (colour);
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.setFont (14.0f);
            g.drawText (getComponentID(), getLocalBounds(), juce::Justification::centred, true);
        }

        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void mouseUp (const juce::MouseEvent&) override { ++releases; }

        juce::Colour colour;
        int presses = 0;
        int releases = 0;
    };

    /** The editor's places of the two pads, the recorder area and the preset browser page. */
    namespace places
    {
        inline const juce::Rectangle<int> presetBrowser { 16, 40, 330, 606 };
        inline const juce::Rectangle<int> leftPad { 380, 60, 300, 340 };
        inline const juce::Rectangle<int> rightPad { 720, 60, 300, 340 };
        inline const juce::Rectangle<int> recorderArea { 700, 470, 430, 150 };
        /** Relative to the preset browser page. */
        inline const juce::Rectangle<int> soundsTab { 170, 14, 140, 34 };
    }

    /** The editor as the walkthrough sees it: 1144 x 662, drawn through the product
        look-and-feel, holding XY pad panels of a module host and placeholders with the IDs the
        steps point at. */
    class EditorStandIn : public juce::Component
    {
    public:
        EditorStandIn()
        {
            setLookAndFeel (&lookAndFeel);
            setSize (width, height);
        }

        ~EditorStandIn() override
        {
            removeAllChildren();
            panels.clear();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff56617a), 0.0f, 0.0f, juce::Colour (0xff2c3342),
                                                     (float) getWidth(), (float) getHeight(), false));
            g.fillAll();
        }

        /** A pad panel of a new module of the type, with IDs as the built-in layout names
            them ("XYPad_0", "XYPad_1", ...), placed at the bounds. */
        VwidgetGUI_XyPad& addPad (const juce::String& type, juce::Rectangle<int> bounds)
        {
            int number = 0;
            while (host.getVwidget (type + "_" + juce::String (number)) != nullptr)
                ++number;

            const juce::ValueTree node (ids::VWIDGET, { { ids::type, type }, { ids::id, type + "_" + juce::String (number) } });
            auto* module = host.addVwidgetFromState (node);
            jassert (module != nullptr);
            panels.push_back (module->createPanel());
            auto* panel = dynamic_cast<VwidgetGUI_XyPad*> (panels.back().get());
            jassert (panel != nullptr);
            addAndMakeVisible (*panel);
            panel->setBounds (bounds);
            return *panel;
        }

        /** Deletes the pad panels on show (the old preset's), then adds one per type at the pad places. */
        void replacePads (const juce::StringArray& types)
        {
            for (auto& panel : panels)
                removeChildComponent (panel.get());
            panels.clear();

            const juce::Rectangle<int> padPlaces[] = { places::leftPad, places::rightPad, juce::Rectangle<int> (380, 430, 260, 200) };
            for (int i = 0; i < types.size() && i < 3; ++i)
                addPad (types[i], padPlaces[i]);
        }

        ClickCounter& addPlaceholder (const juce::String& id, juce::Rectangle<int> bounds, juce::Component* holder = nullptr)
        {
            placeholders.push_back (std::make_unique<ClickCounter> (id));
            auto& placeholder = *placeholders.back();
            (holder != nullptr ? *holder : *this).addAndMakeVisible (placeholder);
            placeholder.setBounds (bounds);
            return placeholder;
        }

        /** What the editor's window shows, with its children. */
        juce::Image snapshot (const juce::String& name)
        {
            auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
            writeSnapshot (image, name);
            return image;
        }

        static constexpr int width = 1144;
        static constexpr int height = 662;

        VardelStudio_LookAndFeel lookAndFeel;
        TestModuleHost host;
        std::vector<std::unique_ptr<VwidgetGUI>> panels;
        std::vector<std::unique_ptr<ClickCounter>> placeholders;
    };

    /** The centre of a component in the editor's coordinates. */
    inline juce::Point<float> centreOf (const juce::Component& editor, const juce::Component& c)
    {
        return editor.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
}
