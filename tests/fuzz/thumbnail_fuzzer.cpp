// Feeds arbitrary bytes to a library tile's thumbnail decoding and to the thumbnail cache's
// naming. Checked: only data with a PNG, JPEG, GIF or WebP signature is named or decoded; what
// is decoded had a decodable size, is no larger than the tile shows it and, for a JPEG, held no
// more scans than the limit.

#include "FuzzCheck.h"
#include "core/ImageHeader.h"
#include "library/LibraryItem.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using vardel::fuzz::check;
    namespace header = vardel::image_header;

    const auto extension = header::extensionOf (data, size);
    const auto hasSignature = header::isPng (data, size) || header::isJpeg (data, size) || header::isGif (data, size) || header::isWebP (data, size);
    check (extension.isNotEmpty() == hasSignature, "a name for data of no picture signature, or none for a picture");

    const auto image = LibraryItem::decodeThumbnail (juce::MemoryBlock (data, size));
    if (! image.isValid())
        return 0;

    const auto shown = LibraryItem::Layout().thumbnail;
    check (hasSignature, "a thumbnail decoded from data of no picture signature");
    check (header::hasDecodableSize (data, size), "a thumbnail decoded without a decodable size");
    check (image.getWidth() <= shown.getWidth() && image.getHeight() <= shown.getHeight(), "a thumbnail larger than its tile");
    check (! header::isJpeg (data, size) || header::countJpegScans (data, size) <= header::maximumJpegScans,
           "a JPEG of too many scans decoded");
    return 0;
}
