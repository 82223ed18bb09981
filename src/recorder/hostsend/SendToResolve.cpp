/*
 * Sends an audio file to DaVinci Resolve by filling a Lua script with the file's path and
 * properties, saving it in Resolve's script folder and running it with Resolve's own runner. The
 * work happens on the worker thread, where a second thread collects the runner's output while the
 * first watches for cancellation and time-out. The printed reply line, not the exit code, decides
 * the result. When the script is in place but cannot be run from here, the result is a hint for a
 * manual step instead of a plain failure.
 */
#include "recorder/hostsend/SendToResolve.h"

#include "core/FileReplacement.h"
#include "constants/ResolveTexts.h"
#include "recorder/hostsend/ResolveScript.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <mutex>
#include <thread>

namespace vardel
{
namespace
{
    const auto& texts() { return constants::resolveTexts(); }

    HostSender::Result failure (const juce::String& message) { return { false, message, false }; }
    HostSender::Result manualStep() { return { false, texts().resolvePlaceAudioHint, true }; }

    /** Resolve's script runner is a Windows-style text reader: every lone line feed becomes CR LF. */
    juce::String withCrLf (const juce::String& text)
    {
        // Existing CR LF pairs are reduced first, or they would end up as CR CR LF: "a\r\nb\n"
        // becomes "a\nb\n" and then "a\r\nb\r\n".
        return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    }
}

SendToResolve::SendToResolve (platform::ResolveLocations locationsToUse, int timeoutMs)
    : locations (std::move (locationsToUse)), runnerTimeoutMs (timeoutMs)
{
}

SendToResolve::~SendToResolve()
{
    // The worker member is destroyed first and waits for the running job; runScript sees this flag
    // at its next poll and stops the runner.
    cancelled = true;
}

void SendToResolve::send (const juce::File& file, Callback callback)
{
    worker.queue ([this, file] { return run (file); }, std::move (callback));
}

juce::File SendToResolve::getScriptFile() const
{
    return locations.scriptFolder.getChildFile (texts().resolveScriptName + ".lua");
}

bool SendToResolve::isResolveNotRunning() const
{
    return platform::isProcessSurelyNotRunning (locations.processName);
}

HostSender::Result SendToResolve::run (const juce::File& file)
{
    if (! locations.installFolder.isDirectory())
        return failure (texts().resolveNotFoundText);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Length and rate are written into the script, so a file without samples or a usable rate is
    // refused before anything is saved.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->sampleRate <= 0.0)
        return failure (texts().resolveUnreadableText);

    const auto script = fillResolveScript (getResolveScriptTemplate(), file.getFullPathName(), reader->lengthInSamples,
                                           (int) reader->numChannels, reader->sampleRate);
    const auto scriptFile = getScriptFile();

    // The script holds this one file's data, so it is replaced on every send, and a failed write
    // must end the send or the runner would place the previous file.
    if (! locations.scriptFolder.createDirectory() || replaceFileContent (scriptFile, withCrLf (script)) != FileReplacementResult::written)
    {
        report ("write script", scriptFile.getFullPathName());
        return failure (texts().resolveSendFailedText);
    }

    // Removed only once the new script is written; a missing old script is fine, as the result is
    // ignored.
    locations.scriptFolder.getChildFile (texts().resolveLegacyScriptName + ".lua").deleteFile();

    if (! locations.runner.existsAsFile())
        return manualStep();

    return runScript (scriptFile);
}

HostSender::Result SendToResolve::runScript (const juce::File& script)
{
    juce::ChildProcess process;

    // JUCE "starts" a program whose exec fails: only an executable file is tried.
    if (! platform::isExecutableFile (locations.runner)
        || ! process.start (juce::StringArray { locations.runner.getFullPathName(), "-l", "lua", script.getFullPathName() },
                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        report ("start fuscript", locations.runner.getFullPathName());
        return manualStep();
    }

    // The output is drained while the runner works, or a full pipe would hold it up.
    juce::MemoryOutputStream output;
    // The thread uses process and output by reference, so every way out of this function has to
    // join it first; destroying a joinable std::thread ends the program.
    std::thread reader ([&process, &output]
    {
        char buffer[4096];
        for (int n; (n = process.readProcessOutput (buffer, (int) sizeof (buffer))) > 0;)
            output.write (buffer, (size_t) n);
    });

    // The order matters: the reader's loop ends when the pipe closes, so the process is killed
    // before the join.
    const auto stop = [&process, &reader]
    {
        process.kill();
        while (process.isRunning())
            juce::Thread::sleep (5);
        reader.join();
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();

    while (process.isRunning())
    {
        if (cancelled)
        {
            stop();
            return failure (texts().resolveSendFailedText);
        }

        if (juce::Time::getMillisecondCounterHiRes() - started > runnerTimeoutMs)
        {
            stop();
            report ("run script", "timed out");
            return failure (texts().resolveNoAnswerText);
        }

        juce::Thread::sleep (waitSliceMs);
    }

    // Joining first makes the output complete and leaves no other thread writing to it, as it has
    // no lock.
    reader.join();
    return interpretOutput (output.toUTF8(), (int) process.getExitCode());
}

HostSender::Result SendToResolve::interpretOutput (const juce::String& output, int exitCode) const
{
    const auto lines = juce::StringArray::fromLines (output.trimEnd());

    // Searched from the end, so the last recognised reply wins and other printed lines are
    // ignored. The first two replies must fill the whole trimmed line, while an error reply is a
    // prefix followed by its reason.
    for (int i = lines.size(); --i >= 0;)
    {
        const auto line = lines[i].trim();

        if (line == texts().resolveReplyOk)
            return { true, {}, false };

        // "Not open" is claimed only when the process list is certain; otherwise Resolve may be
        // running but out of the script's reach, and the user gets the manual hint.
        if (line == texts().resolveReplyNoResolve)
            return isResolveNotRunning() ? failure (texts().resolveNotOpenText) : manualStep();

        if (line.startsWith (texts().resolveReplyError))
            return failure (texts().resolveRejectedText + line.substring (texts().resolveReplyError.length()) + ".");
    }

    // No known reply was printed, so the exit code and the full output go into the report.
    report ("run script", "exit code " + juce::String (exitCode) + ": " + lines.joinIntoString ("\n"));
    return failure (texts().resolveSendFailedText);
}

void SendToResolve::report (const juce::String& step, const juce::String& detail)
{
    reportSendFailure ("sendToResolve", "Send to DaVinci Resolve failed at " + step, "resolve_send", { { "step", step }, { "detail", detail } });
}
}
