/*
 * Sets up the sound natives without an editor: a real service and preview player work against a
 * fake web service, and page events and info messages are collected in lists. Tests call natives
 * through the function registry and either take the reply as it stands or pump messages until one
 * comes. The callbacks read the fixture's members when they run, so a test can change page
 * readiness or add host senders after setup.
 */
#pragma once

#include "app/SFXServiceBindings.h"
#include "content/SFXService.h"
#include "bridge/PresetBrowserFunctions.h"
#include "editor/sounds/EditorSounds.h"
#include "recorder/hostsend/HostSender.h"
#include "support/AnalyticsRecorder.h"
#include "support/PreviewClips.h"
#include "web/WebClientFixture.h"
#include "web/User.h"

#include <gtest/gtest.h>

namespace vardel::test
{
/** A host sender that answers as told, on the message thread. */
struct ScriptedSender : HostSender
{
    void send (const juce::File& file, Callback callback) override
    {
        sent.add (file);
        /* The result is copied when send is called, so changing it later affects only the next
           send. The callback runs from the message loop, after send has returned, and doesn't need
           the sender to be alive. */
        juce::MessageManager::callAsync ([result = result, callback] { callback (result); });
    }

    Result result { true, {}, false };
    juce::Array<juce::File> sent;
};

/** The sounds natives bound into a registry, over a service against a fake web service, the
    processor's kind of player and senders of the test's choosing (none: a plug-in). */
class EditorSoundsFixture : public testing::Test
{
protected:
    EditorSoundsFixture()
    {
        web.signIn ("A", "R");
        /* A refresh returns the same tokens as the sign-in, so the stored tokens stay A and R
           whether or not one happens. */
        web.service.route ("POST", "/api/v1/token/refresh/", FakeWebService::Reply::json (200, R"({"access":"A","refresh":"R"})"));

        auto bindings = makeSFXServiceBindings();
        /* Master files go into the fixture's own folder. The path is copied into the function,
           which therefore doesn't depend on the member. */
        bindings.masterRoot = [folder = masters] { return folder; };
        service = std::make_unique<SFXService> (*web.web, std::move (bindings));
        player.prepare (44100.0, 512);
        makeSounds();
    }

    void makeSounds()
    {
        sounds = std::make_unique<EditorSounds> (player, [this] { return service.get(); });
        sounds->getAccessToken = [this] { return web.user().getAccessToken(); };
        sounds->isPageReady = [this] { return pageReady; };
        sounds->sendToPage = [this] (const juce::String& event, const juce::var& detail)
        {
            events.add (event + " " + juce::JSON::toString (detail, true));
        };
        sounds->showInfoMessage = [this] (const juce::String& text) { infoTexts.add (text); };
        /* Gives null until giveSenders is called, which is how the plug-in case is tested. */
        sounds->getSenders = [this]() -> const HostSenders* { return senders.get(); };
        sounds->bind (functions);
    }

    /** Senders as the program has them; the scripted ones stand for the hosts. */
    void giveSenders()
    {
        auto proTools = std::make_unique<ScriptedSender>();
        auto resolve = std::make_unique<ScriptedSender>();
        /* The plain pointers are taken before ownership moves into HostSenders, and they are valid
           only as long as senders keeps that object. */
        proToolsSender = proTools.get();
        resolveSender = resolve.get();
        senders = std::make_unique<HostSenders> (std::move (proTools), std::move (resolve));
    }

    static juce::String compact (const juce::var& value) { return juce::JSON::toString (value, true); }
    static juce::var json (const juce::String& text) { return juce::JSON::parse (text); }

    /** Calls a native as the page would: the reply so far, or "no reply". */
    juce::String call (const juce::String& name, const juce::Array<juce::var>& arguments = {})
    {
        /* Shared with the completion, so a native may answer after this function has returned;
           that answer is then simply not seen. */
        auto reply = std::make_shared<juce::String> ("no reply");
        functions.call (name, arguments, NativeCompletion ([reply] (const juce::var& value) { *reply = compact (value); }));
        return *reply;
    }

    /** Calls a native and waits for its reply. */
    juce::String callAndWait (const juce::String& name, const juce::Array<juce::var>& arguments = {}, int timeoutMs = 20000)
    {
        /* Empty means no reply yet; a reply's JSON text isn't empty, so the wait ends with the
           first one. */
        auto reply = std::make_shared<juce::String>();
        functions.call (name, arguments, NativeCompletion ([reply] (const juce::var& value) { *reply = compact (value); }));
        pumpMessagesUntil ([reply] { return reply->isNotEmpty(); }, timeoutMs);
        return reply->isEmpty() ? juce::String ("no reply") : *reply;
    }

    /* The message is inserted as it is, without escaping, so it must not contain quotes or
       backslashes. */
    static juce::String missing (const juce::String& message)
    {
        return R"({"ok": false, "error": {"code": "MISSING_ARGUMENT", "message": ")" + message + "\"}}";
    }

    static std::string streamPath (int id) { return "/sfx/api/stream/" + std::to_string (id) + "/"; }
    static std::string previewPath (int id) { return "/sfx/api/preview/" + std::to_string (id) + "/"; }

    static FakeWebService::Reply audioReply (const juce::MemoryBlock& bytes, int blockDelayMs = 0)
    {
        FakeWebService::Reply reply;
        /* The length is given explicitly because audio data contains zero bytes. */
        reply.body.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        reply.contentType = "audio/wav";
        reply.blockDelayMs = blockDelayMs;
        return reply;
    }

    /* One channel at half of full scale. The phase moves 0.05 radians a frame, about 126 frames a
       cycle, so the pitch follows the rate: roughly 351 Hz at 44100. */
    static juce::MemoryBlock toneWav (double rate, int frames)
    {
        return makeWavBytes (rate, 1, frames, [] (int, int i) { return 0.5f * (float) std::sin (i * 0.05); });
    }

    WebClientFixture web;
    AnalyticsRecorder analytics;
    /* Initialised from web, so it has to stay declared below it. */
    juce::File masters = web.root.getRoot().getChildFile ("masters");
    std::unique_ptr<SFXService> service;
    SFXPreviewPlayer player;
    PresetBrowserFunctions functions;
    std::unique_ptr<HostSenders> senders;
    ScriptedSender* proToolsSender = nullptr;
    ScriptedSender* resolveSender = nullptr;
    std::unique_ptr<EditorSounds> sounds;
    bool pageReady = true;
    juce::StringArray events, infoTexts;
};
}
