/*
 * Sends one audio file to the selected Pro Tools track as a fixed chain of service commands on a
 * worker thread: version check, track list, edit cursor, import, spot. Each answer feeds the next
 * step: the track gives the channel count that decides whether a copy is made, and the import
 * gives the clip ids that are spotted at the cursor. The first step that cannot go on ends the
 * chain with a text for the user. Temporary copies live in numbered send folders, removed after
 * the import or, when left behind, at the start of a later send.
 */
#include "recorder/hostsend/SendToProTools.h"
#include "core/BoundedJson.h"

#include "core/DataFolders.h"
#include "constants/ProToolsTexts.h"
#include "platform/EditingHosts.h"
#include "recorder/hostsend/PtslMessages.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vardel
{
namespace
{
    const auto& texts() { return constants::proToolsTexts(); }

    HostSender::Result failure (const juce::String& message)
    {
        return { false, message, false };
    }

    // The var takes over the reference-counted object, so nothing here has to delete it. A key
    // given twice keeps its last value.
    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            object->setProperty (key, value);
        return juce::var (object);
    }

    juce::var makeArray (const juce::Array<juce::var>& values)
    {
        return juce::var (values);
    }

    // A missing property and a JSON null both arrive as void and become empty text, so callers
    // need just one isEmpty or equality test.
    juce::String textOf (const juce::var& value)
    {
        return value.isVoid() ? juce::String() : value.toString();
    }

    /** Every clip id of an import answer, in order. */
    juce::Array<juce::var> collectClipIds (const juce::var& answer)
    {
        juce::Array<juce::var> ids;

        // A level that is missing or not an array gives a null pointer and is skipped, so a
        // malformed answer yields fewer ids or none instead of an error.
        if (const auto* files = answer.getProperty ("file_list", {}).getArray())
            for (const auto& file : *files)
                if (const auto* destinations = file.getProperty ("destination_file_list", {}).getArray())
                    for (const auto& destination : *destinations)
                        if (const auto* clips = destination.getProperty ("clip_id_list", {}).getArray())
                            ids.addArray (*clips);

        return ids;
    }

    /** "send", or "send (2)", "send (3)" ... when that is taken. */
    juce::File nextSendFolder (const juce::File& workingFolder)
    {
        auto folder = workingFolder.getChildFile ("send");

        // Takes the first free name: with "send" and "send (2)" present, n reaches 3 and "send
        // (3)" is returned. The folder is not created here.
        for (int n = 2; folder.exists(); ++n)
            folder = workingFolder.getChildFile ("send (" + juce::String (n) + ")");

        return folder;
    }
}

SendToProTools::SendToProTools()
    : SendToProTools (Options())
{
}

SendToProTools::SendToProTools (const Options& optionsToUse)
    : options (optionsToUse), client (optionsToUse.port, optionsToUse.connectTimeoutMs)
{
}

SendToProTools::~SendToProTools()
{
    // This must come before the members go: the worker, declared last, is destroyed first and
    // waits for its running job, which still uses the client and the options. Cancelling lets that
    // wait end early.
    client.cancel();
}

void SendToProTools::send (const juce::File& file, Callback callback)
{
    // The job may hold a plain this because the worker waits for it before the other members are
    // destroyed. The last function runs on the message thread after the callback and captures
    // nothing, so it does not depend on this object still existing.
    worker.queue ([this, file] { return run (file); }, std::move (callback), [] (const Result& result)
    {
        if (result.success)
            platform::bringProToolsToFront();
    });
}

juce::File SendToProTools::getWorkingFolder()
{
    return getTempFolder().getChildFile ("vs_send_to_pro_tools");
}

HostSender::Result SendToProTools::run (const juce::File& file)
{
    using namespace ptslCommands;
    removeStaleSendFolders();

    // 1. Version: too old stops the send; a service that cannot say goes on.
    const auto version = client.sendCommand (getVersion.id, {}, options.commandTimeoutMs);

    // Three outcomes: a known old version stops, a lost, late or cancelled answer stops, and any
    // other failure of this command is ignored. An ok answer without a "version" property also
    // goes on.
    if (version.status == PtslClient::ok)
    {
        const auto major = version.body.getProperty ("version", {});
        const int minor = version.body.getProperty ("version_minor", 0);

        // The minor number counts only when the major numbers are equal. If 2.3 were required, 1.9
        // and 2.2 would stop the send while 3.0 would pass.
        if (! major.isVoid() && ((int) major < ptslVersion || ((int) major == ptslVersion && minor < ptslVersionMinor)))
            return failure (texts().versionTooOld);
    }
    else if (version.status == PtslClient::unreachable || version.status == PtslClient::timedOut || version.status == PtslClient::cancelled)
    {
        return mapFailure (version, getVersion.name);
    }

    // 2. The selected track.
    const auto tracks = client.sendCommand (getTrackList.id, parseBoundedJson (trackListBody), options.commandTimeoutMs);

    if (tracks.status != PtslClient::ok)
        return mapFailure (tracks, getTrackList.name);

    const auto track = chooseTrack (tracks.body);

    // Zero channels is how chooseTrack says that it found nothing to use.
    if (track.channels == 0)
        return failure (texts().noUsableTrack);

    // 3. The edit cursor.
    const auto selection = client.sendCommand (getTimelineSelection.id, parseBoundedJson (timelineSelectionBody), options.commandTimeoutMs);

    if (selection.status != PtslClient::ok)
        return mapFailure (selection, getTimelineSelection.name);

    const auto inTime = textOf (selection.body.getProperty ("in_time", {}));

    if (inTime.isEmpty())
        return mapFailure ({ PtslClient::protocolError, {}, "No in_time", {} }, getTimelineSelection.name);

    // 4. The file to import: the source itself, or a copy with the track's channel count.
    auto importFile = file;
    juce::File sendFolder;
    {
        // This block ends before the import, so the reader has closed the source by the time Pro
        // Tools is asked to open it.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // An unreadable file takes this branch too: convert fails to open it again, and the user
        // gets the prepareFailed text.
        if (reader == nullptr || (int) reader->numChannels != track.channels)
        {
            const auto workingFolder = getWorkingFolder();
            sendFolder = nextSendFolder (workingFolder);

            if (! sendFolder.createDirectory())
                return failure (texts().sendFailed);

            // The source's base name is kept for the copy, with the extension replaced:
            // "take.flac" becomes "take.wav". The separate send folder keeps it from colliding
            // with an earlier copy of the same name.
            importFile = sendFolder.getChildFile (file.getFileNameWithoutExtension() + ".wav");

            if (! convert (file, importFile, track.channels))
            {
                sendFolder.deleteRecursively();
                return failure (texts().prepareFailed);
            }
        }
    }

    // 5. Import: copied first, converted when the copy gives no clips.
    PtslClient::Result import;
    juce::Array<juce::var> clipIds;

    // The second operation is tried only after an ok answer without clips or a commandFailed. A
    // time-out, a cancel or a lost connection leaves the loop at once, as the first import may
    // still be under way.
    for (const auto* operation : { "AOperations_CopyAudio", "AOperations_ConvertAudio" })
    {
        const auto body = makeObject ({ { "file_list", makeArray ({ importFile.getFullPathName() }) },
                                        { "audio_operations", operation } });
        import = client.sendCommand (importAudio.id, body, options.importTimeoutMs);
        // Overwritten on each pass, so the ids belong to the same attempt as the status in import.
        clipIds = import.status == PtslClient::ok ? collectClipIds (import.body) : juce::Array<juce::var>();

        if (! clipIds.isEmpty() || (import.status != PtslClient::ok && import.status != PtslClient::commandFailed))
            break;
    }

    // Pro Tools may still be reading a copy after a time-out: it stays for the hourly clean-up.
    if (import.status != PtslClient::timedOut && import.status != PtslClient::cancelled && sendFolder != juce::File())
        sendFolder.deleteRecursively();

    if (import.status == PtslClient::timedOut)
    {
        report (import, importAudio.name);
        return failure (texts().importTooSlow);
    }

    // The last attempt decides: a refused copy followed by a successful conversion goes on, while
    // an empty copy followed by a refused conversion fails with the conversion's message.
    if (import.status != PtslClient::ok)
        return mapFailure (import, importAudio.name);

    // The service said ok but placed no clips in the answer, so its failure list is put into the
    // report as the only clue.
    if (clipIds.isEmpty())
        return mapFailure ({ PtslClient::protocolError, {}, toJsonLine (import.body.getProperty ("failure_list", {})), {} }, importAudio.name);

    // 6. Spot the clips at the edit cursor.
    const auto location = makeObject ({ { "time_type", "TLType_Samples" }, { "location", inTime } });
    // The cursor text from step 3 goes back unchanged, labelled as samples, so the selection has
    // to be requested in samples as well.
    const auto spotBody = makeObject ({ { "src_clips", makeArray (clipIds) },
                                        { "dst_track_id", track.id },
                                        { "dst_location_data", makeObject ({ { "location_type", "SLType_Start" }, { "location", location } }) } });
    const auto spot = client.sendCommand (spotClips.id, spotBody, options.commandTimeoutMs);

    if (spot.status != PtslClient::ok)
        return mapFailure (spot, spotClips.name);

    return { true, {}, false };
}

// Returns the first active mono or stereo audio track of the answer, or a Track with zero
// channels. Selection is not checked here, so the request body has to limit the list to selected
// tracks. A track in another format is passed over and the search goes on.
SendToProTools::Track SendToProTools::chooseTrack (const juce::var& answer)
{
    if (const auto* tracks = answer.getProperty ("track_list", {}).getArray())
    {
        for (const auto& track : *tracks)
        {
            const auto inactive = track.getProperty ("track_attributes", {}).getProperty ("is_inactive", {});

            // A track counts as active when "is_inactive" is absent or "None"; any other value
            // skips it.
            if (textOf (track.getProperty ("type", {})) != "TT_Audio" || (! inactive.isVoid() && inactive.toString() != "None"))
                continue;

            const auto format = textOf (track.getProperty ("format", {}));
            const int channels = format == "TF_Mono" ? 1 : format == "TF_Stereo" ? 2 : 0;

            if (channels != 0)
                return { textOf (track.getProperty ("id", {})), channels };
        }
    }

    return {};
}

// The step name goes only into error reports, not into the user's text. Reports are made where the
// user's text cannot tell the cause; an unreachable service, a cancel or a message from Pro Tools
// makes none.
HostSender::Result SendToProTools::mapFailure (const PtslClient::Result& result, const juce::String& step) const
{
    switch (result.status)
    {
        case PtslClient::unreachable:
            return failure (texts().unreachable);

        case PtslClient::commandFailed:
            if (result.message.isNotEmpty())
                return failure (texts().rejectedPrefix + result.message);

            report (result, step);
            return failure (texts().sendFailed);

        case PtslClient::unsupportedCommand:
            return failure (texts().versionTooOld);

        case PtslClient::cancelled:
            return failure (texts().sendFailed);

        // Takes time-outs and the protocolError results that run builds itself for incomplete
        // answers.
        default:
            report (result, step);
            return failure (texts().sendFailed);
    }
}

void SendToProTools::report (const PtslClient::Result& result, const juce::String& step)
{
    reportSendFailure ("sendToProTools", "Send to Pro Tools failed at " + step, "pro_tools_send",
                       { { "step", step }, { "error_type", result.errorType }, { "error_message", result.message } });
}

void SendToProTools::removeStaleSendFolders() const
{
    const auto now = juce::Time::currentTimeMillis();

    for (const auto& folder : getWorkingFolder().findChildFiles (juce::File::findDirectories, false))
    {
        const auto modified = folder.getLastModificationTime().toMilliseconds();

        // A folder exactly 3,600,000 ms old stays and one a millisecond older goes. A time of zero
        // or less is no usable date and counts as stale.
        if (modified <= 0 || now - modified > staleFolderAgeMs)
            folder.deleteRecursively();
    }
}

bool SendToProTools::convert (const juce::File& source, const juce::File& target, int channels) const
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

    if (reader == nullptr || reader->numChannels == 0)
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // Sources of 16 or 24 bits are written with 24, those of 32 with 32, so the copy does not lose
    // bit depth.
    const int bits = reader->bitsPerSample < 32 ? 24 : 32;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) channels, bits, {}, 0));

    // Without a writer the stream still belongs to its unique_ptr, which is why it is released
    // only after this check.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    constexpr int blockSize = 8192;
    const int sourceChannels = (int) reader->numChannels;
    juce::AudioBuffer<float> in (sourceChannels, blockSize);
    juce::AudioBuffer<float> out (channels, blockSize);

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockSize)
    {
        // Checked per block, so destroying the sender waits for one block at most and not for a
        // long file. The caller deletes the partial copy.
        if (client.isCancelled())
            return false;

        // The last block is shorter: 20,000 samples are handled as 8192, 8192 and 3616.
        const int count = (int) std::min<juce::int64> (blockSize, reader->lengthInSamples - position);

        if (! reader->read (&in, 0, count, position, true, true))
            return false;

        if (channels == 1)
        {
            out.copyFrom (0, 0, in, 0, 0, count);
            for (int c = 1; c < sourceChannels; ++c)
                out.addFrom (0, 0, in, c, 0, count);
            // Dividing the sum by the channel count keeps the mix within the range of its inputs:
            // 0.6 and 0.2 add up to 0.8 and give 0.4.
            out.applyGain (0, 0, count, 1.0f / (float) sourceChannels);
        }
        else
        {
            // Two output channels are the only other case chooseTrack allows. A mono source is
            // doubled, and of a source with more than two channels just the first two are kept.
            out.copyFrom (0, 0, in, 0, 0, count);
            out.copyFrom (1, 0, in, sourceChannels > 1 ? 1 : 0, 0, count);
        }

        if (! writer->writeFromAudioSampleBuffer (out, 0, count))
            return false;
    }

    // Destroying the writer completes the WAV header and closes the file, which has to happen
    // before the import reads it.
    writer.reset();
    return true;
}
}
