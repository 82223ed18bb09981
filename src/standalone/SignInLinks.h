#pragma once

#include <juce_core/juce_core.h>

/** The sign-in links the program is started with: a magic link ("vardel-studio://login" with
    "?token=") or the browser sign-in's redirect (its "?code=" parameter). */
namespace sign_in_links
{
    /** Where a link's value goes. */
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void handleMagicLinkToken (const juce::String& token) = 0;
        /** The redirect's code and its "state" (empty when the link carries none). */
        virtual void handleOAuthCode (const juce::String& code, const juce::String& state) = 0;
    };

    /** The text after the first marker (else after the second), cut at the next "&", without
        apostrophes and double quotes; empty when neither gives anything. */
    juce::String extractValue (const juce::String& commandLine, const juce::String& firstMarker,
                               const juce::String& secondMarker);

    juce::String extractMagicLinkToken (const juce::String& commandLine);
    juce::String extractOAuthCode (const juce::String& commandLine);
    juce::String extractOAuthState (const juce::String& commandLine);

    /** A magic link when the command line names "vardel-studio://login", else an OAuth
        redirect when it holds "code"; a link without a value, or anything else, is ignored. */
    void dispatch (const juce::String& commandLine, Handler& handler);
}
