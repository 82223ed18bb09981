/*
 * Turns an icon value into a drawing by way of SVG text. svgFor puts the markup together from
 * parameters for the start/stop and render pills, and returns a fixed string for the drag symbols
 * and the cursor. create then parses it into a drawable that the caller owns. No state is kept
 * between calls.
 */
#include "recorder/RecorderIcons.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel::recorder_icons
{
    namespace
    {
        // Start/stop: a pill in the accent with a white symbol (play, or stop while toggled);
        // the disabled ones in grey.
        juce::String startStopSvg (int width, bool stop, bool enabled)
        {
            const auto w = juce::String (width);
            // Left edge of either symbol. At width 98 it is 49 - 5 = 44, so the 10 wide stop
            // square covers 44 to 54 around the centre 49; at width 40 it starts at 15 around 20.
            const auto x = juce::String (width / 2 - 5);
            const auto pill = enabled ? "#487EF1" : "#3A3A3A";
            const auto symbol = enabled ? "#FFFFFF" : "#777777";
            // The play triangle starts at the same x, but its tip lies at width / 2 + 7, so at
            // width 98 it covers 44 to 56.
            const auto shape = stop ? "<rect x=\"" + x + "\" y=\"7\" width=\"10\" height=\"10\" rx=\"1.5\" fill=\"" + symbol + "\"/>"
                                    : "<path d=\"M" + x + " 6.5 L" + juce::String (width / 2 + 7) + " 12 L" + x + " 17.5 Z\" fill=\"" + symbol + "\"/>";

            // The rectangle is inset by half a unit on each side, and the radius of 11.5 is half
            // its height of 23, which makes the ends full half circles.
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"24\" viewBox=\"0 0 " + w + " 24\">"
                   "<rect x=\"0.5\" y=\"0.5\" width=\"" + juce::String (width - 1) + "\" height=\"23\" rx=\"11.5\" fill=\"" + pill + "\"/>"
                   + shape + "</svg>";
        }

        // Render: an outlined pill with a down arrow into a tray, brighter under the mouse and
        // pressed, faint when disabled.
        juce::String renderSvg (float fillOpacity, float strokeOpacity, float symbolOpacity, float arrowDrop)
        {
            // Only the arrow moves by arrowDrop. With the drop of 1 used for the pressed image its
            // tip goes from 15 to 16, still above the tray floor at 17.
            const auto y = [arrowDrop] (float value) { return juce::String (value + arrowDrop); };

            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"98\" height=\"24\" viewBox=\"0 0 98 24\">"
                   "<rect x=\"0.5\" y=\"0.5\" width=\"97\" height=\"23\" rx=\"11.5\" fill=\"#FFFFFF\" fill-opacity=\"" + juce::String (fillOpacity)
                   + "\" stroke=\"#FFFFFF\" stroke-opacity=\"" + juce::String (strokeOpacity) + "\"/>"
                   "<path d=\"M48 " + y (5) + " L50 " + y (5) + " L50 " + y (11) + " L53 " + y (11) + " L49 " + y (15) + " L45 " + y (11) + " L48 " + y (11)
                   + " Z\" fill=\"#FFFFFF\" fill-opacity=\"" + juce::String (symbolOpacity) + "\"/>"
                   "<path d=\"M42 14 L43.5 14 L43.5 17 L54.5 17 L54.5 14 L56 14 L56 18.5 L42 18.5 Z\" fill=\"#FFFFFF\" fill-opacity=\""
                   + juce::String (symbolOpacity) + "\"/></svg>";
        }

        // Mix drag: a four-way arrow.
        constexpr const char* stereoDragSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M16 3 L20 8 L17 8 L17 15 L24 15 L24 12 L29 16 L24 20 L24 17 L17 17 L17 24 L20 24 L16 29 L12 24 L15 24 L15 17 L8 17 L8 20 L3 16 L8 12 L8 15 L15 15 L15 8 L12 8 Z" fill="#FFFFFF"/></svg>)";
        // Same path and viewBox in a larger image, so the arrow is scaled by 36 / 32 = 1.125. A
        // change to the path has to be made in both strings.
        constexpr const char* stereoDragOverSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="36" height="36" viewBox="0 0 32 32">
<path d="M16 3 L20 8 L17 8 L17 15 L24 15 L24 12 L29 16 L24 20 L24 17 L17 17 L17 24 L20 24 L16 29 L12 24 L15 24 L15 17 L8 17 L8 20 L3 16 L8 12 L8 15 L15 15 L15 8 L12 8 Z" fill="#FFFFFF"/></svg>)";

        // Stem drag: a waveform line.
        constexpr const char* stemDragSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="44" height="32" viewBox="0 0 44 32">
<path d="M2 16 L8 16 L11 9 L15 23 L19 5 L23 27 L27 11 L31 20 L34 14 L36 16 L42 16" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linejoin="round" stroke-linecap="round"/></svg>)";
        // Here the sides grow unevenly, by 48 / 44 and 36 / 32. SVG keeps the aspect ratio by
        // default, so the smaller factor of about 1.09 applies and the line is centred vertically.
        constexpr const char* stemDragOverSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="36" viewBox="0 0 44 32">
<path d="M2 16 L8 16 L11 9 L15 23 L19 5 L23 27 L27 11 L31 20 L34 14 L36 16 L42 16" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linejoin="round" stroke-linecap="round"/></svg>)";

        // The drag cursor: a closed hand with a dark outline.
        constexpr const char* dragHandSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M4 7 L4 5.5 Q4 4.5 5 4.5 Q6 4.5 6 5.5 L6 4.5 Q6 3.5 7 3.5 Q8 3.5 8 4.5 L8 4 Q8 3 9 3 Q10 3 10 4 L10 5 Q10 4 11 4 Q12 4 12 5 L12 10 Q12 14 8.5 14 L7 14 Q4.5 14 3.5 11.5 L2.5 9 Q2.2 8 3 7.6 Q3.7 7.3 4 8 Z" fill="#FFFFFF" stroke="#000000" stroke-width="0.8"/></svg>)";

        juce::String svgFor (Icon icon)
        {
            switch (icon)
            {
                case Icon::startFull: return startStopSvg (98, false, true);
                case Icon::startFullDisabled: return startStopSvg (98, false, false);
                case Icon::stopFull: return startStopSvg (98, true, true);
                case Icon::stopFullDisabled: return startStopSvg (98, true, false);
                case Icon::startCompact: return startStopSvg (40, false, true);
                case Icon::startCompactDisabled: return startStopSvg (40, false, false);
                case Icon::stopCompact: return startStopSvg (40, true, true);
                case Icon::stopCompactDisabled: return startStopSvg (40, true, false);
                case Icon::render: return renderSvg (0.08f, 0.5f, 1.0f, 0.0f);
                case Icon::renderOver: return renderSvg (0.16f, 0.8f, 1.0f, 0.0f);
                case Icon::renderDown: return renderSvg (0.25f, 1.0f, 1.0f, 1.0f);
                case Icon::renderDisabled: return renderSvg (0.03f, 0.15f, 0.2f, 0.0f);
                case Icon::stereoDrag: return stereoDragSvg;
                case Icon::stereoDragOver: return stereoDragOverSvg;
                case Icon::stemDrag: return stemDragSvg;
                case Icon::stemDragOver: return stemDragOverSvg;
                case Icon::dragHand: return dragHandSvg;
            }

            // Reached only by a value outside the enumerators. The switch has no default, so a
            // compiler can warn when a new icon is left without a case.
            return dragHandSvg;
        }
    }

    std::unique_ptr<juce::Drawable> create (Icon icon)
    {
        if (auto drawable = createEmbeddedSvg (svgFor (icon)))
            return drawable;

        // Markup that gives no drawable ends in an empty composite, so callers get an object that
        // draws nothing rather than a null pointer.
        return std::make_unique<juce::DrawableComposite>();
    }
}
