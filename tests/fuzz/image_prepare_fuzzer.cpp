// Feeds arbitrary bytes to the picture readers (headers, the PNG, JPEG, GIF and WebP decoders)
// and, as text, to a dropped picture's Base64 reading. Checked: nothing is decoded whose header
// promises no size or more than 50 megapixels; a decoded picture has the header's size; a
// dropped picture that is refused leaves no temporary file behind.

#include "FuzzCheck.h"
#include "editor/ambience/EditorAmbience.h"
#include "core/ImageHeader.h"

namespace
{
    using vardel::fuzz::check;

    const juce::File& folder()
    {
        static const juce::File made = []
        {
            // Emptied first: a run that stopped at a finding may have left a drop behind.
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vardel-image-prepare-fuzzer");
            f.deleteRecursively();
            f.createDirectory();
            return f;
        }();
        return made;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace picture = vardel::image_header;

    const auto dimensions = picture::readDimensions (data, size);
    const auto image = picture::decode (data, size);
    if (image.isValid())
    {
        check (picture::hasDecodableSize (data, size), "a picture decoded without a decodable size");
        check (dimensions && image.getWidth() == dimensions->getWidth() && image.getHeight() == dimensions->getHeight(),
               "a picture of another size than its header");
    }

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto prepared = vardel::EditorAmbience::prepareDroppedImageForPreset (text, "drop.png", folder());
    if (prepared.error.isVoid())
        juce::File (prepared.path).deleteFile();
    check (folder().getNumberOfChildFiles (juce::File::findFiles) == 0, "a refused drop left its file");

    return 0;
}
