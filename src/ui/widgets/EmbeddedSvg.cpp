/*
 * Parses SVG text as XML and builds a drawable from the result.
 */
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
std::unique_ptr<juce::Drawable> createEmbeddedSvg (const juce::String& svgText)
{
    if (auto xml = juce::parseXML (svgText))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}
}
