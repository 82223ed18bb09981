/*
 * Sends a stored sound through the real Pro Tools and Resolve senders and checks the page's reply,
 * the commands that reached the fake server and the analytics. The constructor prepares the canned
 * answers, a link to the fake script runner and a master on disk, then hands both senders to the
 * fixture. Pro Tools tests read back the server's command list. Resolve tests call runnerPrints
 * before a send, because the runner's output decides the reply.
 */
#include "EditorSoundsFixture.h"

#include "constants/ResolveTexts.h"
#include "recorder/hostsend/SendToProTools.h"
#include "recorder/hostsend/SendToResolve.h"
#include "support/ToolProcess.h"
#include "support/hostsend/FakePtslServer.h"

using namespace vardel;
using namespace vardel::test;
using Answer = FakePtslServer::Answer;

namespace
{
/** The senders the program has, aimed at a local Pro Tools service and a stand-in for
    Resolve's script runner. */
class SoundsToHosts : public EditorSoundsFixture
{
protected:
    SoundsToHosts()
    {
        // Answers are keyed by command number, so the order of these lines doesn't matter. The
        // order in which the sender asks is checked in the test.
        server.answer (70, Answer::withBody (R"({"session_id":"s-1"})"));
        server.answer (55, Answer::withBody (R"({"version":2025,"version_minor":6})"));
        server.answer (3, Answer::withBody (R"({"track_list":[{"type":"TT_Audio","id":"T-mono","format":"TF_Mono"}]})"));
        server.answer (82, Answer::withBody (R"({"in_time":"96000"})"));
        server.answer (123, Answer::withBody (R"({"file_list":[{"destination_file_list":[{"clip_id_list":["C1"]}]}]})"));
        server.answer (124, Answer::withBody ("{}"));

        resolveInstall.createDirectory();
        findTestTool ("vardel_fake_fuscript").createSymbolicLink (runner, true);

        // The master is already in the store under its asset id, so a send needs no download. It
        // holds 22050 samples at 44100 Hz, half a second.
        master = masters.getChildFile ("41").getChildFile ("Rain.wav");
        master.getParentDirectory().createDirectory();
        const auto bytes = toneWav (44100, 22050);
        master.replaceWithData (bytes.getData(), bytes.getSize());

        senders = std::make_unique<HostSenders> (
            std::make_unique<SendToProTools> (SendToProTools::Options { server.getPort(), 1000, 5000, 60000 }),
            std::make_unique<SendToResolve> (platform::ResolveLocations { resolveInstall, scriptFolder, runner,
                                                                          "vs-no-" + juce::Uuid().toString() }));
    }

    /** What the runner stand-in prints for the script it is given for the master. */
    void runnerPrints (const juce::String& output) const
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("output", output);
        object->setProperty ("sleepMs", 0);
        object->setProperty ("fillerLines", 0);
        object->setProperty ("path", master.getFullPathName());
        object->setProperty ("samples", "22050");
        object->setProperty ("channels", "1");
        object->setProperty ("rate", "44100");
        object->setProperty ("exitCode", 0);
        // The runner has no extension, so this writes fuscript.control.json beside the link. A
        // later call replaces the whole file, which lets one test go through several answers.
        // Samples, channels and rate describe the constructor's master and must change with it.
        runner.withFileExtension (".control.json").replaceWithText (juce::JSON::toString (juce::var (object)));
    }

    FakePtslServer server;
    juce::File resolveInstall = web.root.getRoot().getChildFile ("Resolve");
    juce::File scriptFolder = web.root.getRoot().getChildFile ("Fusion/Scripts/Utility");
    // Built from resolveInstall, which therefore has to be declared before it.
    juce::File runner = resolveInstall.getChildFile ("fuscript");
    juce::File master;
};
}

TEST_F (SoundsToHosts, ASoundSentToProToolsIsImportedAndLogged)
{
    EXPECT_EQ (callAndWait ("sendSFXToHost", { 41, "Rain.wav", 0, "protools" }), R"({"ok": true, "data": {"status": "sent"}})");
    EXPECT_EQ (server.getCommands(), (std::vector<int> { 70, 55, 3, 82, 123, 124 }));

    const auto events = analytics.getEvents();
    // Asserted before the search, so that the iterator isn't dereferenced when no such event was
    // logged.
    ASSERT_EQ (analytics.count ("Sent to Host"), 1);
    const auto sent = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "Sent to Host"; });
    EXPECT_EQ (sent->parameters["Target Host"], "Pro Tools");
    EXPECT_EQ (sent->parameters["Source"], "Sound");
    EXPECT_EQ (sent->parameters["Sound ID"], "41");
    EXPECT_EQ (sent->parameters["Pitch Semitones"], "0");
}

TEST_F (SoundsToHosts, ResolveAnswersAreFailuresOrAManualStep)
{
    const auto& texts = constants::resolveTexts();

    runnerPrints ("VARDEL_NO_RESOLVE\n");
    // The text is inserted without JSON escaping, so this comparison holds as long as it has no
    // quotes or backslashes.
    EXPECT_EQ (callAndWait ("sendSFXToHost", { 41, "Rain.wav", 0, "resolve" }),
               R"({"ok": false, "error": {"code": "HOST_SEND_FAILED", "message": ")" + texts.resolveNotOpenText + "\"}}");

    runnerPrints ("VARDEL_OK\n");
    EXPECT_EQ (callAndWait ("sendSFXToHost", { 41, "Rain.wav", 0, "resolve" }), R"({"ok": true, "data": {"status": "sent"}})");

    // With no runner left, the reply turns from an error into a request to place the sound by
    // hand. This step comes last because the link is made in the constructor alone.
    runner.deleteFile();
    const auto manual = json (callAndWait ("sendSFXToHost", { 41, "Rain.wav", 0, "resolve" }));
    EXPECT_EQ (manual["data"]["status"].toString(), "needsUserAction") << compact (manual);
    EXPECT_EQ (manual["data"]["message"].toString(), texts.resolvePlaceAudioHint);

    EXPECT_EQ (analytics.count ("Sent to Host"), 1) << "only the placed sound is logged";
    EXPECT_TRUE (server.getCommands().empty()) << "Pro Tools was not asked";
}
