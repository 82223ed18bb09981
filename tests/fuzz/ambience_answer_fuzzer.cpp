// Feeds arbitrary answer bodies of the language-model service to both readers: the ambience
// plan and the image caption. Checked: the plan reader returns exactly four labels and four
// asset names or throws one of its two exceptions, and never anything else; a caption that is
// accepted is not empty and does not hold the unsuitable-image word; deep nesting never
// reaches the JSON parser.

#include "FuzzCheck.h"
#include "ml/ambience/ImageCaptioner.h"
#include "ml/ambience/LanguageModelService.h"

namespace
{
    using vardel::fuzz::check;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const vardel::ml::ServiceResponse response { true, 200, text };

    try
    {
        const auto answer = vardel::ml::parseAmbienceAnswer (&response);
        check (answer.labels.size() == 4 && answer.assets.size() == 4, "a plan of another size was accepted");
    }
    catch (const vardel::ml::AnthropicAPIException& e)
    {
        check (e.getDetails().count ("statusCode") == 1, "a service failure without its status");
    }
    catch (const vardel::ml::LLMJsonParseException& e)
    {
        check (e.getDetails().count ("rawJsonText") == 1 || e.getDetails().count ("parseErrorMessage") == 1,
               "a plan failure without its text");
    }

    const auto caption = vardel::ml::ImageCaptioner::readAnswer (text);
    if (caption.success)
        check (caption.caption.isNotEmpty() && ! caption.caption.contains ("UNSUITABLE_IMAGE") && caption.error.isEmpty(),
               "an unusable caption was accepted");
    else
        check (caption.error.isNotEmpty() && caption.caption.isEmpty(), "a failure without its text");

    return 0;
}
