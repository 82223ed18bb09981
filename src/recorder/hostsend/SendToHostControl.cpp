/*
 * Draws and runs a two-part button: one half starts a send, the other opens a menu to choose the
 * host. The chosen host is kept as an id in an observable value. A menu choice only writes that
 * value, and the change notice then refreshes both tooltips. The sending itself is left to the
 * onSend callback; while the send half is marked busy it shows a turning arc and its clicks do
 * nothing.
 */
#include "recorder/hostsend/SendToHostControl.h"

#include "constants/InterfaceTexts.h"
#include "constants/KeyCatalogues.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
    namespace
    {
        // A filled paper plane on a 256 x 256 grid, drawn at 16 x 16.
        constexpr const char* paperPlaneSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 256 256">
<path d="M232 24 L16 112 L96 144 L112 232 L152 168 L208 200 Z M96 144 L200 48 L120 160 Z" fill="#FFFFFF" fill-rule="evenodd"/></svg>)";

        juce::Path makePaperPlane()
        {
            // If the SVG gives no drawable, the path is empty and the send half shows no icon, but
            // it can still be clicked.
            if (auto drawable = createEmbeddedSvg (paperPlaneSvg))
                return drawable->getOutlineAsPath();

            return {};
        }

        constexpr float spinnerRadius = 9.0f;
        constexpr float spinnerSweep = 4.712389f;
        // Angles are in radians: the sweep is 270 degrees, three quarters of a circle. At 0.25 per
        // tick a full turn takes about 25 ticks of 33 ms, a little over 0.8 seconds.
        constexpr float spinnerStep = 0.25f;
        constexpr int spinnerIntervalMs = 33;
        constexpr float iconSize = 22.0f;
    }

    SendToHostControl::SendToHostControl()
    {
        chosenHost = constants::keyCatalogues().sendTargetProTools;
        addAndMakeVisible (sendHalf);
        addAndMakeVisible (hostHalf);

        // The half stays enabled while busy, so the busy test here is what stops a second send
        // from being started by a click. An unset onSend is passed over.
        sendHalf.onClick = [this]
        {
            if (! sendHalf.isBusy() && onSend)
                onSend();
        };
        hostHalf.onClick = [this] { showHostMenu(); };

        chosenHost.addListener (this);
        // The listener reports later changes only, so the first tooltips are set directly.
        updateTooltips();
    }

    SendToHostControl::~SendToHostControl()
    {
        chosenHost.removeListener (this);
    }

    // An id that matches no row falls back to the first host, so callers always get a row. This
    // relies on the table not being empty; the row belongs to the table, so the reference outlives
    // this control.
    const SendHostInfo& SendToHostControl::getChosenHost() const
    {
        if (const auto* row = findSendHost (chosenHost.toString()))
            return *row;

        return getSendHosts().front();
    }

    void SendToHostControl::updateTooltips()
    {
        const auto& texts = constants::interfaceTexts();
        const auto& host = getChosenHost();
        sendHalf.getProperties().set (texts.customTooltip,
                                      constants::composeSendText (texts.sendRecordingTemplate, host.displayName, host.landingDescription));
        hostHalf.getProperties().set (texts.customTooltip,
                                      constants::composeSendText (texts.sendTargetTemplate, host.displayName, host.landingDescription));
    }

    juce::PopupMenu SendToHostControl::makeHostMenu() const
    {
        juce::PopupMenu menu;
        const auto& hosts = getSendHosts();
        // Taken from the row rather than from the stored value, so that an unknown id ticks the
        // host that would really be used.
        const auto chosenId = getChosenHost().id;

        // Item ids are the row index plus one, because JUCE reports 0 when a menu is closed
        // without a choice.
        for (size_t i = 0; i < hosts.size(); ++i)
            menu.addItem ((int) i + 1, hosts[i].displayName, true, hosts[i].id == chosenId);

        return menu;
    }

    void SendToHostControl::hostMenuItemChosen (int itemId)
    {
        const auto& hosts = getSendHosts();

        // Leaves the choice alone for 0 or an id past the table; id 1 selects row 0. Writing the
        // value is enough, as valueChanged brings the tooltips up to date.
        if (itemId > 0 && itemId <= (int) hosts.size())
            chosenHost = hosts[(size_t) itemId - 1].id;
    }

    void SendToHostControl::showHostMenu()
    {
        // The menu returns its result later, when this control may already be deleted. The
        // SafePointer is null by then, and the choice is dropped.
        makeHostMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&hostHalf),
                                      [safe = juce::Component::SafePointer<SendToHostControl> (this)] (int result)
                                      {
                                          if (safe != nullptr)
                                              safe->hostMenuItemChosen (result);
                                      });
    }

    void SendToHostControl::valueChanged (juce::Value&)
    {
        updateTooltips();
    }

    void SendToHostControl::enablementChanged()
    {
        setAlpha (isEnabled() ? 1.0f : disabledOpacity);
    }

    void SendToHostControl::resized()
    {
        auto area = getLocalBounds();
        // If the control is narrower than sendHalfWidth, the send half takes the full width and
        // nothing is left for the host half.
        sendHalf.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), sendHalfWidth)));
        hostHalf.setBounds (area);
    }

    //==============================================================================
    void SendToHostControl::Half::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        // A disabled half keeps its idle colour even under the mouse, so it does not look
        // clickable.
        const auto colour = isEnabled() && (highlighted || down) ? juce::Colours::white
                                                                 : juce::Colours::white.withAlpha (idleAlpha);
        drawContent (g, getLocalBounds().toFloat(), colour);
    }

    SendToHostControl::SendHalf::SendHalf() : Half ("Send to Host"), icon (makePaperPlane())
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void SendToHostControl::SendHalf::setBusy (bool shouldBeBusy)
    {
        // Setting the same state again changes nothing, so a repeated call does not make the
        // spinner jump back to its start.
        if (busy == shouldBeBusy)
            return;

        busy = shouldBeBusy;
        angle = 0.0f;
        setMouseCursor (busy ? juce::MouseCursor::WaitCursor : juce::MouseCursor::PointingHandCursor);

        if (busy)
            startTimer (spinnerIntervalMs);
        else
            stopTimer();

        repaint();
    }

    void SendToHostControl::SendHalf::timerCallback()
    {
        // The angle may grow past a full turn, since rotation repeats itself; setBusy puts it back
        // to 0.
        angle += spinnerStep;
        repaint();
    }

    void SendToHostControl::SendHalf::drawContent (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
    {
        if (! busy)
        {
            const auto square = juce::Rectangle<float> (iconSize, iconSize).withCentre (bounds.getCentre());
            g.setColour (colour);
            // Fits the icon into the centred square and keeps its proportions.
            g.fillPath (icon, icon.getTransformToScaleToFit (square, true));
            return;
        }

        const auto centre = bounds.getCentre();
        juce::Path arc;
        // The angle turns the whole arc while its start and end stay the same, so the arc moves
        // without changing length. The colour passed in is not used, so hovering does not alter
        // the spinner.
        arc.addCentredArc (centre.x, centre.y, spinnerRadius, spinnerRadius, angle, 0.0f, spinnerSweep, true);
        g.setColour (juce::Colours::white.withAlpha (idleAlpha));
        g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    SendToHostControl::HostHalf::HostHalf() : Half ("Choose Host")
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void SendToHostControl::HostHalf::drawContent (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
    {
        // Centres a downward triangle 6 wide and 4 high. In bounds of 16 by 30 at the origin, x0
        // is 5 and y0 is 13, which puts the tip at (8, 17).
        const auto x0 = bounds.getX() + (bounds.getWidth() - 6.0f) / 2.0f;
        const auto y0 = bounds.getY() + (bounds.getHeight() - 4.0f) / 2.0f;
        juce::Path triangle;
        triangle.addTriangle (x0, y0, x0 + 6.0f, y0, x0 + 3.0f, y0 + 4.0f);
        g.setColour (colour);
        g.fillPath (triangle);
    }
}
