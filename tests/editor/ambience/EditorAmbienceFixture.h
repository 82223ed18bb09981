/*
 * Runs an EditorAmbience without an editor: make replaces its links to the outside with lambdas
 * that record into the fixture or answer from its fields. SetUp installs the report sink, builds
 * the generator, lets its early messages pass and only then makes and binds the ambience side;
 * TearDown takes things down in the order that lets running jobs finish. Tests start work through
 * call or ambience directly, wait with runUntil or waitForJobs, and then read the recorded lists.
 */
#pragma once

#include "core/ErrorReport.h"
#include "editor/ambience/EditorAmbience.h"
#include "bridge/PresetBrowserFunctions.h"
#include "support/AmbienceFixtures.h"
#include "support/AnalyticsRecorder.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vardel::test
{
    /** Keeps the error reports captured while it is installed. */
    struct RecordedReports : ErrorReportSink
    {
        // Guards reports, so capture can run on a pool thread while the test takes the list.
        std::mutex lock;
        std::vector<ErrorReport> reports;

        void capture (const ErrorReport& report) override
        {
            const std::lock_guard<std::mutex> scope (lock);
            reports.push_back (report);
        }
    };

    /** An editor's ambience side on a generator with a test catalogue and a fake service; every
        event, box, help text and loaded state is recorded. */
    struct EditorAmbienceFixture : ::testing::Test
    {
        AmbienceGeneratorRig rig;
        // A single thread, so this fixture's jobs run one after another.
        juce::ThreadPool pool { 1 };
        std::unique_ptr<EditorAmbience> ambience;
        PresetBrowserFunctions functions;
        juce::Component owner;
        AnalyticsRecorder analytics;
        std::shared_ptr<RecordedReports> reports = std::make_shared<RecordedReports>();
        // What install returned in SetUp; TearDown puts it back so that the next test does not
        // report into this one's list.
        std::shared_ptr<ErrorReportSink> previousSink;

        // One requested message box. No button is pressed by itself: a test that wants an answer
        // calls onClose with the result.
        struct Box
        {
            juce::MessageBoxOptions options;
            std::function<void (int)> onClose;
            int width = 0, height = 0;
        };
        std::vector<std::pair<juce::String, juce::var>> events;
        std::vector<Box> boxes;
        std::vector<std::pair<juce::ValueTree, juce::String>> loaded;
        juce::StringArray helpTexts, packagesShown;
        // Read through a lambda at each request, so a test can change it, or reset it to have no
        // key, after the ambience side is made. factoryContent works the same way.
        std::optional<juce::String> deliveredKey { delivered_key::encrypted };
        bool factoryContent = true;
        int versionChecks = 0, dismissedVersionsForgotten = 0;

        static inline const juce::StringArray sounds { "RAIN_Rain", "WIND_Wind", "AMBUrbn_Traffic", "AMBBird_Birds" };

        void SetUp() override
        {
            previousSink = ErrorReportSink::install (reports);
            // Has to come before make, which passes rig.generator on.
            rig.make (sounds, sounds);
            runMessages (50);   // the rebuild's availability calls, before anyone listens
            ambience = make();
            ambience->bind (functions);
        }

        void TearDown() override
        {
            // The ambience side goes first, while a job may still be running. The pool then waits
            // up to 20 seconds without interrupting that job, the messages it posted are
            // delivered, and the sink is restored last so that late reports still land here.
            ambience.reset();
            pool.removeAllJobs (false, 20000);
            runMessages (20);
            ErrorReportSink::install (previousSink);
        }

        // The hooks capture this, so the object returned must not outlive the fixture.
        std::unique_ptr<EditorAmbience> make()
        {
            auto made = std::make_unique<EditorAmbience> (rig.generator, pool);
            made->getLanguageModelKey = [this] { return deliveredKey; };
            made->hasFactoryContent = [this] { return factoryContent; };
            // A ValueTree is a handle to shared data; the copy keeps the state as it was at the
            // load, whatever happens to the original later.
            made->loadState = [this] (const juce::ValueTree& state, const juce::String& name) { loaded.emplace_back (state.createCopy(), name); };
            made->sendEvent = [this] (const juce::String& event, const juce::var& detail) { events.emplace_back (event, detail); };
            made->showHelpText = [this] (const juce::String& text) { helpTexts.add (text); };
            made->showPackageInContentLibrary = [this] (const juce::String& package) { packagesShown.add (package); };
            made->startVersionCheck = [this] { ++versionChecks; };
            made->forgetDismissedVersion = [this] { ++dismissedVersionsForgotten; };
            made->showMessageBox = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> onClose)
            {
                // The size is read from the owner's properties at the moment the box is requested,
                // since a later box may overwrite it. A property that is not set reads as 0.
                boxes.push_back ({ options, std::move (onClose), (int) owner.getProperties()["AlertWidth"], (int) owner.getProperties()["AlertHeight"] });
            };
            made->alertOwner = &owner;
            made->captionService = rig.settings();
            made->temporaryFolder = rig.root.getRoot().getChildFile ("tmp");
            return made;
        }

        static void runMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        /** Runs the message loop until the predicate holds (at most timeoutMs). */
        template <typename Predicate>
        bool runUntil (Predicate predicate, int timeoutMs = 20000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (! predicate())
            {
                // Checked after the predicate, so a condition already met succeeds without running
                // any messages, and one met in the last 5 ms slice still counts.
                if (juce::Time::getMillisecondCounter() > end)
                    return false;
                runMessages (5);
            }
            return true;
        }

        juce::var call (const juce::String& name, const juce::Array<juce::var>& arguments = {})
        {
            // Stays in place if the function has not completed by the time it returns, which tells
            // that case apart from an empty answer.
            juce::var answer { "no answer" };
            functions.call (name, arguments, NativeCompletion ([&answer] (const juce::var& value) { answer = value; }));
            return answer;
        }

        int count (const juce::String& event) const
        {
            return (int) std::count_if (events.begin(), events.end(), [&] (const auto& e) { return e.first == event; });
        }

        /** The events sent, joined with ",". */
        std::string eventNames() const
        {
            juce::StringArray names;
            for (const auto& e : events)
                names.add (e.first);
            return names.joinIntoString (",").toStdString();
        }

        std::vector<ErrorReport> takeReports()
        {
            const std::lock_guard<std::mutex> scope (reports->lock);
            // Empties the list under the same lock, so a second call returns only reports captured
            // since the first.
            return std::exchange (reports->reports, {});
        }

        // An empty pool does not mean the results have arrived: jobs may have posted them to the
        // message thread, hence the extra 30 ms. On a timeout that step is skipped and the result
        // is false.
        bool waitForJobs() { return runUntil ([this] { return pool.getNumJobs() == 0; }) && (runMessages (30), true); }
    };
}
