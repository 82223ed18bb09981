/*
 * Compares a published version number with the running one and fetches the release notes when it
 * is newer. There are two ways through: run on the checker's own thread, which ends in
 * exitSignalSent and onCheckFinished, and checkForUpdate on the caller's thread, which returns a
 * code and ignores a dismissal. Both go through fetchRemoteVersion and leave their findings in
 * latestVersion and descriptionText. requestLock guards activeRequest, the pointer through which a
 * stop cancels a download in progress.
 */
#include "app/VersionChecker.h"

#include "core/BoundedRead.h"
#include "core/DataFolders.h"
#include "constants/WebServiceAddresses.h"
#include "core/Profiler.h"
#include "platform/LocalService.h"

#include <cstdlib>

namespace vardel
{
VersionChecker::Version VersionChecker::Version::parse (const juce::String& text)
{
    const auto digits = text.removeCharacters ("v").toStdString();

    // Starts with one empty part and opens another at each dot, so "1.2" gives two parts and stays
    // invalid.
    std::vector<std::string> parts (1);
    for (const auto character : digits)
    {
        if (character == '.')
            parts.emplace_back();
        else
            parts.back() += character;
    }

    Version version;
    if (parts.size() != 3)
        return version;

    // atoi stops at the first character that is no digit and gives 0 for an empty part: a line
    // break after "1.2.3" does no harm, and "1..3" is valid with minor 0.
    version.major = std::atoi (parts[0].c_str());
    version.minor = std::atoi (parts[1].c_str());
    version.patch = std::atoi (parts[2].c_str());
    version.valid = true;
    return version;
}

juce::String VersionChecker::Version::toString() const
{
    if (! valid)
        return {};

    return "v" + juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

//==============================================================================
VersionChecker::VersionChecker (const juce::String& runningVersionText, const juce::URL& versionUrlToUse,
                                const juce::URL& descriptionUrlToUse, const juce::String& folderToUse)
    : juce::Thread ("VersionChecker"),
      runningVersion (Version::parse (runningVersionText)),
      dontCheckFile (joinPath (folderToUse, dontCheckFileName)),
      folder (folderToUse),
      versionUrl (versionUrlToUse),
      descriptionUrl (descriptionUrlToUse)
{
    // The checker listens to its own thread, so that signalThreadShouldExit calls exitSignalSent.
    addListener (this);
    applyLocalOverrides();
}

VersionChecker::~VersionChecker()
{
    // Stopped while still listening, because exitSignalSent is what cancels a request in flight.
    // The connection timeout alone is ten times this wait.
    stopThread (1000);
    removeListener (this);
}

std::unique_ptr<VersionChecker> VersionChecker::createForProduct (bool withDescription)
{
    const auto& addresses = constants::webServiceAddresses();
    return std::make_unique<VersionChecker> (JucePlugin_VersionString,
                                             juce::URL (addresses.versionNumberFileUrl),
                                             withDescription ? juce::URL (addresses.versionDescriptionFileUrl) : juce::URL(),
                                             getProductDataFolder().getFullPathName());
}

void VersionChecker::applyLocalOverrides()
{
    // A file URL makes readUrlText load the document from disk instead of connecting.
    if (const juce::File custom (joinPath (folder, customVersionFileName)); custom.existsAsFile())
        versionUrl = juce::URL (custom);

    if (const juce::File custom (joinPath (folder, customTextFileName)); custom.existsAsFile())
        descriptionUrl = juce::URL (custom);
}

juce::String VersionChecker::readUrlText (const juce::URL& url)
{
    if (url.isLocalFile())
    {
        const auto file = url.getLocalFile();
        return file.existsAsFile() ? file.loadFileAsString() : juce::String();
    }

    // createForProduct without a description passes an empty URL, which ends here with no
    // connection made.
    if (url.isEmpty())
        return {};

    int status = 0;
    vardel::platform::LocalService::ensureAnswering();
    const auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                   .withConnectionTimeoutMs (connectionTimeoutMs)
                                                   .withNumRedirectsToFollow (maxRedirects)
                                                   .withStatusCode (&status));

    // An error page is not the document.
    if (stream == nullptr || status >= 400)
        return {};

    // As the cancellable request: a document longer than its cap is no document.
    return vardel::bounded_read::readText (*stream, CancellableRequest::maxBodyBytes).value_or (juce::String());
}

juce::String VersionChecker::readUrlTextCancellably (const juce::URL& url)
{
    // Neither case opens a connection, so there is nothing for a stop to cancel.
    if (url.isLocalFile() || url.isEmpty())
        return readUrlText (url);

    CancellableRequest request;

    {
        // A stop sets the exit flag before it cancels, so either it is seen here or the
        // request is registered before the stop looks for it.
        const juce::ScopedLock lock (requestLock);
        if (threadShouldExit())
            return {};

        activeRequest = &request;
    }

    const auto text = request.fetchText (url, connectionTimeoutMs, maxRedirects);

    // request lives in this stack frame. Clearing the pointer under the lock keeps exitSignalSent
    // from cancelling it after it is gone.
    const juce::ScopedLock lock (requestLock);
    activeRequest = nullptr;
    return text;
}

bool VersionChecker::fetchRemoteVersion()
{
    // activeRequest has room for one request, the checking thread's; a call from another thread
    // reads without registering.
    const auto onCheckingThread = juce::Thread::getCurrentThread() == this;
    latestVersion = Version::parse (onCheckingThread ? readUrlTextCancellably (versionUrl) : readUrlText (versionUrl));
    return latestVersion.valid;
}

// The first differing part decides, compared as numbers: 1.10.0 is newer than 1.9.9, and an equal
// version is not newer. An invalid running version counts as 0.0.0.
bool VersionChecker::isNewerThanRunning (const Version& version) const
{
    if (! version.valid)
        return false;

    if (version.major != runningVersion.major)
        return version.major > runningVersion.major;

    if (version.minor != runningVersion.minor)
        return version.minor > runningVersion.minor;

    return version.patch > runningVersion.patch;
}

bool VersionChecker::isDismissedVersion (const Version& version) const
{
    if (! dontCheckFile.existsAsFile())
        return false;

    // Only the first line counts, in the "v1.2.3" form that dismissVersion writes. An empty file
    // matches no valid version.
    const auto firstLine = juce::StringArray::fromLines (dontCheckFile.loadFileAsString())[0];
    return firstLine.equalsIgnoreCase (version.toString());
}

void VersionChecker::run()
{
    // A stop that came before this point has already sent this run's completion.
    completionSent = false;

    if (threadShouldExit())
        return;

    {
        ProfilerScope scope ("versionCheck");
        fetchRemoteVersion();
    }

    // A stop during the download has already gone through exitSignalSent, so there is no
    // completion left to send.
    if (threadShouldExit())
        return;

    if (isNewerThanRunning (latestVersion) && ! isDismissedVersion (latestVersion))
    {
        descriptionText = readUrlTextCancellably (descriptionUrl);

        if (descriptionText.isNotEmpty())
            updateAvailable = true;
    }

    // A run that finishes normally takes the same way out as a stop: the signal calls
    // exitSignalSent on this thread, which reports the result.
    signalThreadShouldExit();
}

int VersionChecker::checkForUpdate()
{
    ProfilerScope scope ("versionCheck");

    if (! fetchRemoteVersion())
        return 2;

    if (! isNewerThanRunning (latestVersion))
        return 0;

    // Unlike run, this still returns 1 when the notes come back empty.
    descriptionText = readUrlText (descriptionUrl);
    return 1;
}

// Needs a latestVersion that has been read. If the file cannot be created the choice is lost, and
// the next automatic check may announce the version again.
void VersionChecker::dismissVersion()
{
    if (! dontCheckFile.exists())
        dontCheckFile.create();

    if (dontCheckFile.existsAsFile())
        dontCheckFile.replaceWithText (latestVersion.toString(), false, false, nullptr);
}

void VersionChecker::exitSignalSent()
{
    {
        const juce::ScopedLock lock (requestLock);
        if (activeRequest != nullptr)
            activeRequest->cancel();
    }

    // A stop and run's own closing signal can both arrive; the exchange lets the first through.
    // requestLock is released by now, so the callback does not run under it.
    if (completionSent.exchange (true))
        return;

    if (onCheckFinished)
        onCheckFinished (updateAvailable.load());
}
}
