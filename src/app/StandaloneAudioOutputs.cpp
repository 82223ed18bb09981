/*
 * Keeps the program's stereo pair on two chosen outputs of the current audio device. Device
 * changes arrive in changeListenerCallback, which loads the routing stored for that device;
 * choices from the settings page arrive in applyRouting, which stores them. Both paths publish the
 * pair to the audio thread and then ask the device manager to open the outputs it needs. Opening
 * them causes a further change message, and the pass in which nothing more has to be requested is
 * the one that informs listeners.
 */
#include "app/StandaloneAudioOutputs.h"

#include "core/SettingsStore.h"
#include "app/TestToneGenerator.h"

namespace
{
    constexpr int maxOpenOutputs = 31;

    juce::var readStoredRoutings()
    {
        return SettingsStore::getInstance().getValue (settings_keys::standalone_output_routing);
    }
}

// Built on the first call and kept until the program ends, so callers may hold on to the reference
// and the key and label pointers.
const std::vector<OutputLayout>& getOutputLayouts()
{
    static const std::vector<OutputLayout> layouts {
        { "stereo",  "Stereo",                                   2, 0, 1 },
        { "51smpte", "5.1 SMPTE/ITU (L R C LFE Ls Rs)",          6, 0, 1 },
        { "51film",  "5.1 Film (L C R Ls Rs LFE)",               6, 0, 2 },
        { "51dts",   "5.1 DTS (L R Ls Rs C LFE)",                6, 0, 1 },
        { "71smpte", "7.1 SMPTE/ITU (L R C LFE Ls Rs Lrs Rrs)",  8, 0, 1 },
        { "71film",  "7.1 Film (L C R Lss Rss Lsr Rsr LFE)",     8, 0, 2 },
    };
    return layouts;
}

// The wanted pair goes in first so that the limit cannot push it out. With 40 outputs and the pair
// 34/35, those two bits are set and then 0 to 28, which makes 31. A channel the device lacks is
// skipped, and an equal left and right count as one.
juce::BigInteger makeOutputChannelSet (int numOutputs, int left, int right)
{
    juce::BigInteger channels;
    const auto wanted = juce::jmin (numOutputs, maxOpenOutputs);

    for (auto channel : { left, right })
        if (juce::isPositiveAndBelow (channel, numOutputs))
            channels.setBit (channel);

    for (int channel = 0; channel < numOutputs && channels.countNumberOfSetBits() < wanted; ++channel)
        channels.setBit (channel);

    return channels;
}

//==============================================================================
StandaloneAudioOutputs::StandaloneAudioOutputs (juce::AudioDeviceManager& manager,
                                                std::atomic<juce::uint32>& pair,
                                                std::function<void()> saveState)
    : deviceManager (manager), outputPair (pair), saveDeviceState (std::move (saveState))
{
    deviceManager.addChangeListener (this);
    // A device may already be open, and no change message would announce it, so the first pass is
    // run by hand.
    changeListenerCallback (&deviceManager);
}

StandaloneAudioOutputs::~StandaloneAudioOutputs()
{
    deviceManager.removeChangeListener (this);
}

bool StandaloneAudioOutputs::hasOpenOutput() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // A device opened for input alone has no active outputs and counts as no output.
    return device != nullptr && device->isOpen() && ! device->getActiveOutputChannels().isZero();
}

StandaloneAudioOutputs::ChannelList StandaloneAudioOutputs::getDeviceOutputChannels() const
{
    ChannelList channels;

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto names = device->getOutputChannelNames();
        for (int i = 0; i < names.size(); ++i)
            channels.emplace_back (i, names[i]);
    }

    return channels;
}

StandaloneAudioOutputs::ChannelList StandaloneAudioOutputs::getActiveOutputChannels() const
{
    ChannelList channels;

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto names = device->getOutputChannelNames();
        const auto active = device->getActiveOutputChannels();

        // The number kept is the channel's index on the device, not its position among the open
        // ones; publishOutputPair converts between the two.
        for (int i = 0; i < names.size(); ++i)
            if (active[i])
                channels.emplace_back (i, names[i]);
    }

    return channels;
}

bool StandaloneAudioOutputs::setCustomRouting (int newLeft, int newRight)
{
    layout = "custom";
    left = newLeft;
    right = newRight;
    return applyRouting();
}

// Listeners are told here just when no set-up was requested. Otherwise the device manager's change
// message leads to changeListenerCallback, which informs them once the outputs have settled.
bool StandaloneAudioOutputs::applyRouting()
{
    saveRouting();
    publishOutputPair();

    if (ensureOutputChannels())
        return true;

    notifyListeners();
    return false;
}

void StandaloneAudioOutputs::restartAudioDevice()
{
    // Without this, ensureOutputChannels would take the request after the restart for a repeat and
    // skip it.
    lastAppliedSetupKey.clear();
    deviceManager.closeAudioDevice();
    deviceManager.restartLastAudioDevice();
}

void StandaloneAudioOutputs::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The manager also reports changes of rate, buffer size or channels; the routing is reloaded
    // just when the device itself is another one.
    if (const auto key = makeDeviceKey(); key != currentDeviceKey)
    {
        currentDeviceKey = key;
        lastAppliedSetupKey.clear();
        loadRoutingForDevice();
    }

    publishOutputPair();

    if (ensureOutputChannels())
    {
        // Opening other outputs can shift the pair's positions, so they are worked out again.
        // Saving and informing listeners wait for the pass that the new set-up triggers.
        publishOutputPair();
        return;
    }

    if (saveDeviceState)
        saveDeviceState();

    notifyListeners();
}

//==============================================================================
juce::String StandaloneAudioOutputs::makeDeviceKey() const
{
    const auto setup = deviceManager.getAudioDeviceSetup();

    if (setup.outputDeviceName.isEmpty())
        return {};

    // The device type is part of the key, so a device of the same name under two driver types
    // keeps two separate routings.
    return deviceManager.getCurrentAudioDeviceType() + ": " + setup.outputDeviceName;
}

void StandaloneAudioOutputs::loadRoutingForDevice()
{
    // Set first, so that each early return below leaves plain stereo on outputs 0 and 1.
    layout = "stereo";
    left = 0;
    right = 1;

    if (currentDeviceKey.isNotEmpty())
    {
        const auto stored = readStoredRoutings();

        if (auto* routings = stored.getDynamicObject())
        {
            const auto entry = routings->getProperty (currentDeviceKey);

            if (entry.getDynamicObject() != nullptr)
            {
                layout = entry.getProperty ("layout", {}).toString();
                left = (int) entry.getProperty ("left", {});
                right = (int) entry.getProperty ("right", {});
                return;
            }
        }
    }

    const auto setup = deviceManager.getAudioDeviceSetup();

    // With nothing stored for this device, a pair already chosen in the device set-up is taken
    // over. If exactly outputs 2 and 3 are enabled, the routing becomes "custom" with left 2 and
    // right 3 and is saved; 0 and 1 are the stereo default and need no entry.
    if (setup.useDefaultOutputChannels || setup.outputChannels.countNumberOfSetBits() != 2)
        return;

    const auto lower = setup.outputChannels.findNextSetBit (0);
    const auto higher = setup.outputChannels.findNextSetBit (lower + 1);

    if (lower == 0 && higher == 1)
        return;

    layout = "custom";
    left = lower;
    right = higher;
    saveRouting();
}

void StandaloneAudioOutputs::saveRouting()
{
    if (currentDeviceKey.isEmpty())
        return;

    // An array is an object to juce::var: only a real JSON object is kept.
    auto stored = readStoredRoutings();
    if (stored.getDynamicObject() == nullptr)
        stored = juce::var (new juce::DynamicObject());

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("layout", layout);
    entry->setProperty ("left", left);
    entry->setProperty ("right", right);
    // Replaces the entry of this device alone; the routings of other devices stay in the object.
    stored.getDynamicObject()->setProperty (currentDeviceKey, juce::var (entry));

    SettingsStore::getInstance().setValue (settings_keys::standalone_output_routing, stored);
}

// The audio thread gets positions among the open outputs, not device channel numbers. With outputs
// 0, 1, 4 and 5 open, the pair 4/5 is published as 2/3. If either channel is not open, both fall
// back to the first two positions, so the pair is not split between a chosen and a default output.
void StandaloneAudioOutputs::publishOutputPair()
{
    const auto active = getActiveOutputChannels();

    const auto positionOf = [&active] (int channel)
    {
        for (size_t i = 0; i < active.size(); ++i)
            if (active[i].first == channel)
                return (int) i;

        return -1;
    };

    auto leftPosition = positionOf (left);
    auto rightPosition = positionOf (right);

    if (leftPosition < 0 || rightPosition < 0)
    {
        leftPosition = 0;
        rightPosition = 1;
    }

    // Both positions travel in one atomic word, so a reader cannot see a new left with an old
    // right.
    outputPair.exchange (TestToneGenerator::packChannels (leftPosition, rightPosition));
}

// Returns true once a set-up has been requested, even if the device refused it and its earlier
// outputs were asked for again. False means there was nothing to request, so the caller has to
// inform the listeners itself.
bool StandaloneAudioOutputs::ensureOutputChannels()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        // A device that comes back later may be asked again, even for the same set-up.
        lastAppliedSetupKey.clear();
        return false;
    }

    const auto wanted = makeOutputChannelSet (device->getOutputChannelNames().size(), left, right);
    auto setup = deviceManager.getAudioDeviceSetup();

    if (! setup.useDefaultOutputChannels && setup.outputChannels == wanted)
        return false;

    // The same request is never made twice: a device that refuses it would be asked forever.
    const auto setupKey = currentDeviceKey + "/" + juce::String (juce::roundToInt (setup.sampleRate))
                        + "/" + juce::String (setup.bufferSize) + "/" + wanted.toString (2);

    if (setupKey == lastAppliedSetupKey)
        return false;

    lastAppliedSetupKey = setupKey;
    // Read before the set-up call, which can replace the device and leave this pointer dangling.
    const auto openNow = device->getActiveOutputChannels();

    setup.outputChannels = wanted;
    setup.useDefaultOutputChannels = false;

    // A non-empty result is the error text. The outputs that were open before are then requested,
    // so a refused layout need not leave the program silent.
    if (deviceManager.setAudioDeviceSetup (setup, true).isNotEmpty())
    {
        setup.outputChannels = openNow;
        deviceManager.setAudioDeviceSetup (setup, true);
    }

    return true;
}

void StandaloneAudioOutputs::notifyListeners()
{
    sendChangeMessage();
}
