/*
 * Checks which calls SendToProTools makes, in which order, and what the user and the report sink
 * get when a send fails. The fixture fills a fake PTSL server with good answers keyed by command
 * number; a test overrides the ones it is about, sends a take and reads the recorded calls. A
 * plain send goes 70, 55, 3, 82, 123, 124: session, version, track list, cursor, import, spotting.
 * The track list decides whether the take itself is imported or a mono copy, made in a folder
 * below the working folder.
 */
#include "recorder/hostsend/SendToProTools.h"
#include "constants/ProToolsTexts.h"
#include "recorder/hostsend/PtslMessages.h"
#include "support/TestEnvironment.h"
#include "support/hostsend/FakePtslServer.h"

#include "SendTestSupport.h"

#include <functional>

using namespace vardel;
using vardel::test::FakePtslServer;
using Answer = FakePtslServer::Answer;
using nlohmann::json;

namespace
{
    const auto& texts() { return constants::proToolsTexts(); }

    const char* const stereoTrack = R"({"track_list":[{"type":"TT_Audio","id":"T-stereo","format":"TF_Stereo","track_attributes":{"is_inactive":"None"}}]})";
    // The MIDI track is mono as well and comes first, so a choice by format alone would land on
    // it. T-mono has no track_attributes, which has to count as active.
    const char* const monoTrack = R"({"track_list":[{"type":"TT_Midi","id":"T-midi","format":"TF_Mono"},{"type":"TT_Audio","id":"T-mono","format":"TF_Mono"}]})";

    struct ProToolsFixture : ::testing::Test
    {
        ProToolsFixture()
        {
            answerTypically (server);
            take = test::recordTake (root.getRoot().getChildFile ("takes"));
            take.loadFileAsData (original);
        }

        static void answerTypically (FakePtslServer& s, const char* tracks = stereoTrack)
        {
            s.answer (70, Answer::withBody (R"({"session_id":"s-1"})"));
            s.answer (55, Answer::withBody (R"({"version":2025,"version_minor":6})"));
            s.answer (3, Answer::withBody (tracks));
            s.answer (82, Answer::withBody (R"({"in_time":"96000"})"));
            // The two clips sit in separate destination files; the sender has to gather both IDs
            // into one list for command 124.
            s.answer (123, Answer::withBody (R"({"file_list":[{"destination_file_list":[{"clip_id_list":["C1"]},{"clip_id_list":["C2"]}]}]})"));
            s.answer (124, Answer::withBody ("{}"));
        }

        // Imports have a limit of their own. The failure rows build their senders directly, with
        // 400 ms for both limits, so that time-outs come quickly.
        std::unique_ptr<SendToProTools> makeSender (int commandTimeoutMs = 5000, int importTimeoutMs = 60000)
        {
            return std::make_unique<SendToProTools> (SendToProTools::Options { server.getPort(), 1000, commandTimeoutMs, importTimeoutMs });
        }

        // Compares bytes, so a rewrite in place would show. A take that can't be read counts as
        // changed.
        bool takeUnchanged() const
        {
            juce::MemoryBlock now;
            return take.loadFileAsData (now) && now == original;
        }

        static juce::Array<juce::File> sendFolders()
        {
            return SendToProTools::getWorkingFolder().findChildFiles (juce::File::findDirectories, false);
        }

        // Declared first, so it exists before the constructor records a take below it and goes
        // after the other members.
        test::ScopedStudioRoot root;
        test::ScopedReportSink reports;
        FakePtslServer server;
        juce::File take;
        juce::MemoryBlock original;
    };
}

TEST_F (ProToolsFixture, ATakeToAStereoTrackIsImportedAsItIsAndSpottedAtTheCursor)
{
    const auto sender = makeSender();
    const auto result = test::sendAndWait (*sender, take);

    EXPECT_TRUE (result.success) << result.message;
    EXPECT_TRUE (result.message.isEmpty());
    EXPECT_FALSE (result.needsManualStep);
    EXPECT_EQ (server.getCommands(), (std::vector<int> { 70, 55, 3, 82, 123, 124 }));

    const auto calls = server.getCalls();
    ASSERT_EQ (calls.size(), 6u);
    // Registration is what yields the session ID, so it goes out without one.
    EXPECT_EQ (calls[0].sessionId, "");
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ (calls[i].sessionId, "s-1") << "call " << i;

    EXPECT_FALSE (calls[1].hasBody);
    EXPECT_EQ (calls[2].bodyText, ptslCommands::trackListBody);
    EXPECT_EQ (calls[3].bodyText, ptslCommands::timelineSelectionBody);
    // ordered_json keeps file_list ahead of audio_operations; plain json would sort the keys and
    // dump a different text.
    EXPECT_EQ (calls[4].bodyText, nlohmann::ordered_json ({ { "file_list", { take.getFullPathName().toStdString() } },
                                                            { "audio_operations", "AOperations_CopyAudio" } }).dump());
    // The location stays the string "96000", as it came in in_time, and both clip IDs keep their
    // order.
    EXPECT_EQ (calls[5].bodyText, R"({"src_clips":["C1","C2"],"dst_track_id":"T-stereo","dst_location_data":{"location_type":"SLType_Start","location":{"time_type":"TLType_Samples","location":"96000"}}})");

    EXPECT_TRUE (sendFolders().isEmpty()) << "no copy for a track of the take's channel count";
    EXPECT_TRUE (takeUnchanged());
    EXPECT_TRUE (reports.sink->getReports().empty());
}

TEST_F (ProToolsFixture, AStereoFileToAMonoTrackImportsAnAveragedCopyThatGoesAfterwards)
{
    answerTypically (server, monoTrack);
    // The import waits, so that the copy can be looked at while Pro Tools would read it.
    server.answer (123, Answer::withBody (R"({"file_list":[{"destination_file_list":[{"clip_id_list":["C9"]}]}]})").after (700));
    // The copy keeps the inner .aif, so no more than the last extension may be treated as one. The
    // channels average to (0.5 - 0.1) / 2 = 0.2; a plain sum would give 0.4.
    const auto source = test::writeConstantWav (root.getRoot().getChildFile ("in/Wind.aif.wav"), { 0.5f, -0.1f });

    const auto sender = makeSender();
    // Shared, because the callback may still be delivered after a failed assertion has left the
    // test and its locals.
    auto done = std::make_shared<bool> (false);
    sender->send (source, [done] (const HostSender::Result& r) { EXPECT_TRUE (r.success) << r.message; *done = true; });

    // The fifth call, at index 4, is the import; the 700 ms before its answer are the time for
    // looking at the copy.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return server.getCalls().size() >= 5; }, 10000));
    const auto copy = SendToProTools::getWorkingFolder().getChildFile ("send/Wind.aif.wav");
    EXPECT_EQ (server.getCalls()[4].body["file_list"], json ({ copy.getFullPathName().toStdString() }));

    {
        const auto reader = test::openWav (copy);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->lengthInSamples, 20000);
        juce::AudioBuffer<float> samples (1, 20000);
        reader->read (&samples, 0, 20000, 0, true, false);
        // First and last sample, so a copy that ends in silence is caught too. The tolerance is
        // well above one 24-bit step, about 1.2e-7.
        EXPECT_NEAR (samples.getSample (0, 0), 0.2f, 1.0e-5);
        EXPECT_NEAR (samples.getSample (0, 19999), 0.2f, 1.0e-5);
    }

    ASSERT_TRUE (test::pumpMessagesUntil ([done] { return *done; }, 10000));
    EXPECT_EQ (server.getCalls()[5].body["dst_track_id"], "T-mono");
    EXPECT_FALSE (copy.getParentDirectory().exists()) << "the send folder is removed after the import";
}

TEST_F (ProToolsFixture, TheRealTakeToAMonoTrackGoesThroughAFolderNamedSend)
{
    answerTypically (server, monoTrack);
    // Occupies the first folder name. It is too young for the clean-up of old folders, so the copy
    // has to go into "send (2)".
    SendToProTools::getWorkingFolder().getChildFile ("send").createDirectory();

    const auto sender = makeSender();
    EXPECT_TRUE (test::sendAndWait (*sender, take).success);
    EXPECT_EQ (server.getCalls()[4].body["file_list"][0],
               SendToProTools::getWorkingFolder().getChildFile ("send (2)").getChildFile (take.getFileNameWithoutExtension() + ".wav").getFullPathName().toStdString());
    EXPECT_TRUE (takeUnchanged());
}

TEST_F (ProToolsFixture, FailuresShowTheirTextReportWhatNeedsAttentionAndLeaveTheTakeSendable)
{
    // One failure and what must come of it. setUp runs after the good answers are in place, so it
    // states just the difference.
    struct Row
    {
        const char* name;
        std::function<void (FakePtslServer&)> setUp;
        juce::String message;
        const char* reportedStep;        // nullptr: no report
        const char* tracks = stereoTrack;
        // Set for the import time-out, where the host may still be reading the copy after the
        // sender has stopped waiting. The other failures must leave no folder.
        bool keepsCopy = false;
    };

    // Causes the user can act on, such as an old version, no usable track or an error text from
    // Pro Tools, are shown without a report; unexplained failures show sendFailed and are reported
    // with their step. The import time-out has a text of its own and a report as well. An
    // unsupported command 3 counts as too old a version, although the same answer to command 55 is
    // tolerated in a later test.
    const Row rows[] {
        { "nothing listening", [] (FakePtslServer& s) { s.stop(); }, texts().unreachable, nullptr },
        { "version 2025.5", [] (FakePtslServer& s) { s.answer (55, Answer::withBody (R"({"version":2025,"version_minor":5})")); }, texts().versionTooOld, nullptr },
        { "no usable track", [] (FakePtslServer& s)
          {
              // One track is inactive, the other has a 5.1 format, so they are ruled out for
              // different reasons.
              s.answer (3, Answer::withBody (R"({"track_list":[{"type":"TT_Audio","id":"a","format":"TF_Stereo","track_attributes":{"is_inactive":"IsInactive"}},)"
                                             R"({"type":"TT_Audio","id":"b","format":"TF_5_1","track_attributes":{"is_inactive":"None"}}]})"));
          }, texts().noUsableTrack, nullptr },
        { "command error with message", [] (FakePtslServer& s) { s.answer (124, Answer::failedTask ("PT_InvalidParameter", "Track is frozen")); },
          texts().rejectedPrefix + "Track is frozen", nullptr },
        { "command error without message", [] (FakePtslServer& s) { s.answer (124, Answer::failedTask ("PT_UnknownError", "")); }, texts().sendFailed, "SpotClipsByID" },
        { "unsupported track list", [] (FakePtslServer& s) { s.answer (3, Answer::failedTask ("PT_UnsupportedCommand", "")); }, texts().versionTooOld, nullptr },
        { "import time-out", [] (FakePtslServer& s) { s.answer (123, Answer::withBody ("{}").after (1500)); }, texts().importTooSlow, "ImportAudioToClipList", monoTrack, true },
        { "time-out elsewhere", [] (FakePtslServer& s) { s.answer (82, Answer::withBody ("{}").after (1500)); }, texts().sendFailed, "GetTimelineSelection" },
        { "status 13", [] (FakePtslServer& s) { s.answer (3, Answer::status (13, "boom")); }, texts().sendFailed, "GetTrackList" },
        { "malformed answer", [] (FakePtslServer& s) { s.answer (124, Answer::rawBytes ("\x4B\x01\x02")); }, texts().sendFailed, "SpotClipsByID" },
        { "no in_time", [] (FakePtslServer& s) { s.answer (82, Answer::withBody ("{}")); }, texts().sendFailed, "GetTimelineSelection" },
        { "imports without clips", [] (FakePtslServer& s) { s.answer (123, Answer::withBody (R"({"file_list":[],"failure_list":["unreadable"]})")); },
          texts().sendFailed, "ImportAudioToClipList", monoTrack },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Rows share one working folder; without this, the copy kept by the time-out row would be
        // counted in the next row.
        SendToProTools::getWorkingFolder().deleteRecursively();
        reports.sink->clear();

        FakePtslServer rowServer;
        answerTypically (rowServer, row.tracks);
        row.setUp (rowServer);
        SendToProTools sender ({ rowServer.getPort(), 1000, 400, 400 });

        const auto result = test::sendAndWait (sender, take);
        EXPECT_FALSE (result.success);
        EXPECT_FALSE (result.needsManualStep);
        EXPECT_EQ (result.message, row.message);

        const auto lines = reports.sink->getLines ("sendToProTools");
        if (row.reportedStep == nullptr)
        {
            EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
        }
        else
        {
            EXPECT_EQ (lines, juce::StringArray ("warning: Send to Pro Tools failed at " + juce::String (row.reportedStep)));
            const auto all = reports.sink->getReports();
            ASSERT_FALSE (all.empty());
            EXPECT_EQ (all.back().contexts.at ("pro_tools_send").at ("step"), row.reportedStep);
        }

        EXPECT_EQ (sendFolders().size(), row.keepsCopy ? 1 : 0);
        EXPECT_TRUE (takeUnchanged());

        // The same take goes through once the host answers well again.
        FakePtslServer healthy;
        answerTypically (healthy);
        SendToProTools again ({ healthy.getPort(), 1000, 5000, 60000 });
        EXPECT_TRUE (test::sendAndWait (again, take).success);
    }
}

TEST_F (ProToolsFixture, ReportsCarryTheClientsTexts)
{
    server.answer (3, Answer::status (13, "boom"));
    const auto sender = makeSender();
    test::sendAndWait (*sender, take);

    const auto all = reports.sink->getReports();
    ASSERT_EQ (all.size(), 1u);
    const auto& context = all[0].contexts.at ("pro_tools_send");
    // A gRPC status is not a failed task with an error type, so the type stays empty and the
    // status goes into the message.
    EXPECT_EQ (context.at ("error_message"), "gRPC status 13: boom");
    EXPECT_EQ (context.at ("error_type"), "");
    EXPECT_EQ (all[0].level, ErrorReport::Level::warning);
}

TEST_F (ProToolsFixture, AForgottenSessionIsRegisteredAgainOnceAndTheSendGoesOn)
{
    server.answerOnce (82, Answer::failedTask ("PT_UnknownError", "Unknown session: call RegisterConnection"));
    server.answer (55, Answer::failedTask ("PT_UnsupportedCommand", "")); // a service without the version call goes on
    const auto sender = makeSender();

    EXPECT_TRUE (test::sendAndWait (*sender, take).success);
    // After the failed 82 come a new registration and that command alone; version and track list
    // are not asked for again.
    EXPECT_EQ (server.getCommands(), (std::vector<int> { 70, 55, 3, 82, 70, 82, 123, 124 }));
}

TEST_F (ProToolsFixture, ClosingDuringASlowCallEndsItWithinAboutASlice)
{
    // Held back as long as the sender's own limit of 5000 ms, so the quick end below has to come
    // from the cancel.
    server.answer (82, Answer::withBody (R"({"in_time":"0"})").after (5000));
    auto sender = makeSender();
    auto result = std::make_shared<HostSender::Result>();
    auto calls = std::make_shared<int> (0);
    sender->send (take, [result, calls] (const HostSender::Result& r) { *result = r; ++*calls; });

    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return server.getCalls().size() >= 4; }, 10000));
    juce::Thread::sleep (100);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    sender.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 800.0);

    // The sender is already gone. Its result still arrives through the message loop, and the
    // shared pointers keep the targets alive.
    ASSERT_TRUE (test::pumpMessagesUntil ([calls] { return *calls == 1; }, 2000));
    EXPECT_EQ (result->message, texts().sendFailed);
    EXPECT_TRUE (reports.sink->getReports().empty()) << "a cancel is not reported";
}

TEST_F (ProToolsFixture, SendFoldersOlderThanAnHourAreRemovedAtTheNextSend)
{
    const auto working = SendToProTools::getWorkingFolder();
    const auto old = working.getChildFile ("send");
    const auto young = working.getChildFile ("send (2)");
    old.createDirectory();
    young.createDirectory();
    old.getChildFile ("x.wav").replaceWithText ("x");
    // Set last, since creating x.wav in the folder would renew its time. 1.1 hours is 66 minutes,
    // just past the limit.
    old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.1));

    // Even a send that can't reach the host must clear old folders, so the clean-up may not depend
    // on a connection.
    server.stop();
    const auto sender = makeSender();
    EXPECT_EQ (test::sendAndWait (*sender, take).message, texts().unreachable);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (young.isDirectory());
}

TEST_F (ProToolsFixture, AnAwkwardPathReachesTheServiceExactly)
{
    const auto folder = root.getRoot().getChildFile (test::awkwardName());
    ASSERT_TRUE (folder.createDirectory());
    const auto awkward = folder.getChildFile ("take \"1\".wav");
    ASSERT_TRUE (take.copyFileTo (awkward));

    const auto sender = makeSender();
    EXPECT_TRUE (test::sendAndWait (*sender, awkward).success);

    const auto calls = server.getCalls();
    ASSERT_EQ (calls.size(), 6u);
    EXPECT_TRUE (calls[4].bodyIsValidJson);
    EXPECT_EQ (calls[4].body["file_list"], json ({ awkward.getFullPathName().toStdString() }));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (ProToolsFixture, ACopyImportWithoutClipsIsTriedAgainAsAConversion)
{
    // This import succeeds but names no clip. It is answered so once; the second import gets the
    // standing answer with C1 and C2.
    server.answerOnce (123, Answer::withBody (R"({"file_list":[{"destination_file_list":[]}]})"));
    const auto sender = makeSender();
    EXPECT_TRUE (test::sendAndWait (*sender, take).success);

    const auto calls = server.getCalls();
    // Asserted, because calls[6] is read below. Track list and cursor are reused; just the import
    // is repeated, with the other operation.
    ASSERT_EQ (server.getCommands(), (std::vector<int> { 70, 55, 3, 82, 123, 123, 124 }));
    EXPECT_EQ (calls[4].body["audio_operations"], "AOperations_CopyAudio");
    EXPECT_EQ (calls[5].body["audio_operations"], "AOperations_ConvertAudio");
    EXPECT_EQ (calls[6].body["src_clips"], json ({ "C1", "C2" }));
}
