// Prints the product's text-to-preset results for a query, one "preset<TAB>category" line each:
//
//   vardel_text_search [--model FILE] [--presets DIR] [--catalogue FILE]... [--top N] QUERY
//   vardel_text_search ... --queries TABLE [--require-share S]
//
// The defaults are the installed model, factory presets and package catalogues of the product
// data folder. With a table of "query<TAB>category" lines it prints, per query,
// "query<TAB>expected<TAB>hit|miss<TAB>first results" and the share of queries whose expected
// category is among the top N, and exits 1 when that share is below S.

#include "support/PresetTextSearch.h"

#include "core/DataFolders.h"
#include "core/PresetFolders.h"

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr << "usage: vardel_text_search [--model FILE] [--presets DIR] [--catalogue FILE]... [--top N]"
                     " (QUERY | --queries TABLE [--require-share S])\n";
        return 2;
    }
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    auto model = ::getEncoderModelFile();
    auto presets = ::getFactoryPresetFolder();
    juce::Array<juce::File> catalogues;
    juce::File table;
    juce::String query;
    size_t top = 3;
    double requiredShare = 0.0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));
        const bool hasValue = i + 1 < argc;
        const auto value = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[++i])); };

        if (argument == "--model" && hasValue)              model = value();
        else if (argument == "--presets" && hasValue)       presets = value();
        else if (argument == "--catalogue" && hasValue)     catalogues.add (value());
        else if (argument == "--queries" && hasValue)       table = value();
        else if (argument == "--top" && hasValue)           top = (size_t) juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--require-share" && hasValue) requiredShare = juce::String (argv[++i]).getDoubleValue();
        else if (argument.startsWith ("--") || query.isNotEmpty()) return usage();
        else                                                query = argument;
    }

    if (query.isEmpty() == (table == juce::File()))
        return usage();

    if (catalogues.isEmpty())
        catalogues = vardel::test::installedCatalogues();
    const auto categoryOf = vardel::test::readPresetCategories (catalogues);
    const auto category = [&categoryOf] (const juce::String& name)
    {
        const auto found = categoryOf.find (name);
        return found == categoryOf.end() ? juce::String ("?") : found->second;
    };

    const juce::TemporaryFile work;
    vardel::test::PresetTextSearch search (model, presets, work.getFile());
    if (! search.hasModel())
    {
        std::cerr << "no sentence encoder model at " << model.getFullPathName() << "\n";
        return 1;
    }

    if (query.isNotEmpty())
    {
        for (const auto& name : search.nearest (query, top))
            std::cout << name << "\t" << category (name) << "\n";
        return 0;
    }

    const auto cases = vardel::test::readQueryTable (table);
    int hits = 0;
    for (const auto& c : cases)
    {
        const auto found = search.nearest (c.query, top);
        bool hit = false;
        juce::StringArray shown;
        for (const auto& name : found)
        {
            hit = hit || category (name) == c.category;
            shown.add (name + " (" + category (name) + ")");
        }
        hits += hit ? 1 : 0;
        std::cout << c.query << "\t" << c.category << "\t" << (hit ? "hit" : "miss") << "\t" << shown.joinIntoString ("; ") << "\n";
    }

    const auto share = cases.empty() ? 0.0 : (double) hits / (double) cases.size();
    std::cout << hits << " of " << cases.size() << " queries (" << juce::String (share * 100.0, 1) << " %) find their category among the first "
              << top << ", over " << search.getPresetCount() << " presets\n";
    return share + 1e-9 >= requiredShare ? 0 : 1;
}
