#pragma once

#include "constants/KeyCatalogues.h"
#include "content/SFXService.h"
#include "bridge/NativeCompletion.h"
#include "preview/SFXPreviewPlayer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

namespace vardel
{
class PresetBrowserFunctions;
struct HostSenders;

/** The sounds tab's natives of the preset-browser page: listing and previewing sounds of the
    sound-effects library, their master files for a drag (which the page itself carries) and
    sending them to an editing host. Reports the preview's play state to the page every 50 ms
    while it plays. A reply that arrives after this object has gone is dropped. Message thread. */
class EditorSounds : private juce::Timer
{
public:
    static constexpr int stateIntervalMs = 50;

    EditorSounds (SFXPreviewPlayer& player, std::function<SFXService*()> service);
    /** Stops the preview first. */
    ~EditorSounds() override;

    /** Puts the eighteen natives into their slots. */
    void bind (PresetBrowserFunctions& functions);

    // Bound by the editor; unset ones do nothing (or answer as without a user or senders).
    /** The signed-in user's access token; empty without a user. */
    std::function<juce::String()> getAccessToken;
    /** Whether the preset-browser page has called "pageReady". */
    std::function<bool()> isPageReady;
    std::function<void (const juce::String& event, const juce::var& detail)> sendToPage;
    /** Shows the text in the info area's message line; an empty text clears it. */
    std::function<void (const juce::String& text)> showInfoMessage;
    /** The program's host senders; null in a plug-in. */
    std::function<const HostSenders*()> getSenders;
    /** The editor's S-key send; true when the send was requested. */
    std::function<bool()> runSendShortcut;

    /** The selected host id; the editor makes it refer to its own value. */
    juce::Value sendHost { juce::var (constants::keyCatalogues().sendTargetProTools) };
    /** The selected host's id when it is one of the send hosts, else "protools". */
    juce::String getSelectedSendHost() const;

    /** Minutes, ":", two-digit seconds, ".", tenths (75.4 gives "1:15.4"). */
    static juce::String formatTime (double seconds);

    bool isReportingState() const { return isTimerRunning(); }
    int getPageGeneration() const noexcept { return pageGeneration; }

    /** One step of the play-state report (the timer's). */
    void reportPreviewState();

private:
    using Arguments = juce::Array<juce::var>;

    void timerCallback() override { reportPreviewState(); }

    void getAssets (const Arguments& arguments, NativeCompletion completion);
    void prepareAudio (const Arguments& arguments, NativeCompletion completion);
    void play (const Arguments& arguments, NativeCompletion completion);
    void seek (const Arguments& arguments, NativeCompletion completion);

    /** The ready master file, or nothing when the page has been answered already. */
    std::optional<juce::File> prepareMaster (const Arguments& arguments, const juce::String& action, const NativeCompletion& completion);
    void masterStatus (const Arguments& arguments, NativeCompletion completion);
    void prefetch (const Arguments& arguments, NativeCompletion completion);
    void sendToHost (const Arguments& arguments, NativeCompletion completion);
    void showSendInfo (const Arguments& arguments, NativeCompletion completion);
    void showWaveformInfo (const Arguments& arguments, NativeCompletion completion);

    void showInfo (const juce::String& text) const;
    void send (const juce::String& event, const juce::var& detail) const;
    /** The service, or an answer that it is not available (then null). */
    SFXService* serviceOr (const juce::String& action, const NativeCompletion& completion) const;

    SFXPreviewPlayer& player;
    std::function<SFXService*()> service;
    int pageGeneration = 0;
    int endedBaseline = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorSounds)
    JUCE_DECLARE_NON_COPYABLE (EditorSounds)
};
}
