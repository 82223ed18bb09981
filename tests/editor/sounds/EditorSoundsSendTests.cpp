/*
 * Checks how the page's send calls choose a host, deliver a master and turn the sender's result
 * into a reply, plus the help and time texts shown beside them. Without giveSenders the editor
 * acts as a plug-in that can't send; with it, fake senders record the files they get and return a
 * preset result. A send needs its master, and any pitched copy, in the store first: until then it
 * answers preparing, and the page has to call again. Analytics are logged when a result arrives,
 * and just for a sound that was sent.
 */
#include "EditorSoundsFixture.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
class SoundsSend : public EditorSoundsFixture
{
protected:
    /** A stored master for asset 31, so that a send goes straight to the sender. */
    juce::File storeMaster()
    {
        // The folder is the asset id and the file keeps the name given in the call. Both must
        // match the arguments of the send, or it would start a download instead.
        const auto file = masters.getChildFile ("31").getChildFile ("Rain.wav");
        file.getParentDirectory().createDirectory();
        const auto bytes = toneWav (44100, 4410);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    const char* const unavailable = R"({"ok": false, "error": {"code": "HOST_UNAVAILABLE", "message": "Sending to a host isn't available here."}})";
};
}

TEST_F (SoundsSend, APlugInListsTheHostsDisabledAndSendsNothing)
{
    EXPECT_EQ (call ("getSendHosts"), R"({"ok": true, "data": {"enabled": false, "hosts": [{"id": "protools", "name": "Pro Tools"}, {"id": "resolve", "name": "DaVinci Resolve"}], "selected": "protools"}})");
    EXPECT_EQ (call ("sendSFXToHost", { 31, "Rain.wav", 0, "protools" }), unavailable);
    EXPECT_TRUE (web.service.received().empty()) << "refused before any download";
    // Not even the store's folder is created by a refused send.
    EXPECT_FALSE (masters.exists());
}

TEST_F (SoundsSend, AnUnknownHostIsUnavailableAndIsNotSelected)
{
    giveSenders();
    EXPECT_EQ (call ("setSendHost", { "resolve" }), R"({"ok": true, "data": null})");
    // An unknown or missing host gets the same ok reply as a valid one, so the page can't tell
    // from it. The selection read back below shows that resolve stayed.
    EXPECT_EQ (call ("setSendHost", { "logic" }), R"({"ok": true, "data": null})");
    EXPECT_EQ (call ("setSendHost"), R"({"ok": true, "data": null})");
    EXPECT_TRUE (call ("getSendHosts").endsWith (R"("selected": "resolve"}})")) << call ("getSendHosts");
    EXPECT_TRUE (call ("getSendHosts").contains (R"("enabled": true)"));
    EXPECT_EQ (sounds->getSelectedSendHost(), "resolve");

    EXPECT_EQ (call ("sendSFXToHost", { 31, "Rain.wav", 0, "logic" }), unavailable);
    // A send without a host doesn't fall back on the selected one, although resolve is selected
    // here and has a sender.
    EXPECT_EQ (call ("sendSFXToHost", { 31, "Rain.wav", 0 }), unavailable);
    EXPECT_TRUE (web.service.received().empty());
}

TEST_F (SoundsSend, HelpTextsNameTheHostOrClearTheLine)
{
    struct Case { juce::Array<juce::var> arguments; const char* text; };
    // The text depends on both the control and the host. An unknown control, an unknown host or a
    // missing argument gives an empty text instead of an error.
    const Case cases[] = {
        { { "send", "resolve" }, "Send this sound, at the pitch set here, to DaVinci Resolve at the playhead: first empty track on the Edit page, selected track in Fairlight. Shortcut: S" },
        { { "host", "protools" }, "Choose the app that Send places audio in. Currently Pro Tools" },
        { { "send", "protools" }, "Send this sound, at the pitch set here, to Pro Tools on the selected track at the edit cursor. Shortcut: S" },
        { { "waveform", "protools" }, "" },
        { { "send", "logic" }, "" },
        { { "send" }, "" },
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        infoTexts.clear();
        EXPECT_EQ (call ("showSendInfo", c.arguments), R"({"ok": true, "data": null})");
        // The expected array holds one entry even for an empty text, so the call must clear the
        // line by showing "", not by showing nothing. Clearing infoTexts first keeps the cases
        // apart.
        EXPECT_EQ (infoTexts, juce::StringArray (c.text)) << c.arguments.size();
    }
}

TEST_F (SoundsSend, WaveformTimesAreWrittenAsMinutesSecondsAndTenths)
{
    struct Case { juce::Array<juce::var> arguments; const char* text; };
    // Times are rounded to tenths before they are split into minutes and seconds: 3599.96 becomes
    // 3600.0 and so 60:00.0, where splitting first would give 59:60.0. Halves go to the even
    // tenth: 0.05 is 0.5 tenths and gives 0.0, 0.15 is 1.5 tenths and gives 0.2. Negative times
    // count as 0. Numbers given as text, or a count other than two, clear the line.
    const Case cases[] = {
        { { 61, 125 }, "1:01.0 / 2:05.0" },
        { { 75.4, 5 }, "1:15.4 / 0:05.0" },
        { { 0.05, 0.15 }, "0:00.0 / 0:00.2" },
        { { -3, 3599.96 }, "0:00.0 / 60:00.0" },
        { { juce::var ("61"), juce::var (125) }, "" },
        { { 61 }, "" },
        { { 61, 125, 3 }, "" },
    };

    for (const auto& c : cases)
    {
        infoTexts.clear();
        EXPECT_EQ (call ("showWaveformInfo", c.arguments), R"({"ok": true, "data": null})");
        EXPECT_EQ (infoTexts, juce::StringArray (c.text)) << c.text;
    }
}

TEST_F (SoundsSend, TheSendersAnswerBecomeThePagesReply)
{
    giveSenders();
    storeMaster();

    // Pitch 40 is two octaves up: the pitched copy is rendered first.
    EXPECT_EQ (call ("sendSFXToHost", { 31, "Rain.wav", 40, "protools" }), R"({"ok": true, "data": {"status": "preparing", "received": 0, "total": -1}})");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return call ("getSFXMasterStatus", { 31, "Rain.wav", 40 }).contains ("ready"); }, 20000));
    // The first call doesn't send by itself once the copy is ready. The sender is reached by the
    // calls in the loop below.
    EXPECT_TRUE (proToolsSender->sent.isEmpty());

    struct Case { const char* host; HostSender::Result result; const char* reply; int logged; };
    // Result holds success, a message and whether the user has to act. The last flag turns an
    // unsuccessful result into an ok reply with instructions; without it the message becomes the
    // error text, and an empty message is replaced by a general one.
    const Case cases[] = {
        { "protools", { true, {}, false }, R"({"ok": true, "data": {"status": "sent"}})", 1 },
        { "resolve", { false, "Open the Media Pool and drag the sound in.", true }, R"({"ok": true, "data": {"status": "needsUserAction", "message": "Open the Media Pool and drag the sound in."}})", 0 },
        { "resolve", { false, "no Resolve", false }, R"({"ok": false, "error": {"code": "HOST_SEND_FAILED", "message": "no Resolve"}})", 0 },
        { "protools", { false, {}, false }, R"({"ok": false, "error": {"code": "HOST_SEND_FAILED", "message": "The host didn't take the sound. Check that it's open, then try again."}})", 0 },
    };

    for (const auto& c : cases)
    {
        auto* sender = juce::String (c.host) == "protools" ? proToolsSender : resolveSender;
        sender->result = c.result;
        sender->sent.clear();
        // The count grows over the whole test, so each case compares the difference: 1 for the
        // sent sound, 0 for the others.
        const auto before = analytics.count ("Sent to Host");

        EXPECT_EQ (callAndWait ("sendSFXToHost", { 31, "Rain.wav", 40, c.host }), juce::String (c.reply)) << c.reply;
        EXPECT_EQ (analytics.count ("Sent to Host") - before, c.logged) << c.reply;
        ASSERT_EQ (sender->sent.size(), 1) << c.reply;
        // The sender gets the rendered copy, not Rain.wav. The event checked below still carries
        // the name from the call.
        EXPECT_EQ (sender->sent[0], masters.getChildFile ("31").getChildFile ("Rain_PITCH400.wav"));
    }

    const auto events = analytics.getEvents();
    const auto sent = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Sent to Host"; });
    ASSERT_NE (sent, events.end());
    EXPECT_EQ (sent->parameters["Target Host"], "Pro Tools");
    EXPECT_EQ (sent->parameters["Source"], "Sound");
    EXPECT_EQ (sent->parameters["Sound ID"], "31");
    EXPECT_EQ (sent->parameters["File Name"], "Rain.wav");
    EXPECT_EQ (sent->parameters["Pitch Semitones"], "24") << "pitch 40 is clamped";
}

TEST_F (SoundsSend, ASendOfAMasterNotYetStoredAnswersPreparing)
{
    giveSenders();
    web.service.route ("GET", streamPath (32), audioReply (toneWav (44100, 44100 * 5), 50));

    EXPECT_EQ (call ("sendSFXToHost", { 32, "Rain.wav", 0, "protools" }), R"({"ok": true, "data": {"status": "preparing", "received": 0, "total": -1}})");
    // The first 46 characters end just before the name of the next field, which leaves out the
    // progress numbers that may have changed.
    EXPECT_EQ (call ("sendSFXToHost", { 32, "Rain.wav" , 0, "protools" }).substring (0, 46), R"({"ok": true, "data": {"status": "preparing", ")");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return call ("getSFXMasterStatus", { 32, "Rain.wav" }).contains ("ready"); }, 20000));
    EXPECT_EQ (callAndWait ("sendSFXToHost", { 32, "Rain.wav", 0, "protools" }), R"({"ok": true, "data": {"status": "sent"}})");
    EXPECT_EQ (proToolsSender->sent.size(), 1);
    // Two sends, the status polls and the final send shared one download.
    EXPECT_EQ (web.service.receivedAt (streamPath (32)).size(), 1u);
}

TEST_F (SoundsSend, AnEditorGoneBeforeTheResultGetsNoReply)
{
    giveSenders();
    storeMaster();

    juce::String reply = "no reply";
    // Called without callAndWait, because the editor has to be destroyed before messages are
    // pumped and the result can come back.
    functions.call ("sendSFXToHost", { 31, "Rain.wav", 0, "protools" }, NativeCompletion ([&] (const juce::var& v) { reply = compact (v); }));
    sounds.reset();

    // The condition is never true, so this pumps for the full 200 ms and gives a late reply the
    // chance to show up.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (reply, "no reply");
    EXPECT_EQ (proToolsSender->sent.size(), 1) << "the send itself went";
    EXPECT_EQ (analytics.count ("Sent to Host"), 0);
}

TEST_F (SoundsSend, TheSendShortcutAnswersWhetherItActed)
{
    // With no handler set the answer is false, not an error, so the page sees the same reply as
    // for a handler that did nothing.
    EXPECT_EQ (call ("sendShortcut"), R"({"ok": true, "data": false})") << "unbound";
    sounds->runSendShortcut = [] { return true; };
    EXPECT_EQ (call ("sendShortcut"), R"({"ok": true, "data": true})");
    sounds->runSendShortcut = [] { return false; };
    EXPECT_EQ (call ("sendShortcut"), R"({"ok": true, "data": false})");
}
