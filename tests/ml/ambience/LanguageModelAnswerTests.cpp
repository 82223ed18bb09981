/*
 * Checks how the answer of the language model service becomes a result or an error. A table of
 * prepared HTTP replies is served by a fake web service, and generateAmbience runs against each
 * one, its status, message and details being compared with the row. Status 0 is success, 3 covers
 * the transport, the envelope and the stop reason, and 4 covers the JSON text that the model wrote
 * inside a good envelope. Two further tests call parseAmbienceAnswer directly for inputs that need
 * no server, and the last follows redirects between two fake services.
 */
#include "ml/ambience/LanguageModelService.h"
#include "support/AmbienceFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace vardel::test;
using namespace vardel::ml;
using Reply = FakeWebService::Reply;

namespace
{
    // The second label is in capitals on purpose: the table test looks for WIND in the reply body
    // and then expects the label of layer 1 to come back as "Wind".
    const std::string plan = R"({"labels": ["rain", "WIND", "traffic", "birds"], "assets": ["a", "b", "c", "d"]})";

    // The type is spliced in unescaped, so it must hold nothing that JSON would need to escape.
    // The body is valid JSON without a "content" member, which is why the rows for failed HTTP
    // statuses expect the message about content structure and not a parse error.
    std::string errorBody (const std::string& type)
    {
        return R"({"type": "error", "error": {"type": ")" + type + R"(", "message": "Something failed"}})";
    }

    // One row of the table. The message must match exactly, while details lists only the keys a
    // row cares about: further keys in the result are not reported, except on success, where the
    // details must be empty.
    struct AnswerCase
    {
        const char* name;
        Reply reply;
        int status;
        std::string message;
        std::map<std::string, std::string> details;   // "*" : present, any value
    };

    // Takes raw JSON for the content member, so a row can give it a wrong shape such as [] or two
    // elements. For replies whose shape is right and whose text matters, model() is used instead.
    Reply withContent (const std::string& contentJson, const std::string& stopReason = "end_turn")
    {
        return Reply::json (200, R"({"content": )" + contentJson + R"(, "stop_reason": ")" + stopReason + R"("})");
    }

    Reply model (const std::string& text, const std::string& stopReason = "end_turn")
    {
        return Reply::json (200, serviceEnvelope (text, stopReason));
    }

    // The reply is taken by value, so the delay is set on a copy and the caller's reply keeps its
    // own.
    Reply delayed (Reply reply, int ms) { reply.delayMs = ms; return reply; }

    std::vector<AnswerCase> answerCases()
    {
        Reply silent = Reply::json (200, "{}");
        silent.silent = true;
        // The announced length is that of the full body, but only 20 bytes are sent. The text is a
        // valid plan, so the cut alone can make this row fail.
        Reply cut = model (plan);
        cut.cutAfterBytes = 20;
        Reply rateLimited = Reply::json (429, errorBody ("rate_limit_error"));
        // Together with the check for a single request, this header shows that the generator
        // reports a 429 at once and does not wait 30 seconds to try again.
        rateLimited.headers = { { "Retry-After", "30" } };

        // Far beyond the 512 levels named in the expected error. It is used twice, once as the
        // whole envelope (status 3) and once as the model's text (status 4), so both parsing steps
        // must refuse the depth with an error instead of recursing to the end of the stack.
        const auto nested = std::string (100000, '[');
        // Four layers are needed, so three entries and five entries are both refused: a surplus is
        // not cut off. In each of these texts only one of the two lists has the wrong length,
        // which ties the expected message to that list. A missing list counts as one of length 0.
        const auto threeLabels = R"({"labels": ["a", "b", "c"], "assets": ["w", "x", "y", "z"]})";
        const auto fiveLabels = R"({"labels": ["a", "b", "c", "d", "e"], "assets": ["w", "x", "y", "z"]})";
        const auto fiveAssets = R"({"labels": ["a", "b", "c", "d"], "assets": ["v", "w", "x", "y", "z"]})";

        return {
            { "Plan", model (plan), 0, "", {} },
            { "NumbersAsLabels", model (R"({"labels": [1, 2.5, 3, 4], "assets": ["a", "b", "c", "d"]})"), 0, "", {} },
            { "AfterThreeSeconds", delayed (model (plan), 3000), 0, "", {} },
            { "EnvelopeNotJson", Reply::json (200, "this is not JSON"), 3, "Error parsing JSON returned by Anthropic API.",
              { { "statusCode", "200" }, { "responseString", "this is not JSON" }, { "parseErrorMessage", "*" } } },
            { "EnvelopeNestedTooDeeply", Reply::json (200, nested), 3, "Error parsing JSON returned by Anthropic API.",
              { { "statusCode", "200" }, { "parseErrorMessage", "JSON nested deeper than 512 levels" } } },
            { "NoContentElement", withContent ("[]"), 3, "Unexpected content structure in JSON returned by Anthropic API",
              { { "statusCode", "200" }, { "responseString", "*" } } },
            { "TwoContentElements", withContent (R"([{"text": "{}"}, {"text": "{}"}])"), 3,
              "Unexpected content structure in JSON returned by Anthropic API", { { "statusCode", "200" } } },
            { "Refusal", model (plan, "refusal"), 3, "Claude refused the request",
              { { "statusCode", "200" }, { "stopReason", "refusal" }, { "responseString", "*" } } },
            { "MaxTokensWithCompleteContent", model (plan, "max_tokens"), 3, "Claude response was truncated due to max_tokens limit",
              { { "statusCode", "200" }, { "stopReason", "max_tokens" } } },
            { "ModelTextNotJson", model ("Here are your layers"), 4, "Error parsing JSON returned by LLM.",
              { { "rawJsonText", "Here are your layers" }, { "parseErrorMessage", "*" }, { "statusCode", "200" } } },
            { "ModelTextNestedTooDeeply", model (nested), 4, "Error parsing JSON returned by LLM.",
              { { "parseErrorMessage", "JSON nested deeper than 512 levels" } } },
            { "ThreeLabels", model (threeLabels), 4, "Error parsing JSON Labels returned by LLM",
              { { "expectedLayerCount", "4" }, { "actualLabelCount", "3" }, { "rawJsonText", threeLabels }, { "statusCode", "200" } } },
            { "FiveLabels", model (fiveLabels), 4, "Error parsing JSON Labels returned by LLM", { { "actualLabelCount", "5" } } },
            { "FiveAssets", model (fiveAssets), 4, "Error parsing JSON Assets returned by LLM",
              { { "expectedLayerCount", "4" }, { "actualAssetCount", "5" } } },
            { "NoLabels", model (R"({"assets": ["w", "x", "y", "z"]})"), 4, "Error parsing JSON Labels returned by LLM",
              { { "actualLabelCount", "0" } } },
            { "Status400", Reply::json (400, errorBody ("invalid_request_error")), 3,
              "Unexpected content structure in JSON returned by Anthropic API",
              { { "statusCode", "400" }, { "responseString", errorBody ("invalid_request_error") } } },
            { "Status429", rateLimited, 3, "Unexpected content structure in JSON returned by Anthropic API", { { "statusCode", "429" } } },
            { "Status500", Reply::json (500, errorBody ("api_error")), 3, "Unexpected content structure in JSON returned by Anthropic API",
              { { "statusCode", "500" } } },
            { "Status503", Reply::json (503, errorBody ("api_error")), 3, "Unexpected content structure in JSON returned by Anthropic API",
              { { "statusCode", "503" } } },
            { "Status529", Reply::json (529, errorBody ("overloaded_error")), 3,
              "Unexpected content structure in JSON returned by Anthropic API", { { "statusCode", "529" } } },
            // A body shorter than its announced length is no answer.
            { "CutBody", cut, 3, "Invalid stream from Anthropic API", { { "statusCode", "*" } } },
            { "NoAnswer", silent, 3, "Invalid stream from Anthropic API", { { "statusCode", "0" } } },
        };
    }

    class AnswerTable : public ::testing::TestWithParam<AnswerCase> {};
}

// Runs one row through the whole path from request to result. The time is taken around the call so
// that a row whose service never answers is also held to an upper limit.
TEST_P (AnswerTable, StatusMessageAndDetails)
{
    const auto& c = GetParam();
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({});
    rig.service.route ("POST", "/v1/messages", c.reply);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = generator.generateAmbience ("city rain");
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_EQ (result.status, c.status);
    EXPECT_EQ (result.message.toStdString(), c.message);
    for (const auto& [key, value] : c.details)
    {
        const auto found = result.details.find (key);
        // This has to be an ASSERT, because the next step dereferences the iterator. With EXPECT a
        // missing key would go on to read through end().
        ASSERT_NE (found, result.details.end()) << key;
        if (value != "*")
        {
            EXPECT_EQ (found->second, value) << key;
        }
    }
    if (c.status == 0)
    {
        EXPECT_TRUE (result.details.empty());
        // Only two kinds of plan succeed in the table. Those with "WIND" give "Wind", so the
        // capitals are lowered after the first letter; the other has the number 2.5 as its second
        // label, which must be turned into the text "2.5" and not be refused.
        EXPECT_EQ (result.layers[1].label, c.reply.body.find ("WIND") != std::string::npos ? "Wind" : "2.5");
    }
    // Holds for failures as well: no row, whether 429, 5xx, cut or silent, may lead to a second
    // request.
    EXPECT_EQ (rig.requestCount(), 1u);
    // curl gives up on a silent service after its 10 s low-speed limit (about 16 s in all here).
    EXPECT_LT (elapsed, 20000.0);
}

INSTANTIATE_TEST_SUITE_P (LanguageModelAnswer, AnswerTable, ::testing::ValuesIn (answerCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LanguageModelAnswer, NoStreamIsAnInvalidStream)
{
    try
    {
        // A bare nullptr would fit any pointer parameter, and parseAmbienceAnswer also takes a
        // ServiceResponse pointer, so the cast states which kind of null is meant.
        parseAmbienceAnswer (static_cast<juce::InputStream*> (nullptr), 0);
        FAIL() << "no exception";
    }
    catch (const AnthropicAPIException& e)
    {
        EXPECT_STREQ (e.what(), "Invalid stream from Anthropic API");
        EXPECT_EQ (e.getDetails().at ("statusCode"), "0");
    }
}

TEST (LanguageModelAnswer, RefusalIsReportedBeforeMalformedContent)
{
    // The content is a string where an array is expected, so this answer has two faults. The stop
    // reason must be looked at first, or a refusal would be reported as an unexpected content
    // structure.
    const ServiceResponse response { true, 200, R"({"stop_reason": "refusal", "content": "none"})" };
    // The inner catch checks the text and then throws again, so that EXPECT_THROW still sees the
    // exception and can check its type.
    EXPECT_THROW (
        {
            try { parseAmbienceAnswer (&response); }
            catch (const AnthropicAPIException& e) { EXPECT_STREQ (e.what(), "Claude refused the request"); throw; }
        },
        AnthropicAPIException);
}

// A redirect within the service is followed; one to another host gets neither the request nor the key.
TEST (LanguageModelAnswer, RedirectsStayWithinTheConfiguredOrigin)
{
    FakeWebService elsewhere;
    elsewhere.route ("POST", "/v1/messages", Reply::json (200, serviceEnvelope (plan)));

    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({});

    // Status 307 keeps the method and the body, so a redirect that is followed arrives as a POST
    // again and matches the POST routes set here.
    Reply away = Reply::json (307, "{}");
    away.headers = { { "Location", elsewhere.getOrigin().toStdString() + "/v1/messages" } };
    rig.service.route ("POST", "/v1/messages", away);

    const auto refused = generator.generateAmbience ("rain");
    EXPECT_EQ (refused.status, 3);
    // The redirect itself becomes the answer when it is not followed: its 307 is reported, and its
    // body "{}" has no content to read.
    EXPECT_EQ (refused.details.at ("statusCode"), "307");
    EXPECT_TRUE (elsewhere.received().empty());

    Reply within = Reply::json (307, "{}");
    within.headers = { { "Location", "/v1/moved" } };
    // The same path is routed again, so the second call meets the relative redirect instead of the
    // one to the other host.
    rig.service.route ("POST", "/v1/messages", within);
    rig.service.route ("POST", "/v1/moved", Reply::json (200, serviceEnvelope (plan)));

    const auto followed = generator.generateAmbience ("rain");
    EXPECT_EQ (followed.status, 0) << followed.message;
    ASSERT_EQ (rig.service.receivedAt ("/v1/moved").size(), 1u);
    // The key has to be sent again with the second request, since the moved path belongs to the
    // same origin.
    EXPECT_TRUE (rig.service.receivedAt ("/v1/moved")[0].hasLine ("x-api-key: " + delivered_key::plaintext.toStdString()));
}
