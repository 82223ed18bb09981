/*
 * Helpers for tests that need a complete processor: they build it through the plug-in's entry
 * point, wait for its startup load, and change process-wide state for the length of a scope.
 * Declare the scope guards before the processor, so that it is built under the changed state and
 * destroyed before that state is put back.
 */
#pragma once

#include "app/VardelStudioAudioProcessor.h"
#include "support/TestCorpusAnalysis.h"
#include "web/User.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vardel::test
{
    inline std::unique_ptr<VardelStudioAudioProcessor> makeProductProcessor()
    {
        return std::unique_ptr<VardelStudioAudioProcessor> (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    }

    inline bool waitForStartupLoad (VardelStudioAudioProcessor& processor)
    {
        /* False means that the load was still pending after 10 s. */
        return pumpMessagesUntil ([&] { return ! processor.isStartupLoadPending(); }, 10000);
    }

    /** Builds processors as the given wrapper would while it exists. */
    class ScopedWrapperType
    {
    public:
        explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type)
            : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
        {
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        }

        /* Puts back the type found at construction, so nested guards work when they end in reverse
           order. */
        ~ScopedWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }

    private:
        juce::AudioProcessor::WrapperType previous;
    };

    /** The process's user is signed in while it exists. */
    class ScopedSignedInUser
    {
    public:
        explicit ScopedSignedInUser (const juce::String& email = "sound@example.com",
                                     const juce::String& dateJoined = "2024-03-05T10:20:30Z")
        {
            /* The raw object is reference counted; the juce::var made from it below takes
               ownership. */
            auto* object = new juce::DynamicObject();
            object->setProperty ("id", "user-1");
            object->setProperty ("email", email);
            object->setProperty ("external_id", "ext-1");
            object->setProperty ("date_joined", dateJoined);
            user->applySignIn ([this] { user->setRefreshToken ("refresh-1"); });
            user->setUserData (juce::var (object));
        }

        ~ScopedSignedInUser()
        {
            /* Logging out comes first, while the pointer from acquireInstance() is still held; the
               release then pairs with that call. */
            user->logOut();
            User::releaseInstance();
        }

    private:
        User* user = User::acquireInstance();
    };
}
