/*
 * Delivers queued analytics events to a collector over HTTP and keeps unsent ones on disk. The
 * JUCE base class owns the queue and the thread: it first calls restoreUnloggedEvents, then hands
 * the growing queue to logBatchedEvents, and on stopping calls stopLoggingEvents and, if events
 * remain, saveUnloggedEvents. Progress such as delivered belongs to that thread, while shouldExit,
 * requestInFlight and currentStream are shared with the stopping thread under streamLock. Files
 * pass between runs by rename, with one lock file for each pending file. updateUserProfile stands
 * apart and posts on its caller's thread.
 */
#include "web/AnalyticsDest.h"

#include "core/BoundedRead.h"
#include "core/FileReplacement.h"
#include "core/ErrorReport.h"
#include "core/XmlText.h"
#include "web/WebRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <climits>
#include <cstdio>
#include <map>

namespace VardelAnalytics
{
juce::String getPluginFormatName (int wrapperType)
{
    static const std::map<int, juce::String> names {
        { juce::AudioProcessor::wrapperType_Undefined, "Undefined" },
        { juce::AudioProcessor::wrapperType_VST, "VST" },
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AAX, "AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
    };

    const auto found = names.find (wrapperType);
    return found != names.end() ? found->second : juce::String();
}

juce::String getPluginFormatName()
{
    return getPluginFormatName ((int) juce::PluginHostType::getPluginLoadedAs());
}
}

namespace VardelAnalytics::Mixpanel
{
namespace
{
    constexpr const char* threadName = "Mixpanel Analytics Destination";
    // How often the base thread hands over its queue; sends follow periodMs.
    constexpr int tickMs = 100;

    juce::File baseFolderFor (const juce::File& folder)
    {
        if (folder.getFullPathName().isNotEmpty())
            return folder;

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vardel Studio");
    }

    juce::String newUuid()
    {
        return juce::Uuid().toDashedString();
    }

    juce::String pendingFileName (const juce::String& projectId)
    {
        auto format = getPluginFormatName();
        if (format.isEmpty())
            format = "Unknown";

        // Project 123 running as VST3 gives "123_VST3_", a fresh UUID and ".xml".
        // restoreUnloggedEvents finds the file by its leading id, and the UUID keeps instances
        // running side by side apart.
        return projectId + "_" + format + "_" + newUuid() + ".xml";
    }

    // The claim time is part of the name, so that its age is known from the rename alone.
    juce::String claimFileName (const juce::String& projectId)
    {
        return "." + projectId + "_" + juce::String (juce::Time::currentTimeMillis()) + "_" + newUuid() + ".claim";
    }

    // A name starting ".123_1700000000000_" gives 1700000000000 for project 123. Anything but
    // digits in that place gives 0, which restoreUnloggedEvents passes over.
    juce::int64 claimTimeOf (const juce::File& claim, const juce::String& projectId)
    {
        const auto rest = claim.getFileName().fromFirstOccurrenceOf ("." + projectId + "_", false, false);
        const auto time = rest.upToFirstOccurrenceOf ("_", false, false);
        return time.containsOnly ("0123456789") && time.isNotEmpty() ? time.getLargeIntValue() : 0;
    }

    void addProperties (juce::XmlElement& parent, const juce::String& tag, const juce::StringPairArray& pairs)
    {
        // The list is written even when it has no pairs, because readPendingFile skips an event
        // that lacks either list.
        auto* list = parent.createNewChildElement (tag);

        for (int i = 0; i < pairs.size(); ++i)
        {
            auto* property = list->createNewChildElement ("property");
            property->setAttribute ("key", pairs.getAllKeys()[i]);
            property->setAttribute ("value", pairs.getAllValues()[i]);
        }
    }

    juce::StringPairArray readProperties (const juce::XmlElement& list)
    {
        juce::StringPairArray pairs;

        for (auto* property : list.getChildIterator())
        {
            // Attributes are read by position, so addProperties must go on writing the key before
            // the value.
            const auto count = property->getNumAttributes();
            pairs.set (count > 0 ? property->getAttributeValue (0) : juce::String(),
                       count > 1 ? property->getAttributeValue (1) : juce::String());
        }

        return pairs;
    }

    juce::int64 wallClockTimeOf (const juce::AnalyticsDestination::AnalyticsEvent& event)
    {
        // A restored event has a timestamp of 0 and its original time in this parameter, so the
        // parameter has to win.
        if (event.parameters.containsKey ("time"))
            return event.parameters["time"].getLargeIntValue();

        // The timestamp is a millisecond counter that means nothing in a later run, so it is
        // converted through its age. Unsigned subtraction survives the counter's wrap: 704 minus
        // 4294967000 gives 1000.
        const auto age = juce::Time::getMillisecondCounter() - event.timestamp;
        return juce::Time::currentTimeMillis() - (juce::int64) age;
    }

    std::unique_ptr<juce::WebInputStream> makePost (const juce::String& address, const juce::String& body,
                                                    const juce::String& headerLines)
    {
        // The stream is returned unconnected, so that postBatch can publish it in currentStream
        // before the blocking connect. As redirects are not followed, a 3xx answer reaches the
        // caller as its status.
        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (address).withPOSTData (body), true);
        stream->withExtraHeaders (headerLines)
              .withConnectionTimeout (vsweb::connectionTimeoutMs())
              .withNumRedirectsToFollow (0);
        return stream;
    }
}

AnalyticsDest::AnalyticsDest (juce::String id, juce::String token, juce::String credential,
                              EventNameLookup names, juce::File folder)
    : juce::ThreadedAnalyticsDestination (threadName),
      projectId (std::move (id)),
      projectToken (std::move (token)),
      basicCredential (std::move (credential)),
      eventNameForType (std::move (names)),
      baseFolder (baseFolderFor (folder)),
      pendingFolder (baseFolder.getChildFile ("analytics_pending")),
      pendingFile (pendingFolder.getChildFile (pendingFileName (projectId)))
{
    // Folder and lock come before the thread, whose first act is restoreUnloggedEvents. Another
    // destination starting meanwhile then finds the lock held and leaves this file alone.
    pendingFolder.createDirectory();
    ownLock = std::make_unique<vardel::platform::InterProcessFileLock> (lockFileOf (pendingFile));
    ownLock->enter (0);
    nextSendAt = juce::Time::getMillisecondCounter();
    startAnalyticsThread (tickMs);
}

// The thread has to stop in this destructor, while the overrides it calls still exist.
// stopAnalyticsThread also runs saveUnloggedEvents when events remain, so the saving is over
// before the lock is given up.
AnalyticsDest::~AnalyticsDest()
{
    // No grace period for the last events: what is still queued goes into the pending file,
    // which the next start sends first, so the quit does not wait for the collector.
    // Never a time-out: stopLoggingEvents has already ended the request in progress, and a
    // thread killed mid-request would leave its locks and the curl handle in a broken state.
    stopAnalyticsThread (-1);

    // From here on what it saved may be claimed.
    ownLock.reset();
    lockFileOf (pendingFile).deleteFile();
}

juce::File AnalyticsDest::lockFileOf (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileNameWithoutExtension() + ".lock");
}

//==============================================================================
int AnalyticsDest::getMaximumBatchSize()
{
    // The base hands over its whole queue; batches of maximumBatchSize are formed here, so
    // that the queue can be kept on disk while the collector fails.
    return INT_MAX;
}

// False makes the base keep the queue and call again with later events added behind; true makes it
// remove the events it handed over. In between, delivered marks the progress: 45 events go out as
// 20, 20 and 5, returning false, false and true.
bool AnalyticsDest::logBatchedEvents (const juce::Array<AnalyticsEvent>& queue)
{
    {
        const juce::ScopedLock sl (streamLock);
        if (shouldExit)
            return false;
    }

    delivered = juce::jmin (delivered, queue.size());
    keepPendingFileInStep (queue);

    const auto now = juce::Time::getMillisecondCounter();
    // The signed difference allows for the counter's wrap: with now at 4294967000 and nextSendAt
    // at 500 it is -796, so the send is not yet due.
    if ((juce::int32) (now - nextSendAt) < 0)
        return false;

    juce::Array<AnalyticsEvent> batch;
    for (int i = delivered; i < juce::jmin (queue.size(), delivered + maximumBatchSize); ++i)
        batch.add (queue.getReference (i));

    switch (postBatch (batch))
    {
        // A refused batch moves delivered on like a sent one, so it cannot hold up the events
        // behind it.
        case Delivery::delivered:
        case Delivery::dropped:
            delivered += batch.size();
            periodMs = initialPeriodMs;
            break;

        case Delivery::retry:
            // Repeated failures wait 2000, 4000, 8000, 16000, 32000 and then 60000 ms. From the
            // first one on, the unsent events are also mirrored on disk.
            periodMs = doubledPeriod (periodMs.load());
            keepingPendingFile = true;
            break;
    }

    // Counted from before the request, so a request that outlasts the period is followed by the
    // next one without a further wait.
    nextSendAt = now + (juce::uint32) periodMs.load();

    if (delivered < queue.size())
    {
        keepPendingFileInStep (queue);
        return false;
    }

    // The base is about to remove these events, so counting restarts at the front of what follows.
    // The file goes too, or the next start would send its events again.
    delivered = 0;

    if (keepingPendingFile)
    {
        pendingFile.deleteFile();
        keepingPendingFile = false;
        persistedSize = persistedDelivered = -1;
    }

    return true;
}

AnalyticsDest::Delivery AnalyticsDest::postBatch (const juce::Array<AnalyticsEvent>& batch)
{
    const auto body = formatBatch (batch, eventNameForType);
    const auto headers = "strict: 1\r\nproject_id: " + projectId + "\r\naccept: application/json\r\n"
                         "content-type: application/x-ndjson\r\nauthorization: Basic " + basicCredential;
    juce::WebInputStream* stream = nullptr;

    {
        // Checking the flag and publishing the stream under one lock leaves two cases:
        // stopLoggingEvents finds the stream and cancels it, or this method sees the flag and
        // sends nothing.
        const juce::ScopedLock sl (streamLock);
        if (shouldExit)
            return Delivery::retry;

        currentStream = makePost (vsweb::serviceAddresses().analyticsImportUrl, body, headers);
        stream = currentStream.get();
        requestInFlight = true;
        requestEnded.reset();
    }

    // This runs outside streamLock because stopLoggingEvents needs the lock to cancel. The raw
    // pointer stays valid, as currentStream is replaced only by this method on the sending thread.
    const bool answered = stream->connect (nullptr);
    const int status = answered ? stream->getStatusCode() : 0;

    {
        const juce::ScopedLock sl (streamLock);
        requestInFlight = false;
    }
    requestEnded.signal();

    // No answer (a cancelled request included), 429 and server errors are worth another try. Other
    // statuses outside 2xx, such as 302 or 400, count as a refusal.
    if (! answered || status == 0 || status == 429 || status >= 500)
        return Delivery::retry;

    if (status >= 200 && status < 300)
        return Delivery::delivered;

    // A batch the collector refuses would be refused again: it is dropped, and reported once.
    if (! rejectionReported)
    {
        rejectionReported = true;
        ErrorReport::capture (ErrorReport::Level::warning, "analytics.import",
                              "The collector refused a batch of " + juce::String (batch.size()) + " events ("
                                  + juce::String (status) + ")");
    }

    return Delivery::dropped;
}

void AnalyticsDest::stopLoggingEvents()
{
    {
        const juce::ScopedLock sl (streamLock);
        shouldExit = true;

        if (currentStream != nullptr)
            currentStream->cancel();
    }

    // requestInFlight is the real condition and the event only shortens the wait: after a missed
    // signal the loop looks again in about 50 ms.
    for (;;)
    {
        {
            const juce::ScopedLock sl (streamLock);
            if (! requestInFlight)
                return;
        }

        requestEnded.wait (50);
    }
}

//==============================================================================
void AnalyticsDest::keepPendingFileInStep (const juce::Array<AnalyticsEvent>& queue)
{
    // Both numbers matter, as the file's content changes when events arrive and when some are
    // sent. With 45 queued and 20 delivered, further ticks write nothing until one of them moves.
    if (! keepingPendingFile || (persistedSize == queue.size() && persistedDelivered == delivered))
        return;

    std::deque<AnalyticsEvent> unsent;
    for (int i = delivered; i < queue.size(); ++i)
        unsent.push_back (queue.getReference (i));

    // A failed write leaves the markers unchanged, so the next call tries again.
    if (writePendingFile (unsent))
    {
        persistedSize = queue.size();
        persistedDelivered = delivered;
    }
}

void AnalyticsDest::saveUnloggedEvents (const std::deque<AnalyticsEvent>& queue)
{
    // The first `delivered` events of the base's queue went out already.
    std::deque<AnalyticsEvent> unsent (queue.begin() + juce::jmin ((size_t) delivered, queue.size()), queue.end());

    if (unsent.empty())
    {
        if (keepingPendingFile)
            pendingFile.deleteFile();
        return;
    }

    writePendingFile (unsent);
    persistedSize = persistedDelivered = -1;
    keepingPendingFile = false;
}

bool AnalyticsDest::writePendingFile (const std::deque<AnalyticsEvent>& events)
{
    return replaceFileContent (pendingFile, formatPendingDocument (events)) == FileReplacementResult::written;
}

void AnalyticsDest::restoreUnloggedEvents (std::deque<AnalyticsEvent>& restored)
{
    // Claims are collected here and deleted at the very end, so a crash before their events are
    // saved again leaves them on disk.
    juce::Array<juce::File> claims;

    // Claims of an instance that died while reading them come first: they are the oldest.
    for (const auto& claim : pendingFolder.findChildFiles (juce::File::findFiles, false, "." + projectId + "_*.claim"))
    {
        // A claim is free once it is more than 600000 ms old; a younger one may still be being
        // read. A time of 0 could not be read from the name, and that file is left alone.
        const auto claimedAt = claimTimeOf (claim, projectId);
        if (claimedAt > 0 && juce::Time::currentTimeMillis() - claimedAt > staleClaimMs)
            claimFile (claim, claims, restored);
    }

    auto files = pendingFolder.findChildFiles (juce::File::findFiles, false, projectId + "_*.xml");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getLastModificationTime() < b.getLastModificationTime();
    });

    for (const auto& file : files)
    {
        if (file == pendingFile)
            continue;

        // The file of a destination that still runs (in any process) stays its own.
        const auto lockFile = lockFileOf (file);
        {
            vardel::platform::InterProcessFileLock ownerLock (lockFile);
            // The lock is held throughout claimFile, so another destination starting meanwhile
            // passes this file over.
            const vardel::platform::InterProcessFileLock::Scoped owner (ownerLock, 0);

            if (! owner.isLocked())
                continue;

            claimFile (file, claims, restored);
        }
        // The block has ended, so the lock is given up before its file is deleted.
        lockFile.deleteFile();
    }

    // The claimed events are in this destination's own file before the claims go.
    if (! restored.empty() && writePendingFile (restored))
        keepingPendingFile = true;

    // If the write failed, the claims stay on disk and a later start takes them once they are
    // stale. If they held no events, there is nothing to keep.
    if (restored.empty() || keepingPendingFile)
        for (const auto& claim : claims)
            claim.deleteFile();
}

void AnalyticsDest::claimFile (const juce::File& file, juce::Array<juce::File>& claims, std::deque<AnalyticsEvent>& restored)
{
    // Taking over a stale claim puts a fresh time in its name, so its ten minutes start again.
    const auto claim = pendingFolder.getChildFile (claimFileName (projectId));

    // A plain rename: of several instances, exactly one gets the file.
    if (std::rename (file.getFullPathName().toRawUTF8(), claim.getFullPathName().toRawUTF8()) != 0)
        return;

    // Events are appended, so the order of the calls becomes the order of sending.
    for (auto& event : readPendingFile (claim))
        restored.push_back (std::move (event));

    claims.add (claim);
}

//==============================================================================
bool AnalyticsDest::updateUserProfile (const juce::String& distinctId, const juce::StringPairArray& properties)
{
    if (distinctId.isEmpty())
        return false;

    auto* set = new juce::DynamicObject();
    for (int i = 0; i < properties.size(); ++i)
        set->setProperty (properties.getAllKeys()[i], properties.getAllValues()[i]);

    auto* update = new juce::DynamicObject();
    update->setProperty ("$token", projectToken);
    update->setProperty ("$distinct_id", distinctId);
    update->setProperty ("$set", juce::var (set));

    const auto body = juce::JSON::toString (juce::Array<juce::var> { juce::var (update) }, true);
    // The stream is local, not currentStream, so stopLoggingEvents neither cancels nor waits for
    // this request.
    auto stream = makePost (vsweb::serviceAddresses().analyticsProfileUrl, body,
                            "content-type: application/json\r\naccept: text/plain");

    if (! stream->connect (nullptr))
        return false;

    // The answer is "1" or "0": a body of more than 256 bytes is no answer.
    return vardel::bounded_read::readText (*stream, 256).value_or (juce::String()).trim() == "1";
}

//==============================================================================
juce::String AnalyticsDest::formatBatch (const juce::Array<AnalyticsEvent>& events, const EventNameLookup& names)
{
    juce::StringArray lines;

    for (const auto& event : events)
    {
        auto* properties = new juce::DynamicObject();
        const auto time = event.parameters.containsKey ("time") ? event.parameters["time"].getLargeIntValue()
                                                                : juce::Time::currentTimeMillis();
        // The record carries whole seconds while events keep milliseconds: 1700000000999 becomes
        // 1700000000.
        properties->setProperty ("time", time / 1000);
        properties->setProperty ("distinct_id", event.userID);
        properties->setProperty ("$insert_id", newUuid());

        for (int i = 0; i < event.userProperties.size(); ++i)
            properties->setProperty (event.userProperties.getAllKeys()[i], event.userProperties.getAllValues()[i]);

        // Parameters are set last and so win over a user property of the same name. "time" is left
        // out because its milliseconds would overwrite the seconds set above.
        for (int i = 0; i < event.parameters.size(); ++i)
            if (event.parameters.getAllKeys()[i] != "time")
                properties->setProperty (event.parameters.getAllKeys()[i], event.parameters.getAllValues()[i]);

        auto* record = new juce::DynamicObject();
        record->setProperty ("event", names ? names (event.eventType) : juce::String());
        record->setProperty ("properties", juce::var (properties));
        // Each record has to stay on one line, since line breaks separate the records.
        lines.add (juce::JSON::toString (juce::var (record), true));
    }

    return lines.joinIntoString ("\r\n");
}

juce::String AnalyticsDest::formatPendingDocument (const std::deque<AnalyticsEvent>& events)
{
    juce::XmlElement root ("events");

    for (const auto& event : events)
    {
        auto* element = root.createNewChildElement ("event");
        element->setAttribute ("name", event.name);
        element->setAttribute ("type", juce::String (event.eventType));
        element->setAttribute ("user_id", event.userID);
        element->setAttribute ("time", juce::String (wallClockTimeOf (event)));
        addProperties (*element, "event_properties", event.parameters);
        addProperties (*element, "user_properties", event.userProperties);
    }

    return root.toString (juce::XmlElement::TextFormat());
}

std::deque<AnalyticsDest::AnalyticsEvent> AnalyticsDest::readPendingFile (const juce::File& file)
{
    std::deque<AnalyticsEvent> events;
    juce::String error;
    const auto document = vardel::parseXmlFile (file, error);

    // An unreadable or foreign document gives no events, and the error text is not passed on.
    if (document == nullptr || ! document->hasTagName ("events"))
        return events;

    for (auto* element : document->getChildIterator())
    {
        const auto* eventProperties = element->getChildByName ("event_properties");
        const auto* userProperties = element->getChildByName ("user_properties");

        if (eventProperties == nullptr || userProperties == nullptr)
            continue;

        auto parameters = readProperties (*eventProperties);
        const auto time = element->getStringAttribute ("time");
        // The saved time becomes a parameter because the timestamp below is 0. formatBatch and
        // wallClockTimeOf look there first, so the moment of the event survives repeated saving.
        if (time.isNotEmpty())
            parameters.set ("time", time);

        events.push_back ({ element->getStringAttribute ("name"),
                            element->getStringAttribute ("type").getIntValue(),
                            0,
                            parameters,
                            element->getStringAttribute ("user_id"),
                            readProperties (*userProperties) });
    }

    return events;
}
}
