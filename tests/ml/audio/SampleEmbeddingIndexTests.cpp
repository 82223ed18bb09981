/*
 * Writes small CSV files, builds an index from each and checks both the parsed rows and the
 * nearest-neighbour search over them. Rows become a list of paths in file order plus a map from
 * path to values, and search results refer to positions in that list. The distance is one minus
 * the inner product, so smaller is nearer and long vectors can give negative distances. One test
 * changes the numeric locale of the whole process and has to put it back.
 */
#include "ml/audio/SampleEmbeddingIndex.h"

#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <random>

using namespace vardel::test;
using vardel::ml::SampleEmbeddingIndex;

namespace
{
// The counter gives each call in this process a file name of its own, so no index can read the
// text of an earlier one.
std::string writeCsv (const juce::String& text)
{
    static int count = 0;
    const auto file = makeTemporaryFolder ("csv").getChildFile ("embeddings_full_paths" + juce::String (++count) + ".csv");
    writeRawFile (file, text);
    return file.getFullPathName().toStdString();
}
}

TEST (SampleEmbeddingIndex, ReadsRowsAsTheCsvCasesSay)
{
    // The rows cover one case each: a repeated path, a line without a comma, a path with no
    // values, a blank line, spaces and trailing letters around numbers, a path that itself has a
    // comma, and a last line without a line end.
    const auto csv = writeCsv ("path,v1,v2\n"
                               "a.wav,0.5,,1e-1,\r\n"
                               "only-path\n"
                               "b.wav,\n"
                               "\n"
                               "c.wav, 2.5x,  -3,abc,7\n"
                               "a.wav,1,2,3\n"
                               "d,e.wav,4\n"
                               "short.wav,9\n"
                               "last.wav,1,1,1");
    const SampleEmbeddingIndex index (csv);
    const auto& data = index.getData();

    // Rows without values are left out. The repeated a.wav stays in the list twice, at 1 and 3,
    // while the map has one entry for it, holding the later row.
    EXPECT_EQ (data.filePaths, (std::vector<std::string> { "path", "a.wav", "c.wav", "a.wav", "d", "short.wav", "last.wav" }));
    // The header isn't recognised as one: it is an ordinary row whose texts v1 and v2 read as 0.
    EXPECT_EQ (data.embeddingsByPath.at ("path"), (std::vector<float> { 0, 0 }));
    EXPECT_EQ (data.embeddingsByPath.at ("a.wav"), (std::vector<float> { 1, 2, 3 }));
    // A number is read as far as it goes, so 2.5x gives 2.5, and abc, with no number at its start,
    // gives 0.
    EXPECT_EQ (data.embeddingsByPath.at ("c.wav"), (std::vector<float> { 2.5f, -3, 0, 7 }));
    // There is no quoting: the path ends at the first comma, so e.wav becomes a value and reads as
    // 0.
    EXPECT_EQ (data.embeddingsByPath.at ("d"), (std::vector<float> { 0, 4 }));
    EXPECT_EQ (data.embeddingsByPath.at ("short.wav"), (std::vector<float> { 9 }));
    EXPECT_EQ (data.embeddingsByPath.count ("b.wav"), 0u);

    // The header row sets the dimension; longer rows are cut, the short one padded.
    EXPECT_TRUE (index.hasIndex());
    EXPECT_EQ (index.getDimension(), 2u);
    // Asking for 100 gives just the seven rows there are, the repeated path counted twice.
    const auto found = index.findNearest ({ 1.0f, 0.0f }, 100);
    ASSERT_EQ (found.size(), data.filePaths.size());
    EXPECT_EQ (found.front().second, 5u);   // short.wav: (9, 0)
    // The inner product is 1 * 9 + 0 * 0 = 9, so the distance is -8. Vectors aren't normalised
    // first.
    EXPECT_FLOAT_EQ (found.front().first, 1.0f - 9.0f);

    // With no later row to replace it, the first form of a.wav can be seen: the empty field in the
    // middle is a 0, the one after the last comma adds nothing.
    const SampleEmbeddingIndex first (writeCsv ("a.wav,0.5,,1e-1,"));
    EXPECT_EQ (first.getData().embeddingsByPath.at ("a.wav"), (std::vector<float> { 0.5f, 0.0f, 0.1f }));
}

TEST (SampleEmbeddingIndex, MissingOrValuelessFilesHaveNoIndex)
{
    // The constructor must not throw for a missing file; the caller learns of it from hasIndex.
    EXPECT_FALSE (SampleEmbeddingIndex ("/nonexistent/embeddings_full_paths.csv").hasIndex());
    EXPECT_FALSE (SampleEmbeddingIndex (writeCsv ("")).hasIndex());
    EXPECT_FALSE (SampleEmbeddingIndex (writeCsv ("a.wav\nb.wav,\n")).hasIndex());
}

TEST (SampleEmbeddingIndex, NumbersReadAlikeInAGermanNumericLocale)
{
    const auto folder = makeTemporaryFolder ("locale");
    juce::ChildProcess localedef;
    // The locale is built into a temporary folder, and LOCPATH points the C library there, so the
    // machine needn't have it installed.
    ASSERT_TRUE (localedef.start (juce::StringArray { "/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8",
                                                      folder.getChildFile ("de_DE.UTF-8").getFullPathName() }));
    // Reading to the end of the output also waits for the tool, so the locale files are there
    // before setlocale looks for them.
    localedef.readAllProcessOutput();
    ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    const auto* set = std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    // A null result means the locale couldn't be set. The test would then prove nothing, so it is
    // skipped.
    if (set == nullptr)
    {
        ::unsetenv ("LOCPATH");
        GTEST_SKIP() << "no German locale could be made here";
    }

    EXPECT_EQ (std::strtod ("0,5", nullptr), 0.5);   // the locale is in force
    // The file has to be read while the comma is the decimal sign. A parser that followed the
    // locale would stop at the point and read 0.5 as 0.
    const SampleEmbeddingIndex index (writeCsv ("a.wav,0.5,1.25e1\n"));
    // The locale belongs to the whole process, so it is reset before the check and before other
    // tests run.
    std::setlocale (LC_NUMERIC, "C");
    ::unsetenv ("LOCPATH");

    EXPECT_EQ (index.getData().embeddingsByPath.at ("a.wav"), (std::vector<float> { 0.5f, 12.5f }));
}

TEST (SampleEmbeddingIndex, NearestEqualsABruteForceInnerProduct)
{
    // The fixed seed gives the same rows and queries in each run with the same library.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<std::vector<float>> rows (500, std::vector<float> (8));
    juce::String text;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        text << "s" << (int) i << ".wav";
        for (auto& x : rows[i])
        {
            x = value (random);
            text << "," << juce::String (x, 9);
        }
        text << "\n";
    }
    const SampleEmbeddingIndex index (writeCsv (text));
    ASSERT_TRUE (index.hasIndex());

    for (int q = 0; q < 50; ++q)
    {
        std::vector<float> query (8);
        for (auto& x : query)
            x = value (random);

        std::vector<std::pair<float, size_t>> all;
        // The reference uses the values as parsed back, not the generated ones, so digits lost in
        // the text can't cause a difference.
        const auto& stored = index.getData();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& v = stored.embeddingsByPath.at (stored.filePaths[i]);
            float dot = 0;
            for (size_t d = 0; d < 8; ++d)
                dot += v[d] * query[d];
            // The row number is the second part of the pair, so the sort puts equal distances in
            // row order.
            all.emplace_back (1.0f - dot, i);
        }
        std::sort (all.begin(), all.end());

        for (const size_t k : { 1u, 10u })
        {
            const auto found = index.findNearest (query, k);
            ASSERT_EQ (found.size(), k);
            for (size_t i = 0; i < k; ++i)
            {
                EXPECT_EQ (found[i].second, all[i].second);
                // The distances may differ by rounding if the index adds the products in another
                // order; the row numbers must be the same.
                EXPECT_NEAR (found[i].first, all[i].first, 1e-5f);
            }
        }
    }
    // A count above the number of rows is cut to 500, while a query of 3 values against rows of 8
    // gives an empty result instead of an error.
    EXPECT_EQ (index.findNearest (std::vector<float> (8), 10000).size(), 500u);
    EXPECT_TRUE (index.findNearest (std::vector<float> (3), 1).empty());
}
