#pragma once

#include <juce_core/juce_core.h>

/** The events the sign-in window sends its page; the page listens under the same names. */
namespace vardel::login_page_events
{
    /** A sign-in completed while the window was visible (no payload). */
    inline const juce::Identifier loginSuccess { "loginSuccess" };
    /** A link or browser sign-in was picked up by the program (no payload). */
    inline const juce::Identifier signInStarted { "signInStarted" };
    /** The window was hidden or is being closed (no payload). */
    inline const juce::Identifier closeModals { "closeModals" };
    /** A status or failure text for the page (payload: the text). */
    inline const juce::Identifier notification { "notification" };
    /** The sign-in link was e-mailed (payload: the service's message). */
    inline const juce::Identifier magicLinkSuccess { "magicLinkSuccess" };
    /** The link request failed (payload: the message). */
    inline const juce::Identifier magicLinkError { "magicLinkError" };
}
