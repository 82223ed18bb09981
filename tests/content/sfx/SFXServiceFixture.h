#pragma once

#include "app/SFXServiceBindings.h"
#include "content/SFXService.h"
#include "support/AnalyticsRecorder.h"
#include "support/PreviewClips.h"
#include "web/WebClientFixture.h"

#include <gtest/gtest.h>

namespace vardel::test
{
/** A signed-in web client against a fake service, and the sound-effects service over it with
    its masters in a folder of the test's own. */
class SFXServiceFixture : public testing::Test
{
protected:
    explicit SFXServiceFixture (std::vector<std::pair<juce::String, juce::String>> variables = {})
        : web (std::move (variables))
    {
        web.signIn ("A", "R");
        web.service.route ("POST", "/api/v1/token/refresh/", FakeWebService::Reply::json (200, R"({"access":"A","refresh":"R"})"));
        makeService();
    }

    void makeService()
    {
        auto bindings = makeSFXServiceBindings();
        bindings.masterRoot = [folder = masters] { return folder; };
        service = std::make_unique<SFXService> (*web.web, std::move (bindings));
    }

    static juce::String compact (const juce::var& value) { return juce::JSON::toString (value, true); }

    /** Waits on the message loop until the condition holds (at most timeoutMs). */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return pumpMessagesUntil (condition, timeoutMs);
    }

    /** A 16-bit WAV of a sine, as the bytes of a route's body. */
    static std::string wavBody (double sampleRate, int channels, int frames)
    {
        const auto bytes = makeWavBytes (sampleRate, channels, frames, [] (int c, int i) { return 0.5f * (float) std::sin (i * 0.03 + c); });
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    static std::string claimingWavBody()
    {
        const auto bytes = makeWavClaiming (536870908u);
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    /** A master body served at the stream route, slowly when blockDelayMs is set. */
    static FakeWebService::Reply masterReply (std::string body, int blockDelayMs = 0)
    {
        FakeWebService::Reply reply;
        reply.body = std::move (body);
        reply.contentType = "audio/wav";
        reply.blockDelayMs = blockDelayMs;
        return reply;
    }

    static std::string streamPath (int id) { return "/sfx/api/stream/" + std::to_string (id) + "/"; }
    static std::string previewPath (int id) { return "/sfx/api/preview/" + std::to_string (id) + "/"; }

    /** Every ".part" file under the masters folder. */
    juce::Array<juce::File> partFiles() const
    {
        return masters.findChildFiles (juce::File::findFiles, true, "*.part");
    }

    WebClientFixture web;
    AnalyticsRecorder analytics;
    juce::File masters = web.root.getRoot().getChildFile ("masters");
    std::unique_ptr<SFXService> service;
};
}
