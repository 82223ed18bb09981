/*
 * Answers the page's sound requests by checking the arguments, asking the service or the player,
 * and completing the call with an ok or error reply. bind connects the named functions to the
 * handlers, and those that need the service look it up afresh through serviceOr. A drag and a send
 * to a host share prepareMaster, which yields a file only once it is ready and otherwise replies
 * with the progress or the error. A successful play starts a timer whose reports carry the page's
 * generation number and run until the player stops.
 */
#include "editor/sounds/EditorSounds.h"

#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "constants/InterfaceTexts.h"
#include "core/Analytics.h"
#include "bridge/BridgeReply.h"
#include "bridge/PresetBrowserFunctions.h"
#include "platform/ExternalDrag.h"
#include "recorder/hostsend/HostSender.h"

#include <cmath>

namespace vardel
{
namespace
{
    const constants::BridgeErrorCodes& codes() { return constants::bridgeErrorCodes(); }
    const constants::BridgeErrorMessages& messages() { return constants::bridgeErrorMessages(); }

    constexpr int sentToHostEvent = 34;   // "Sent to Host"
    // Told to the page with each state report; it has to stay equal to stateIntervalMs (50 ms is
    // 0.05 s).
    constexpr double stateIntervalSeconds = 0.05;

    using Arguments = juce::Array<juce::var>;

    // Booleans and numeric text do not count as numbers, so callers use a default or skip the step
    // instead of converting them.
    bool isNumber (const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }
    bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }

    juce::var missingArgument (const juce::String& message) { return makeBridgeError (codes().MISSING_ARGUMENT, message); }
    juce::var ok() { return makeBridgeOk ({}); }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The Ptr keeps the object alive while it is filled; the returned var then holds a
        // reference of its own.
        juce::DynamicObject::Ptr made = new juce::DynamicObject();
        for (const auto& [name, value] : properties)
            made->setProperty (name, value);
        return juce::var (made.get());
    }

    juce::var argumentOr (const Arguments& arguments, int index, const juce::var& fallback)
    {
        // Only an argument past the end gives the fallback; one passed as null is present and is
        // returned as it is.
        return index < arguments.size() ? arguments.getReference (index) : fallback;
    }

    /** Group sizes count only when each is a whole number within 1..filters and they add up to it. */
    juce::Array<int> readGroups (const juce::var& given, int filters)
    {
        // With five filters, [2, 3] is accepted, [2, 2] fails the sum and [0, 5] fails the range;
        // a refused list comes back empty, never in part.
        juce::Array<int> groups;
        juce::int64 sum = 0;

        if (const auto* entries = given.getArray())
        {
            for (const auto& entry : *entries)
            {
                // Compared in 64 bits before the narrowing below, so a huge value cannot wrap into
                // the valid range.
                if (! isInteger (entry) || (juce::int64) entry < 1 || (juce::int64) entry > filters)
                    return {};

                groups.add ((int) entry);
                sum += (juce::int64) entry;
            }
        }

        // Anything but an array leaves the sum at 0, which gives an empty list with or without
        // filters.
        return sum == filters ? groups : juce::Array<int>();
    }

    juce::String statusName (SFXService::MasterStatus status)
    {
        switch (status)
        {
            case SFXService::MasterStatus::Ready:     return "ready";
            case SFXService::MasterStatus::Preparing: return "preparing";
            // Failed does not get here: masterStatus, the one caller, answers it with its error
            // first.
            default:                                   return "idle";
        }
    }

    // A file still under way is an ok reply with its progress, which keeps waiting apart from
    // failure.
    juce::var preparingReply (const SFXService::MasterState& state)
    {
        return makeBridgeOk (object ({ { "status", "preparing" }, { "received", state.received }, { "total", state.total } }));
    }
}

// The player is only referenced, and the destructor pauses it, so it must outlive this object. The
// service comes through a function asked at each request, so it may be absent now and appear
// later.
EditorSounds::EditorSounds (SFXPreviewPlayer& playerToUse, std::function<SFXService*()> serviceToUse)
    : player (playerToUse), service (std::move (serviceToUse))
{
}

EditorSounds::~EditorSounds()
{
    stopTimer();
    player.pause();
}

// The bound functions hold a plain this, so they may run only while this object lives; callbacks
// that answer later take weak references instead.
void EditorSounds::bind (PresetBrowserFunctions& functions)
{
    functions.bind ("getSFXAssets", [this] (const Arguments& a, NativeCompletion c) { getAssets (a, std::move (c)); });
    functions.bind ("prepareSFXAudio", [this] (const Arguments& a, NativeCompletion c) { prepareAudio (a, std::move (c)); });
    functions.bind ("sfxPreviewPlay", [this] (const Arguments& a, NativeCompletion c) { play (a, std::move (c)); });
    functions.bind ("sfxPreviewPause", [this] (const Arguments&, NativeCompletion c)
    {
        player.pause();
        c (ok());
    });
    functions.bind ("sfxPreviewSeek", [this] (const Arguments& a, NativeCompletion c) { seek (a, std::move (c)); });
    functions.bind ("sfxPreviewSetRate", [this] (const Arguments& a, NativeCompletion c)
    {
        // A missing or non-numeric rate leaves the player as it was and is still answered with ok;
        // the gain below follows the same rule.
        if (! a.isEmpty() && isNumber (a.getReference (0)))
            player.setRate ((double) a.getReference (0));
        c (ok());
    });
    functions.bind ("sfxPreviewSetGain", [this] (const Arguments& a, NativeCompletion c)
    {
        if (! a.isEmpty() && isNumber (a.getReference (0)))
            player.setGain ((double) a.getReference (0));
        c (ok());
    });
    functions.bind ("getAccessToken", [this] (const Arguments&, NativeCompletion c)
    {
        c (makeBridgeOk (getAccessToken ? getAccessToken() : juce::String()));
    });

    // prepareMaster has already replied when it returns nothing, so the completion is called here
    // only for a ready file; a second answer would follow otherwise.
    functions.bind ("startSFXDrag", [this] (const Arguments& a, NativeCompletion c)
    {
        // The page carries the drag itself (with the file's address from the ready status);
        // here the file is made ready and claimed, so that pruning leaves it.
        if (prepareMaster (a, "startSFXDrag", c).has_value())
            c (makeBridgeOk (object ({ { "status", "dragging" } })));
    });
    functions.bind ("getSFXMasterStatus", [this] (const Arguments& a, NativeCompletion c) { masterStatus (a, std::move (c)); });
    functions.bind ("prefetchSFXMaster", [this] (const Arguments& a, NativeCompletion c) { prefetch (a, std::move (c)); });
    functions.bind ("cancelSFXPrefetch", [this] (const Arguments&, NativeCompletion c)
    {
        if (auto* s = serviceOr ("cancelSFXPrefetch", c))
        {
            s->cancelPrefetches();
            c (ok());
        }
    });

    functions.bind ("getSendHosts", [this] (const Arguments&, NativeCompletion c)
    {
        juce::Array<juce::var> hosts;
        for (const auto& host : getSendHosts())
            hosts.add (object ({ { "id", host.id }, { "name", host.displayName } }));

        // Both the function and its result must be there. The hosts are listed even when sending
        // is not enabled, and the stored selection goes out as it is, without the check of
        // getSelectedSendHost.
        const auto enabled = getSenders != nullptr && getSenders() != nullptr;
        c (makeBridgeOk (object ({ { "enabled", enabled }, { "hosts", hosts }, { "selected", sendHost.getValue() } })));
    });
    functions.bind ("setSendHost", [this] (const Arguments& a, NativeCompletion c)
    {
        const auto id = argumentOr (a, 0, {}).toString();
        // An unknown id keeps the earlier choice and still gets ok. The assignment goes through
        // the Value, so it also reaches the source the editor made it refer to.
        if (! a.isEmpty() && findSendHost (id) != nullptr)
            sendHost = id;
        c (ok());
    });
    functions.bind ("showSendInfo", [this] (const Arguments& a, NativeCompletion c) { showSendInfo (a, std::move (c)); });
    functions.bind ("showWaveformInfo", [this] (const Arguments& a, NativeCompletion c) { showWaveformInfo (a, std::move (c)); });
    functions.bind ("sendSFXToHost", [this] (const Arguments& a, NativeCompletion c) { sendToHost (a, std::move (c)); });
    functions.bind ("sendShortcut", [this] (const Arguments&, NativeCompletion c)
    {
        // The outcome travels inside an ok reply: false when the send was not requested or no
        // function is bound.
        c (makeBridgeOk (runSendShortcut != nullptr && runSendShortcut()));
    });
}

// Null means that the completion has been called, so a caller must return at once and not answer
// again.
SFXService* EditorSounds::serviceOr (const juce::String& action, const NativeCompletion& completion) const
{
    if (auto* s = service ? service() : nullptr)
        return s;

    completion (makeBridgeError (codes().INTERNAL_ERROR, constants::BridgeErrorMessages::notAvailableYet (action)));
    return nullptr;
}

void EditorSounds::send (const juce::String& event, const juce::var& detail) const
{
    if (sendToPage)
        sendToPage (event, detail);
}

void EditorSounds::showInfo (const juce::String& text) const
{
    if (showInfoMessage)
        showInfoMessage (text);
}

// The value can be changed from outside, so the id is checked at each read. The fallback is the
// first entry, which needs a host list that is not empty.
juce::String EditorSounds::getSelectedSendHost() const
{
    const auto id = sendHost.getValue().toString();
    return findSendHost (id) != nullptr ? id : getSendHosts().front().id;
}

//==============================================================================
void EditorSounds::getAssets (const Arguments& arguments, NativeCompletion completion)
{
    auto* s = serviceOr ("getSFXAssets", completion);
    if (s == nullptr)
        return;

    // A page number left out or given as text becomes 1.
    const auto pageArgument = argumentOr (arguments, 0, 1);
    const auto page = isNumber (pageArgument) ? (int) pageArgument : 1;
    const auto search = argumentOr (arguments, 1, juce::String()).toString();

    juce::StringArray filters;
    if (const auto* given = argumentOr (arguments, 2, {}).getArray())
        for (const auto& filter : *given)
            filters.add (filter.toString());

    // The group sizes are checked against the number of filters, so the filters have to be
    // collected first.
    const auto groups = readGroups (argumentOr (arguments, 3, {}), filters.size());
    const auto flag = argumentOr (arguments, 4, {});
    // Only a real boolean true counts; 1 or "true" is read as false.
    const auto onlyNew = flag.isBool() && (bool) flag;

    // The weak reference guards the completion too: once this object has gone, the captured copy
    // is not called.
    s->getAssets (page, search, filters, groups, onlyNew, [self = juce::WeakReference<EditorSounds> (this), completion] (const juce::var& reply)
    {
        if (self != nullptr)
            completion (reply);
    });
}

void EditorSounds::prepareAudio (const Arguments& arguments, NativeCompletion completion)
{
    // Checked before the service is looked up, so a call without an asset id gets the argument
    // error even while there is no service.
    if (arguments.isEmpty())
    {
        completion (missingArgument (messages().prepareSfxAudioNeedsAssetId));
        return;
    }

    auto* s = serviceOr ("prepareSFXAudio", completion);
    if (s == nullptr)
        return;

    s->prepareAudio ((int) arguments.getReference (0), [self = juce::WeakReference<EditorSounds> (this), completion]
                                                       (const juce::var& reply, std::shared_ptr<SFXService::Clip> clip)
    {
        if (self == nullptr)
            return;

        // Without a clip the player is left alone; the reply goes out either way.
        if (clip != nullptr)
        {
            self->player.freeRetiredClip();
            // The hand-over comes before the reply, so a play request the page makes on that reply
            // finds the clip already with the player.
            self->player.handOver (std::make_unique<SFXPreviewPlayer::Clip> (*clip));
        }

        completion (reply);
    });
}

void EditorSounds::play (const Arguments& arguments, NativeCompletion completion)
{
    const auto start = argumentOr (arguments, 1, 0.0);

    // The empty test comes first because the asset id is read by index. A play the player refuses
    // gets the same error as a missing id, and it leaves the timer, baseline and generation of an
    // earlier preview unchanged.
    if (arguments.isEmpty() || ! player.play ((int) arguments.getReference (0), isNumber (start) ? (double) start : 0.0))
    {
        completion (missingArgument (messages().sfxPreviewPlayNeedsAsset));
        return;
    }

    // Ends counted so far belong to earlier plays; without this baseline the first report could
    // announce one of them as the end of this play.
    endedBaseline = player.getEndedCount();
    // Echoed in the reports, so that the page can tell them from those of an earlier play.
    pageGeneration = (int) argumentOr (arguments, 2, 0);
    startTimer (stateIntervalMs);
    completion (ok());
}

void EditorSounds::seek (const Arguments& arguments, NativeCompletion completion)
{
    // Seeking does not start the timer, so reports follow only if a play has it running.
    if (! arguments.isEmpty())
        player.seek ((double) arguments.getReference (0));

    // Without a second argument, later reports keep the generation they had.
    if (arguments.size() > 1)
        pageGeneration = (int) arguments.getReference (1);

    completion (ok());
}

void EditorSounds::reportPreviewState()
{
    player.freeRetiredClip();

    // Read once, so that the timer and the report agree. The timer stops before the report is
    // sent, and this last step still tells the page that playing is false.
    const auto playing = player.isPlaying();
    if (! playing)
        stopTimer();

    // Tested after the timer has been dealt with, so a page that is not ready does not keep it
    // running.
    if (! isPageReady || ! isPageReady())
        return;

    const auto assetId = player.getPreparedAssetId();
    send ("sfxPreviewState", object ({ { "assetId", assetId }, { "generation", pageGeneration }, { "interval", stateIntervalSeconds },
                                       { "position", player.getReportedPosition() }, { "playing", playing } }));

    // A changed count gives one event however many ends fell between two steps: with a baseline of
    // 3 and a count of 5, one event is sent and the baseline becomes 5. The state event goes out
    // before it.
    if (const auto ended = player.getEndedCount(); ended != endedBaseline)
    {
        endedBaseline = ended;
        send ("sfxPreviewEnded", object ({ { "assetId", assetId }, { "generation", pageGeneration } }));
    }
}

//==============================================================================
std::optional<juce::File> EditorSounds::prepareMaster (const Arguments& arguments, const juce::String& action, const NativeCompletion& completion)
{
    if (arguments.size() < 2)
    {
        completion (missingArgument (action + " requires an asset id and a filename"));
        return {};
    }

    auto* s = serviceOr (action, completion);
    if (s == nullptr)
        return {};

    const auto state = s->ensureMaster ((int) arguments.getReference (0), arguments.getReference (1).toString(),
                                        PresetBrowserFunctions::readPitchSemitones (arguments));

    // A ready file goes back to the caller, who still owes the page its answer; the other cases
    // are answered here.
    switch (state.status)
    {
        case SFXService::MasterStatus::Ready:
            return state.file;
        case SFXService::MasterStatus::Failed:
            completion (state.error);
            return {};
        default:
            // Any other state, not just Preparing, is answered as preparing.
            completion (preparingReply (state));
            return {};
    }
}

void EditorSounds::masterStatus (const Arguments& arguments, NativeCompletion completion)
{
    if (arguments.size() < 2)
    {
        completion (missingArgument (messages().getSfxMasterStatusNeedsAsset));
        return;
    }

    auto* s = serviceOr ("getSFXMasterStatus", completion);
    if (s == nullptr)
        return;

    const auto state = s->getMasterStatus ((int) arguments.getReference (0), arguments.getReference (1).toString(),
                                           PresetBrowserFunctions::readPitchSemitones (arguments));

    // A failure replaces the whole reply with its error, so no status name or progress is sent
    // with it.
    if (state.status == SFXService::MasterStatus::Failed)
    {
        completion (state.error);
        return;
    }

    auto data = object ({ { "status", statusName (state.status) }, { "received", state.received }, { "total", state.total } });

    // The page drags the file by this address, so the key is present only once the file is ready.
    if (state.status == SFXService::MasterStatus::Ready)
        data.getDynamicObject()->setProperty ("uri", platform::toFileUri (state.file.getFullPathName()));

    completion (makeBridgeOk (data));
}

void EditorSounds::prefetch (const Arguments& arguments, NativeCompletion completion)
{
    if (arguments.size() < 2)
    {
        completion (missingArgument (messages().prefetchSfxMasterNeedsAsset));
        return;
    }

    auto* s = serviceOr ("prefetchSFXMaster", completion);
    if (s == nullptr)
        return;

    const auto assetId = (int) arguments.getReference (0);
    const auto fileName = arguments.getReference (1).toString();

    // A non-zero result is answered as preparing. Zero is taken to mean that the file is already
    // there, so its address is read from the store. No pitch is read here: the request goes by
    // asset id and file name alone.
    if (s->prefetchMaster (assetId, fileName) != 0)
    {
        completion (makeBridgeOk (object ({ { "status", "preparing" } })));
        return;
    }

    const auto file = s->getMasterFileStore().existingFile (assetId, fileName);
    completion (makeBridgeOk (object ({ { "status", "ready" }, { "uri", platform::toFileUri (file.getFullPathName()) } })));
}

//==============================================================================
void EditorSounds::sendToHost (const Arguments& arguments, NativeCompletion completion)
{
    // The host is settled before the file, so a request for an unavailable host does not set off
    // the preparation of a master.
    const auto hostId = argumentOr (arguments, 3, juce::String()).toString();
    const auto* senders = getSenders ? getSenders() : nullptr;
    const auto* host = findSendHost (hostId);
    // No senders, an unknown host id and a known host without a sender all end in the same error
    // below.
    auto* sender = senders != nullptr && host != nullptr ? findHostSender (*senders, hostId) : nullptr;

    if (sender == nullptr)
    {
        completion (makeBridgeError (codes().HOST_UNAVAILABLE, messages().hostUnavailable));
        return;
    }

    // A master still in preparation ends this call with the preparing reply; the send is not
    // remembered, so the page has to ask again. Past this point at least two arguments are
    // certain, which the reads by index below rely on.
    const auto file = prepareMaster (arguments, "sendSFXToHost", completion);
    if (! file.has_value())
        return;

    // Copied now, because the arguments are only a reference and need not last until the sender
    // answers.
    juce::StringPairArray properties;
    properties.set ("Target Host", host->displayName);
    properties.set ("Source", "Sound");
    properties.set ("Sound ID", arguments.getReference (0).toString());
    properties.set ("File Name", arguments.getReference (1).toString());
    properties.set ("Pitch Semitones", juce::String (PresetBrowserFunctions::readPitchSemitones (arguments)));

    sender->send (*file, [self = juce::WeakReference<EditorSounds> (this), completion, properties] (const HostSender::Result& result)
    {
        if (self == nullptr)
            return;

        // Tested before success, so a result that needs a manual step is reported that way
        // whatever its success flag says, and is not logged as sent.
        if (result.needsManualStep)
            completion (makeBridgeOk (object ({ { "status", "needsUserAction" }, { "message", result.message } })));
        else if (! result.success)
            completion (makeBridgeError (codes().HOST_SEND_FAILED, result.message.isNotEmpty() ? result.message : messages().hostSendFailed));
        else
        {
            logAnalyticsEvent (sentToHostEvent, properties);
            completion (makeBridgeOk (object ({ { "status", "sent" } })));
        }
    });
}

void EditorSounds::showSendInfo (const Arguments& arguments, NativeCompletion completion)
{
    const auto& texts = constants::interfaceTexts();
    const auto kind = argumentOr (arguments, 0, juce::String()).toString();
    // An unknown host or kind leaves the text empty, which clears the info line instead of leaving
    // an older text there.
    juce::String text;

    if (const auto* host = findSendHost (argumentOr (arguments, 1, juce::String()).toString()))
    {
        if (kind == "send")
            text = constants::composeSendText (texts.sendSoundTemplate, host->displayName, host->landingDescription);
        else if (kind == "host")
            text = constants::composeSendText (texts.sendTargetTemplate, host->displayName, host->landingDescription);
    }

    showInfo (text);
    completion (ok());
}

void EditorSounds::showWaveformInfo (const Arguments& arguments, NativeCompletion completion)
{
    juce::String text;

    // Anything but exactly two numbers clears the line, so a call without arguments serves to
    // remove the text.
    if (arguments.size() == 2 && isNumber (arguments.getReference (0)) && isNumber (arguments.getReference (1)))
        text = constants::composeWaveformInfo (formatTime ((double) arguments.getReference (0)), formatTime ((double) arguments.getReference (1)));

    showInfo (text);
    completion (ok());
}

juce::String EditorSounds::formatTime (double seconds)
{
    // Infinity and NaN become 0, as do negative times; the upper limit keeps the tenths well
    // within 64 bits.
    const auto clamped = std::isfinite (seconds) ? juce::jlimit (0.0, 1.0e12, seconds) : 0.0;
    // Rounding to tenths comes before the split, so that it carries over: 59.96 becomes 600 tenths
    // and reads "1:00.0", not "0:60.0". In the default rounding mode a half goes to the even
    // tenth, so 0.25 gives "0:00.2".
    const auto t = (juce::int64) std::nearbyint (clamped * 10.0);
    const auto minutes = t / 600;
    // 125.37 is 1254 tenths: 2 minutes, 125 - 120 = 5 seconds padded to "05", and 4 tenths, giving
    // "2:05.4". Minutes are not turned into hours, so 3600 reads "60:00.0".
    const auto wholeSeconds = t / 10 - minutes * 60;
    return juce::String (minutes) + ":" + juce::String (wholeSeconds).paddedLeft ('0', 2) + "." + juce::String (t % 10);
}
}
