/*
 * Derives two views from the help text pairs, an ordered list of identifiers and a map for lookup,
 * and serves both from one static object. The accessors and the lookup go through helpTexts(), so
 * whichever is called first builds both views.
 */
#include "constants/ComponentHelpTexts.h"

namespace vardel::onboarding
{
namespace
{
    struct HelpTexts
    {
        juce::StringArray names;
        std::map<juce::String, juce::String> texts;
    };

    const HelpTexts& helpTexts()
    {
        // Building both views in one initialiser keeps them in step: C++ runs it once, and a
        // concurrent first caller waits for it.
        static const HelpTexts catalogue = []
        {
            const auto& pairs = constants::componentHelpTextPairs();
            HelpTexts built;
            initialiseHelpComponentNames (built.names, pairs);
            built.texts = buildHelpTextMap (pairs);
            return built;
        }();

        return catalogue;
    }
}

juce::StringArray& initialiseHelpComponentNames (juce::StringArray& names, const std::vector<constants::HelpTextPair>& pairs)
{
    names.clear();
    names.ensureStorageAllocated ((int) pairs.size());

    for (const auto& pair : pairs)
        names.add (pair.componentId);

    return names;
}

std::map<juce::String, juce::String> buildHelpTextMap (const std::vector<constants::HelpTextPair>& pairs)
{
    std::map<juce::String, juce::String> texts;

    // emplace leaves an existing key alone, whereas operator[] with assignment would let the last
    // text win. Pairs (A, "one"), (A, "two") give A the text "one", while the name list holds A
    // twice.
    for (const auto& pair : pairs)
        texts.emplace (pair.componentId, pair.text);

    return texts;
}

const juce::StringArray& helpComponentNames()
{
    return helpTexts().names;
}

const std::map<juce::String, juce::String>& helpTextMap()
{
    return helpTexts().texts;
}

juce::String getComponentHelpText (const juce::String& componentId)
{
    // Every listed identifier is a key of the map and every key is listed, so the map alone
    // answers whether an identifier has a text.
    const auto& texts = helpTexts().texts;
    // find does not insert, so asking for an unknown identifier leaves the shared map unchanged.
    const auto found = texts.find (componentId);
    return found != texts.end() ? found->second : juce::String();
}
}
