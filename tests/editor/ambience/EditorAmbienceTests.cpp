/*
 * Drives the editor's ambience generator through the functions it binds, with the language model's
 * answers coming from a fake web service. A call to generateAmbience returns before the preset
 * exists, so the tests wait with runUntil, waitForJobs or runMessages before they look at results.
 * Those are read from records the fixture keeps, such as loaded presets, events, message boxes,
 * analytics and error reports. Small helpers pick single values out of a loaded state tree, and a
 * table of failure cases feeds one parameterised test.
 */
#include "constants/StateIds.h"
#include "editor/ambience/EditorAmbienceFixture.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
    // Labels and assets pair up by position, and an asset joins a category and a word with a
    // comma. The label in capitals is expected back as Wind, so the label checks also cover the
    // change of case.
    const std::string rainWindTrafficBirds =
        R"({"labels": ["rain", "WIND", "traffic", "birds"],
            "assets": ["rain general, rain", "wind general, wind", "ambience urban, traffic", "ambience birdsong, birds"]})";

    // A missing child gives an invalid ValueTree, on which JUCE allows further lookups that end in
    // a void value. A wrong id therefore reads as an empty value and does not crash.
    juce::ValueTree module (const juce::ValueTree& state, const juce::String& id)
    {
        return state.getChildWithName (ids::VWIDGETS).getChildWithProperty (ids::id, id);
    }

    juce::String custom (const juce::ValueTree& state, const juce::String& moduleId, const juce::String& property)
    {
        return module (state, moduleId).getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, property)[ids::value].toString();
    }

    juce::var parameter (const juce::ValueTree& state, const juce::String& moduleId, const juce::String& id)
    {
        return module (state, moduleId).getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, id)[ids::value];
    }

    // Follows the parameter's linkIndex to its slot in the PARAMS tree at the root of the state,
    // not the module's own PARAMS. Slot ids are padded to three digits: index 7 is looked up as
    // #007 and 42 as #042.
    juce::var linkedSlot (const juce::ValueTree& state, const juce::String& moduleId, const juce::String& id)
    {
        const auto link = module (state, moduleId).getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, id)[ids::linkIndex].toString();
        return state.getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, "#" + link.paddedLeft ('0', 3))[ids::value];
    }

    // The index counts from 0 while the widget ids count from 1, so index 1 is the label that goes
    // with Tab2CoreEngine0.
    juce::String tabLabel (const juce::ValueTree& state, int index)
    {
        return state.getChildWithName (ids::CUSTOMDATA).getChildWithName (ids::C_E_LABELS).getChildWithProperty ("index", index)["text"].toString();
    }

    // Builds a plan without any request, so a test can pick the engine of each layer. Give four
    // engines: past its end a StringArray yields an empty string, not an error.
    ml::AmbienceResult planWithEngines (const juce::StringArray& engines)
    {
        ml::AmbienceResult plan;
        const juce::StringArray labels { "Rain", "Wind", "Traffic", "Birds" };
        for (int i = 0; i < 4; ++i)
            plan.layers[(size_t) i] = { "/sounds/" + labels[i] + ".wav", labels[i], engines[i] };
        return plan;
    }
}

TEST_F (EditorAmbienceFixture, ATypedDescriptionLoadsTheAIPreset)
{
    rig.answerWith (rainWindTrafficBirds);

    EXPECT_TRUE (call ("generateAmbience", { "A rainy city street with birds" }).isUndefined());
    ASSERT_TRUE (runUntil ([this] { return count ("aagGenerationFinished") == 1; }));

    ASSERT_EQ (loaded.size(), 1u);
    const auto& [state, name] = loaded.front();
    EXPECT_EQ (name, "AI");
    EXPECT_TRUE (custom (state, "Tab1CoreEngine0", "SamplePaths").endsWith ("RAIN_Rain.wav"));
    EXPECT_TRUE (custom (state, "Tab4CoreEngine0", "SamplePaths").endsWith ("AMBBird_Birds.wav"));
    // Each pad names two layers, the Y axis first: layers 1 and 2 are on XYPad_0, layers 3 and 4
    // on XYPad_1.
    EXPECT_EQ (custom (state, "XYPad_0", "editableLabelY"), "Rain");
    EXPECT_EQ (custom (state, "XYPad_0", "editableLabelX"), "Wind");
    EXPECT_EQ (custom (state, "XYPad_1", "editableLabelY"), "Traffic");
    EXPECT_EQ (custom (state, "XYPad_1", "editableLabelX"), "Birds");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tabLabel (state, i), juce::StringArray ({ "Rain", "Wind", "Traffic", "Birds" })[i]);

    // The names are joined in the order they were sent, so an extra, missing or swapped event
    // fails this check too.
    EXPECT_EQ (eventNames(), std::string ("aagSetOpen,aagGenerationFinished"));
    EXPECT_EQ (events.front().second, juce::var (false));

    const auto queries = analytics.getEvents();
    ASSERT_EQ (queries.size(), 1u);
    EXPECT_EQ (queries[0].name, "Queried Text to Preset");
    EXPECT_EQ (queries[0].parameters["Succeeded"], "True");
    EXPECT_EQ (queries[0].parameters["Query"], "A rainy city street with birds");

    // The request went out with the delivered key, decrypted.
    ASSERT_EQ (rig.requestCount(), 1u);
    EXPECT_TRUE (rig.service.receivedAt ("/v1/messages")[0].hasLine ("x-api-key: " + delivered_key::plaintext.toStdString()));
    EXPECT_TRUE (takeReports().empty());
}

// Calls the loading step directly, and the preset is there as soon as it returns. Mode is held
// twice, in the tab's module and in the root slot it links to, and both must agree.
TEST_F (EditorAmbienceFixture, SamplerLayersGetModeZeroInTheirTabsAndSlots)
{
    ambience->loadAmbienceTemplatePreset ("night street", planWithEngines ({ "granular", "sampler", "other", "sampler" }));
    ASSERT_EQ (loaded.size(), 1u);
    const auto& state = loaded.front().first;
    for (int tab = 1; tab <= 4; ++tab)
    {
        const auto id = "Tab" + juce::String (tab) + "CoreEngine0";
        // The samplers are layers 2 and 4, so even tabs expect 0.0. Tab 3 has the engine "other"
        // and expects 0.5, the same as the granular layer in tab 1.
        const auto expected = tab % 2 == 0 ? 0.0 : 0.5;
        EXPECT_DOUBLE_EQ ((double) parameter (state, id, "Mode"), expected) << id;
        EXPECT_DOUBLE_EQ ((double) linkedSlot (state, id, "Mode"), expected) << id;
    }
}

TEST_F (EditorAmbienceFixture, ACancelSendsOneFinishAndTheLateResultDoesNothing)
{
    auto slow = FakeWebService::Reply::json (200, serviceEnvelope (rainWindTrafficBirds));
    slow.delayMs = 400;
    rig.service.route ("POST", "/v1/messages", slow);

    call ("generateAmbience", { "rain" });
    call ("cancelAmbienceGeneration");
    EXPECT_EQ (count ("aagGenerationFinished"), 1);
    // The delayed request has to end, and the message loop has to run after it, before the second
    // count means anything. Otherwise the check would pass simply because the late reply had not
    // been delivered yet.
    ASSERT_TRUE (waitForJobs());
    runMessages (100);
    EXPECT_EQ (count ("aagGenerationFinished"), 1);
    EXPECT_TRUE (loaded.empty());
}

TEST_F (EditorAmbienceFixture, OfTwoRequestsOnlyTheSecondLoads)
{
    // The description is part of the request body, so the handler can give each scene its own plan
    // and the loaded labels tell which one won.
    rig.service.route ("POST", "/v1/messages", [] (const FakeWebService::Received& request)
    {
        const auto second = request.body.find ("second") != std::string::npos;
        return FakeWebService::Reply::json (200, serviceEnvelope (second ? rainWindTrafficBirds
            : R"({"labels": ["a", "b", "c", "d"], "assets": ["rain general, rain", "rain general, rain", "rain general, rain", "rain general, rain"]})"));
    });

    call ("generateAmbience", { "first scene" });
    call ("generateAmbience", { "second scene" });
    ASSERT_TRUE (waitForJobs());
    ASSERT_TRUE (runUntil ([this] { return ! loaded.empty(); }));
    runMessages (100);
    ASSERT_EQ (loaded.size(), 1u);
    // Index 1 is Wind in the second plan but "b" in the first, so a preset from the first request
    // fails here.
    EXPECT_EQ (tabLabel (loaded.front().first, 1), "Wind");
    EXPECT_EQ (count ("aagGenerationFinished"), 1);
}

namespace
{
    // One row of the table for the Failures test. Rows are filled by position, so a new or moved
    // field means editing them all. An empty boxTitle means that no box is expected.
    struct FailureCase
    {
        const char* name;
        // Runs inside the test body, once the fixture is set up and before generateAmbience is
        // called, so it can still change the key, the content or the service's reply.
        std::function<void (EditorAmbienceFixture&)> arrange;
        juce::String description;
        juce::String category;          // empty: no report
        juce::String boxTitle;
        juce::String boxText;
        juce::String analyticsSucceeded; // empty: no query logged
        juce::StringArray events;
    };

    // The body is sent as it stands. A case wraps its plan in serviceEnvelope itself, or leaves
    // the envelope out to get a reply of the wrong shape.
    void answer (EditorAmbienceFixture& f, const std::string& body, int status = 200)
    {
        f.rig.service.route ("POST", "/v1/messages", FakeWebService::Reply::json (status, body));
    }

    const juce::String somethingWentWrong ("The AI Ambience Generator was unable to generate an ambience.");
    const juce::String tryAgain ("\n\nPlease try again later, or try adjusting your ambience description.");

    // The rows also pin the order of the checks. SignedOut lacks factory content as well, yet
    // expects the box about the service, so the key is looked at first. A missing or revoked key
    // logs no query, while the rows from NoFactoryContent on log "False". Every row expects
    // exactly one finish event and no aagSetOpen, whether or not a box is shown.
    std::vector<FailureCase> failureCases()
    {
        return {
            { "EmptyDescription", [] (auto&) {}, "", "", "", "", "", { "aagGenerationFinished" } },
            { "KeyRevoked", [] (auto& f) { f.deliveredKey = "revoked"; }, "rain", "KeyRevoked", "Update Required",
              "To continue using the AI Ambience Generator, please update Vardel Studio to the latest version.\n\nThis update includes important improvements and bug fixes.",
              "", { "aagGenerationFinished" } },
            { "NoKeyDelivered", [] (auto& f) { f.deliveredKey = juce::String(); }, "rain", "", "Unable to Generate an Ambience",
              "The AI Ambience Generator needs the language-model service, and the service you are signed in to does not provide one.\n\n"
              "Presets, pads, recording and the library work without it.",
              "", { "aagGenerationFinished" } },
            { "SignedOut", [] (auto& f) { f.deliveredKey = std::nullopt; f.factoryContent = false; }, "rain", "", "Unable to Generate an Ambience",
              "The AI Ambience Generator needs the language-model service, and the service you are signed in to does not provide one.\n\n"
              "Presets, pads, recording and the library work without it.",
              "", { "aagGenerationFinished" } },
            { "NoFactoryContent", [] (auto& f) { f.factoryContent = false; }, "rain", "NoFactoryAssets", "Unable to Generate an Ambience",
              "Insufficient audio content to generate the desired Ambience. Please download the Factory Content from your library.",
              "False", { "aagGenerationFinished" } },
            { "ServiceError", [] (auto& f) { answer (f, R"({"type": "error"})", 529); }, "rain", "AnthropicAPI", "Something went wrong",
              somethingWentWrong + "\n\nError: Unexpected content structure in JSON returned by Anthropic API" + tryAgain, "False",
              { "aagGenerationFinished" } },
            { "MalformedPlan", [] (auto& f) { answer (f, serviceEnvelope (R"({"labels": []})")); }, "rain", "LLMJsonParse",
              "Something went wrong", somethingWentWrong + "\n\nError: Error parsing JSON Labels returned by LLM" + tryAgain, "False",
              { "aagGenerationFinished" } },
            { "NotHexadecimalKey", [] (auto& f) { f.deliveredKey = delivered_key::iv + "zz00"; }, "rain", "Other", "Something went wrong",
              somethingWentWrong + "\n\nError: Input string contains invalid hexadecimal characters." + tryAgain, "False",
              { "aagGenerationFinished" } },
            { "NoPaths", [] (auto& f) { f.rig.generator->getCatalogue().clearAssets(); answer (f, serviceEnvelope (rainWindTrafficBirds)); },
              "rain", "Generation", "Unable to Generate an Ambience",
              "Insufficient audio content to generate the desired Ambience. Please download additional content from Your Library or try another prompt.",
              "False", { "aagGenerationFinished" } },
        };
    }

    class Failures : public EditorAmbienceFixture, public ::testing::WithParamInterface<FailureCase> {};
}

TEST_P (Failures, CategoryBoxAnalyticsAndEvents)
{
    const auto& c = GetParam();
    c.arrange (*this);

    call ("generateAmbience", { c.description });
    // A timeout is not checked here, because the event list below then differs from the row and
    // fails. The second wait lets running work end before reports and analytics are read.
    runUntil ([this] { return count ("aagGenerationFinished") > 0; });
    waitForJobs();

    EXPECT_EQ (eventNames(), c.events.joinIntoString (",").toStdString());
    EXPECT_TRUE (loaded.empty());

    const auto reported = takeReports();
    if (c.category.isEmpty())
    {
        EXPECT_TRUE (reported.empty());
    }
    else
    {
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_EQ (reported[0].logger, "editor.performT2P");
        EXPECT_EQ (reported[0].message, "T2PFailed::" + c.category);
        EXPECT_EQ (reported[0].level, ErrorReport::Level::error);
        EXPECT_TRUE (reported[0].contexts.count ("t2p_result") == 1);
    }

    if (c.boxTitle.isEmpty())
    {
        EXPECT_TRUE (boxes.empty());
    }
    else
    {
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].options.getTitle(), c.boxTitle);
        EXPECT_EQ (boxes[0].options.getMessage(), c.boxText);
        EXPECT_EQ (boxes[0].options.getIconType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (boxes[0].options.getAssociatedComponent(), &owner);
    }

    const auto logged = analytics.getEvents();
    if (c.analyticsSucceeded.isEmpty())
    {
        EXPECT_TRUE (logged.empty());
    }
    else
    {
        ASSERT_EQ (logged.size(), 1u);
        EXPECT_EQ (logged[0].parameters["Succeeded"], c.analyticsSucceeded);
    }
}

// The row's name ends the test name, as in CategoryBoxAnalyticsAndEvents/KeyRevoked. GoogleTest
// allows only ASCII letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P (EditorAmbience, Failures, ::testing::ValuesIn (failureCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorAmbienceFixture, NoModelAndAPreparingGenerator)
{
    // No model file: the missing-model box and report, and nothing is sent.
    rig.withModel = false;
    // The fixture already made a generator and an ambience, so a changed rig setting needs both
    // made again, in this order, and the new ambience bound before call is used.
    rig.make (sounds);
    ambience = make();
    ambience->bind (functions);
    call ("generateAmbience", { "rain" });
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].options.getTitle(), "Unable to Generate an Ambience");
    EXPECT_EQ (boxes[0].options.getMessage(),
               "AI Ambience Generator is missing critical files.\nPlease reinstall using the latest Vardel Studio installer.");
    EXPECT_EQ (boxes[0].width, 548);
    EXPECT_EQ (boxes[0].height, 175);
    const auto reported = takeReports();
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].message, "T2PFailed::MissingModel");
    EXPECT_EQ (reported[0].contexts.at ("t2p_result").at ("prompt"), "rain");
    EXPECT_EQ (eventNames(), std::string ("aagGenerationFinished"));
    EXPECT_EQ (rig.requestCount(), 0u);

    // A generator still loading: the description waits for the load, then is generated.
    std::atomic<bool> release { false };
    rig.withModel = true;
    // Holds the loading thread until release is set, which is why the flag is atomic. The lambda
    // refers to a local variable, so keep the checks before release = true non-fatal: an ASSERT
    // would leave the test while the loader still reads it.
    rig.promptLookup = [&release, this] (const char* name)
    {
        while (! release)
            juce::Thread::sleep (5);
        return rig.embedded (name);
    };
    // With false, make returns while the load is still held up. Waiting for the load here would
    // never end, since release is set later on this same thread.
    rig.make (sounds, {}, false);
    ambience = make();
    ambience->bind (functions);
    boxes.clear();
    events.clear();
    call ("generateAmbience", { "rain" });
    runMessages (200);
    EXPECT_EQ (eventNames(), std::string());
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (rig.requestCount(), 0u);
    release = true;
    EXPECT_TRUE (rig.generator->waitForThreadToExit (5000));
    ASSERT_TRUE (runUntil ([this] { return count ("aagGenerationFinished") == 1; }));
    EXPECT_EQ (rig.requestCount(), 1u);
}

TEST_F (EditorAmbienceFixture, FailedPopUpsActOnTheirButtons)
{
    ambience->showAmbienceGenerationFailedPopUp();
    ambience->showAmbienceGenerationFailedPopUp();
    ambience->showMissingFactoryAssetsPopUp();
    ambience->showAmbienceGenerationUpdatePopup();
    ASSERT_EQ (boxes.size(), 4u);
    EXPECT_EQ (boxes[0].width, 548);
    EXPECT_EQ (boxes[0].height, 190);
    EXPECT_EQ (boxes[2].width, 464);
    EXPECT_EQ (boxes[3].width, 400);
    EXPECT_EQ (boxes[3].height, 234);
    // This is counted before any button is pressed, so it comes from showing a box and not from an
    // answer.
    EXPECT_EQ (dismissedVersionsForgotten, 1);

    // The boxes are recorded, so the test answers them itself by passing a button number to
    // onClose. Four answers lead to three aagSetOpen events.
    boxes[0].onClose (1);
    boxes[1].onClose (0);
    boxes[2].onClose (1);
    boxes[3].onClose (0);
    EXPECT_EQ (packagesShown, juce::StringArray ({ "T2PAmbience01", "DIZadozed" }));
    EXPECT_EQ (versionChecks, 1);
    ASSERT_EQ (eventNames(), std::string ("aagSetOpen,aagSetOpen,aagSetOpen"));
    EXPECT_EQ (events[0].second, juce::var (true));
    EXPECT_EQ (events[1].second, juce::var (false));
    EXPECT_EQ (events[2].second, juce::var (false));
}

TEST_F (EditorAmbienceFixture, QueriesShorterThanThreeCharactersAreNotLogged)
{
    ambience->logAmbienceQuery ("ab", false);
    // Three characters are enough: this string has three, in five UTF-8 bytes, and is the one
    // query logged.
    ambience->logAmbienceQuery (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), false);
    ASSERT_EQ (analytics.getEvents().size(), 1u);
}

TEST_F (EditorAmbienceFixture, HelpTextsFollowTheAvailability)
{
    call ("showAmbienceGeneratorInfo", { "prompt" });
    rig.generator->notifyAvailabilityStatus (false);
    ASSERT_TRUE (runUntil ([this] { return count ("aagAvailabilityChanged") == 1; }));
    EXPECT_FALSE ((bool) call ("getAmbienceGeneratorAvailability"));

    // A progress callback of the paused generator becomes the estimate.
    ambience->preparationProgress (3, 10, "Analysing");
    call ("showAmbienceGeneratorInfo", { "prompt" });
    call ("showAmbienceGeneratorInfo", { "cancel" });
    call ("showAmbienceGeneratorInfo", { "unknown" });

    ASSERT_EQ (helpTexts.size(), 4);
    EXPECT_TRUE (helpTexts[0].startsWith ("Describe the ambience you want"));
    // Step 3 of 10 is put together as "Analysing (3/10)", and the event's progress field carries
    // the same text.
    EXPECT_EQ (helpTexts[1], "AI Ambience Generation is temporarily paused for embedding analysis. Estimated time remaining: Analysing (3/10)");
    EXPECT_EQ (helpTexts[2], "Stop generating. The current preset stays loaded");
    EXPECT_EQ (helpTexts[3], "");
    EXPECT_EQ (events.back().second["progress"], "Analysing (3/10)");

    rig.generator->notifyAvailabilityStatus (true);
    ASSERT_TRUE (runUntil ([this] { return (bool) call ("getAmbienceGeneratorAvailability"); }));
    // Progress is passed on only while the generator is paused. Once it is available again, step 4
    // must add no event.
    const auto before = events.size();
    ambience->preparationProgress (4, 10, "Analysing");
    EXPECT_EQ (events.size(), before);
}
