/*
 * Builds an XY pad module from the catalogue entry that belongs to its mode. The constructor
 * creates the labels in stages around initialise(), then forwards edits of the X, Y, Z and W
 * labels to labelListeners. The two create methods pass this object by reference to the processor
 * and the panel.
 */
#include "modules/Vwidget_XyPad.h"

#include "framework/ModuleParameterIds.h"
#include "framework/ParameterTable.h"
#include "modules/VwidgetGUI_XyPad.h"
#include "modules/VwidgetProcessor_XyPad.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::XYPad;

    const moduleids::ModuleIdentifiers& catalogueEntry (Vwidget_XyPad::xyMode mode)
    {
        // The name must be in the catalogue: the entry is returned by reference, so there is no
        // way to report a missing one.
        const auto* entry = moduleids::findInCatalogue (Vwidget_XyPad::typeNameOf (mode));
        jassert (entry != nullptr);
        return *entry;
    }
}

const juce::String& Vwidget_XyPad::typeNameOf (xyMode mode)
{
    // The clamp turns a mode beyond the last name into the last one, and a negative mode into the
    // first.
    return moduleids::xyPadTypeNames.getReference (juce::jlimit (0, moduleids::xyPadTypeNames.size() - 1, (int) mode));
}

Vwidget_XyPad::Vwidget_XyPad (const juce::String& id, xyMode padMode)
    : Vwidget (typeNameOf (padMode), id), mode (padMode)
{
    // Output n is the n-th label made: X and Y, the parameters and first processor, the
    // variant's own outputs, then "Velocity" last.
    const auto& labels = catalogueEntry (mode).customParameters;

    for (const auto& label : labels)
        if (juce::String (label.id) == ids::editableLabelX || juce::String (label.id) == ids::editableLabelY)
            addCustomParameter (label.id, label.defaultValue);

    initialise();

    // The lookup skips X and Y, which exist already, so no label is added twice.
    for (const auto& label : labels)
        if (getCustomParameter (label.id) == nullptr && juce::String (label.id) != ids::editableLabelV)
            addCustomParameter (label.id, label.defaultValue);

    // This has to follow the loop above, since Z and W do not exist before it. A variant without
    // one of these labels simply gets no callback for it.
    watchLabel (ids::editableLabelX, &Listener::xLabelChanged);
    watchLabel (ids::editableLabelY, &Listener::yLabelChanged);
    watchLabel (ids::editableLabelZ, &Listener::zLabelChanged);
    watchLabel (ids::editableLabelW, &Listener::wLabelChanged);

    for (const auto& label : labels)
        if (juce::String (label.id) == ids::editableLabelV)
            addCustomParameter (label.id, label.defaultValue);
}

Vwidget_XyPad::~Vwidget_XyPad()
{
    // The callbacks capture this and use labelListeners, which is destroyed before the base class,
    // so they are detached first.
    for (const auto* id : { ids::editableLabelX, ids::editableLabelY, ids::editableLabelZ, ids::editableLabelW })
        if (auto* label = getCustomParameter (id))
            label->onChange = nullptr;
}

void Vwidget_XyPad::watchLabel (const juce::String& customParameterId,
                                void (Listener::*callback) (Vwidget_XyPad&, const juce::String&))
{
    if (auto* label = getCustomParameter (customParameterId))
        label->onChange = [this, callback] (const juce::var& value)
        {
            const auto text = value.toString();
            // Capturing the text by reference works because the list calls its listeners before
            // this lambda returns.
            labelListeners.call ([this, callback, &text] (Listener& l) { (l.*callback) (*this, text); });
        };
}

std::vector<ParameterSpec> Vwidget_XyPad::getParameterSpecs()
{
    return makeParameterSpecs ({ { ids::posX, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                                 { ids::posY, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                                 { ids::onClick, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::toggleOn, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_XyPad::createProcessor()
{
    return std::make_unique<VwidgetProcessor_XyPad> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_XyPad::createPanel()
{
    return std::make_unique<VwidgetGUI_XyPad> (*this);
}
}
