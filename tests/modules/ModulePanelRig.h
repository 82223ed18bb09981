/*
 * Lets panel tests build a module, keep its panel alive, and check that a slider and a parameter
 * drive each other. A test takes a module from create, passes it to panelOf for the typed panel,
 * then hands module and slider to expectTwoWayBinding. That helper works through the host slot as
 * well, so a parameter with no linked slot fails it.
 */
#pragma once

#include "framework/Vwidget.h"
#include "panels/VwidgetGUI.h"
#include "support/TestModuleHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vardel::test
{
    /** A module host whose modules' panels the rig keeps. */
    struct PanelHost
    {
        Vwidget& create (const juce::String& type)
        {
            auto* module = host.createVwidget (type, "");
            jassert (module != nullptr);
            return *module;
        }

        template <typename Panel>
        Panel& panelOf (Vwidget& module)
        {
            panels.push_back (module.createPanel());
            /* Stored before the cast, the panel belongs to the vector; later push_backs move only
               the pointers, so the returned reference stays valid. */
            auto* panel = dynamic_cast<Panel*> (panels.back().get());
            jassert (panel != nullptr);
            return *panel;
        }

        test::TestModuleHost host;
        /* Declared after host, so the panels are destroyed before it. */
        std::vector<std::unique_ptr<VwidgetGUI>> panels;
    };

    /** Moving the control moves the host slot and the module parameter; moving the slot moves the control. */
    inline void expectTwoWayBinding (Vwidget& module, const juce::String& parameterId, juce::Slider& slider)
    {
        SCOPED_TRACE ((module.getId() + " " + parameterId).toStdString());
        auto* parameter = module.getParameter (parameterId);
        /* ASSERT leaves only this helper; the calling test carries on. */
        ASSERT_NE (parameter, nullptr);
        auto* slot = parameter->getLinkedHostParameter();
        ASSERT_NE (slot, nullptr);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (slider.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), range.end);

        const auto target = parameter->toOwnUnits (0.3f);
        slider.setValue (target, juce::sendNotificationSync);
        /* The tolerance is a thousandth of the span: for Volume, -96 to 12, that is 0.108. */
        EXPECT_NEAR (parameter->getDenormalisedValue(), target, 1.0e-3 * (range.end - range.start));
        EXPECT_NEAR (slot->getValue(), parameter->toNormalised (target), 1.0e-4);

        slot->setValueNotifyingHost (0.8f);
        EXPECT_NEAR (slider.getValue(), parameter->toOwnUnits (0.8f), 1.0e-3 * (range.end - range.start));
        EXPECT_NEAR (parameter->getDenormalisedValue(), parameter->toOwnUnits (0.8f), 1.0e-3 * (range.end - range.start));
    }
}
