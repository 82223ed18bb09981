/*
 * Checks the module registry against the catalogue of module identifiers: each registered type is
 * created under several ids, and the parameter ids in its state tree are compared with those its
 * catalogue entry predicts. expectedIds builds the prediction and childIds reads the real list,
 * both in order, so a reordered parameter fails just as a missing one does. The remaining tests
 * cover names that must give no module, and the factory lookup on a small hand-made registry that
 * needs no real module.
 */
#include "framework/ModuleParameterIds.h"
#include "modules/ModuleRegistry.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "framework/VwidgetFactory.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::ModuleRegistry;
using vardel::VwidgetFactory;

namespace
{
// A node without a child of that type gives an empty list, because getChildWithName then returns
// an invalid tree with nothing to iterate over.
juce::StringArray childIds (const juce::ValueTree& node, const juce::Identifier& childrenType)
{
    juce::StringArray result;

    for (const auto& child : node.getChildWithName (childrenType))
        if (child.hasProperty (ids::id))
            result.add (child[ids::id].toString());

    return result;
}

// What the catalogue says a module of that type and id stores.
std::pair<juce::StringArray, juce::StringArray> expectedIds (const vardel::moduleids::ModuleIdentifiers& entry, const juce::String& id)
{
    // These three custom ids are expected ahead of the catalogue's own for every type, and the
    // comparison is sensitive to that order.
    juce::StringArray params, custom { "parent", "bounds", "renderstyle" };

    for (const auto& p : entry.parameters)
        if (p.onlyOnModuleId == nullptr || id == p.onlyOnModuleId)
            params.add (p.id);

    for (const auto& c : entry.customParameters)
        if (c.onlyOnModuleId == nullptr || id == c.onlyOnModuleId)
            custom.add (c.id);

    // Ids made from the module at run time, which the catalogue cannot list.
    if (entry.type == vardel::types::MacroControls)
        params.addArray ({ "Macro0", "Macro1", "Macro2" });
    else if (entry.type == vardel::types::MacroSlider)
        params.add (id);

    return { params, custom };
}

// Types that present themselves under another name than the one they are stored and created by.
juce::String displayedType (const juce::String& type)
{
    // Only getType() shows the other name; the type property in the state keeps the registered
    // one, which is why the test compares the two separately.
    return type == vardel::types::MacroSlider ? "Macro" : type;
}
}

TEST (VwidgetFactory, EveryRegisteredTypeCreatesItsModuleAsTheCatalogueSays)
{
    for (const auto& [type, creator] : ModuleRegistry::get())
    {
        SCOPED_TRACE (type);
        ASSERT_TRUE (vardel::types::allModuleTypes.contains (type));
        // The entry is dereferenced below, so a type the catalogue lacks has to end the test here.
        const auto* entry = vardel::moduleids::findInCatalogue (type);
        ASSERT_NE (entry, nullptr);

        for (const auto* id : { "Master", "AudioOut1", "master", "Module0" })
        {
            const auto module = ModuleRegistry::create (type, id);
            ASSERT_NE (module, nullptr);
            EXPECT_EQ (module->getType(), displayedType (type));
            EXPECT_EQ (module->getId(), id);
            EXPECT_EQ (module->getState()[ids::type].toString(), type);
            EXPECT_EQ (module->getState()[ids::version].toString(), entry->version);

            const auto [params, custom] = expectedIds (*entry, id);
            EXPECT_EQ (childIds (module->getState(), ids::PARAMS), params) << id;
            EXPECT_EQ (childIds (module->getState(), ids::CUSTOMPARAMS), custom) << id;
        }

        // Each call makes a module of its own: the two states are separate trees.
        const auto first = ModuleRegistry::create (type, "A0");
        const auto second = ModuleRegistry::create (type, "A0");
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        first->getState().setProperty ("marker", 1, nullptr);
        EXPECT_FALSE (second->getState().hasProperty ("marker")) << type;
    }
}

TEST (VwidgetFactory, NamesOutsideTheRegistryGiveNoModule)
{
    // Lookup goes by the exact name: differences in case, a trailing blank or an empty string all
    // miss.
    for (const auto* type : { "sine", "", "MasterFX", "COREENGINE", "Sine ", "Recorder" })
        EXPECT_EQ (ModuleRegistry::create (type, "X0"), nullptr) << type;

    // Types whose model class has not landed are not creatable either: no stand-ins.
    for (const auto& type : vardel::types::allModuleTypes)
        EXPECT_EQ (ModuleRegistry::create (type, "X0") != nullptr, ModuleRegistry::get().count (type) == 1) << type;
}

TEST (VwidgetFactory, LookupCallsTheCreatorWithTheIdAndPassesFailuresOn)
{
    const VwidgetFactory::Registry registry {
        { "Test", [] (const juce::String& id) { return std::make_unique<vardel::test::TestVwidget> ("Test", id, vardel::test::linearSpecs ({ "A" })); } },
        { "Broken", [] (const juce::String&) -> std::unique_ptr<vardel::Vwidget> { throw std::runtime_error ("no sound"); } },
    };

    const auto first = VwidgetFactory::createFrom (registry, "Test", "Test0");
    const auto second = VwidgetFactory::createFrom (registry, "Test", "Test0");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getId(), "Test0");
    // Two null pointers would compare equal, so this also fails when neither module has the
    // parameter.
    EXPECT_NE (first->getParameter ("A"), second->getParameter ("A"));
    EXPECT_EQ (VwidgetFactory::createFrom (registry, "test", "Test0"), nullptr);
    // An exception from a creator has to reach the caller instead of turning into a null result,
    // which stands for an unknown name.
    EXPECT_THROW (VwidgetFactory::createFrom (registry, "Broken", "Broken0"), std::runtime_error);
}
