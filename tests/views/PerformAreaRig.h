#pragma once

#include "constants/StateIds.h"
#include "core/PresetFolders.h"
#include "panels/VwidgetGUI.h"
#include "modules/ModuleRegistry.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "views/PerformanceArea.h"

#include <map>
#include <memory>
#include <vector>

namespace vardel::test
{
    /** Places the panels of the area's modules the way the shared mode area does: a panel for
        every module of an area type whose "parent" is 1, removed with its module. */
    class PanelPlacer : public VwidgetAudioProcessor::VListener
    {
    public:
        PanelPlacer (VwidgetAudioProcessor& h, PerformanceArea& a) : host (h), area (a) { host.addListener (this); }
        ~PanelPlacer() override { host.removeListener (this); }

        void vwidgetAdded (Vwidget* module) override
        {
            // The stored type: a macro slider presents itself as "Macro".
            const auto type = module->getState()[ids::type].toString();
            if (! area.moduleTypes.contains (type))
                return;

            auto* parent = module->getCustomParameter (ids::parentCustomParameter);
            if (parent == nullptr || (int) parent->getValue() != area.areaParentId)
                return;

            auto panel = VwidgetGUI::createFor (*module);
            panel->setComponentID (module->getId());
            const juce::Rectangle<int> bounds = type.contains ("XYPad") ? juce::Rectangle<int> (0, 0, 240, 280)
                                              : type.contains ("MacroSlider") ? juce::Rectangle<int> (0, 0, 86, 96)
                                                                              : juce::Rectangle<int> (0, 0, 76, 96);
            area.addModuleComponent (*panel, bounds);
            panels[module->getId()] = std::move (panel);
        }

        void vwidgetRemoved (Vwidget* module) override { panels.erase (module->getId()); }

        VwidgetAudioProcessor& host;
        PerformanceArea& area;
        std::map<juce::String, std::unique_ptr<VwidgetGUI>> panels;
    };

    /** The action messages the area sends. */
    struct ActionLog : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    /** A perform area over a test host, in a fresh data root with an empty templates folder;
        alerts are caught, not shown. */
    struct PerformAreaRig
    {
        PerformAreaRig()
        {
            templates.createDirectory();
            area = std::make_unique<PerformanceArea> (customData(), host, juce::StringArray { "MacroSlider", "XYPad", "XYPadPeak",
                                                                                             "XYPad4Zone", "XYPadDistance", "XYPadPolar",
                                                                                             "TriggerButton" });
            area->setSize (600, 300);
            area->showAlert = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> done)
            {
                alerts.push_back (options);
                answers.push_back (std::move (done));
            };
            area->addActionListener (&actions);
            placer = std::make_unique<PanelPlacer> (host, *area);
        }

        ~PerformAreaRig()
        {
            placer.reset();
            area->removeActionListener (&actions);
            area.reset();
        }

        juce::ValueTree customData() { return host.getParameterManager().getState().getChildWithName (ids::CUSTOMDATA); }

        /** What the shared mode area's add does: a module of the type, in this area. */
        juce::String addModule (const juce::String& type)
        {
            const auto id = type + "-" + juce::Uuid().toString();
            auto module = ModuleRegistry::create (type, id);
            auto* parent = module->getCustomParameter (ids::parentCustomParameter);
            parent->node.setProperty (parent->property, area->areaParentId, nullptr);
            module->writeParametersToState();
            host.addVwidgetFromState (module->getState().createCopy());
            return id;
        }

        /** Picks the item as the user would and answers the question, if one comes. */
        void choose (int itemId, int answer = 0)
        {
            const auto asked = alerts.size();
            area->layoutSelector.setSelectedId (itemId, juce::sendNotificationSync);
            if (alerts.size() > asked)
                answers.back() (answer);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }

        juce::StringArray hostIds() const
        {
            juce::StringArray result;
            for (auto* module : host.getVwidgets())
                result.add (module->getId());
            return result;
        }

        ScopedStudioRoot root;
        juce::File templates { getFactoryTemplateFolder() };
        TestModuleHost host;
        std::unique_ptr<PerformanceArea> area;
        std::unique_ptr<PanelPlacer> placer;
        ActionLog actions;
        std::vector<juce::MessageBoxOptions> alerts;
        std::vector<std::function<void (int)>> answers;
    };
}
