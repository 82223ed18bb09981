#include "framework/VwidgetProcessor.h"

#include "framework/Vwidget.h"

namespace vardel
{
VwidgetProcessor::VwidgetProcessor (Vwidget& ownerModule)
    : owner (ownerModule)
{
}

// Modulators first, then the listener objects and attachments, then the JUCE processor.
VwidgetProcessor::~VwidgetProcessor()
{
    // An attachment still shared elsewhere no longer signals into this processor.
    for (auto& attachment : attachments)
        attachment->setChangeSignal (nullptr);

    modulators.clear();
    listenerObjects.clear();
    activeSteppers.clear();
    attachmentIndex.clear();
    attachments.clear();
}

void VwidgetProcessor::noteOn (int, float, int) {}
void VwidgetProcessor::noteOff (float) {}
bool VwidgetProcessor::isActive() { return false; }
void VwidgetProcessor::reset() {}

void VwidgetProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepare (sampleRate, maximumBlockSize);
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);

    for (auto& attachment : attachments)
        attachment->prepare (sampleRate, maximumBlockSize);

    attachmentsChanged.store (true);
}

void VwidgetProcessor::addParameterCallbacks (std::vector<ParameterCallbackSpec> entries)
{
    for (auto& entry : entries)
    {
        auto parameter = owner.getSharedParameter (entry.parameterId);

        // Modules declare only ids of their own parameters; an attachment without one would be inert.
        if (parameter == nullptr)
        {
            jassertfalse;
            continue;
        }

        auto attachment = entry.updateInterval != 0
                            ? std::make_shared<VAttachment> (parameter, (float) smoothingSeconds, entry.updateInterval,
                                                             std::move (entry.callback))
                            : std::make_shared<VAttachment> (parameter, std::move (entry.callback));

        attachment->setChangeSignal (&attachmentsChanged);
        attachments.push_back (attachment);
        attachmentIndex[entry.parameterId] = attachment;
    }

    if (activeSteppers.capacity() < attachments.size())
        activeSteppers.reserve (attachments.size());

    if (liveAttachments.capacity() < attachments.size())
        liveAttachments.reserve (attachments.size());

    attachmentsChanged.store (true);
}

std::shared_ptr<VAttachment> VwidgetProcessor::getAttachment (const juce::String& parameterId) const
{
    return attachmentIndex.at (parameterId);
}

std::shared_ptr<VAttachment> VwidgetProcessor::findAttachment (const juce::String& parameterId) const
{
    const auto found = attachmentIndex.find (parameterId);
    return found != attachmentIndex.end() ? found->second : nullptr;
}

void VwidgetProcessor::startParameterBlock (int numSamples) noexcept
{
    activeSteppers.clear();

    const auto prepare = [this, numSamples] (VAttachment& attachment)
    {
        if (attachment.prepareBlock (numSamples))
            activeSteppers.push_back (&attachment.getStepper());

        return attachment.needsNextBlock();
    };

    // A still attachment with no new target would do nothing in its block: after a change
    // every attachment is looked at, otherwise only those that were still live.
    if (attachmentsChanged.load (std::memory_order_acquire) && attachmentsChanged.exchange (false))
    {
        liveAttachments.clear();

        for (auto& attachment : attachments)
            if (prepare (*attachment))
                liveAttachments.push_back (attachment.get());

        return;
    }

    size_t kept = 0;

    for (auto* attachment : liveAttachments)
        if (prepare (*attachment))
            liveAttachments[kept++] = attachment;

    liveAttachments.resize (kept);
}

void VwidgetProcessor::addParameterListener (const juce::String& parameterId, std::function<void (float)> function)
{
    listenerObjects.add (new VParameter::AudioListenerObject (owner.getSharedParameter (parameterId), std::move (function)));
}

Modulator& VwidgetProcessor::addModulator (bool perSample)
{
    return *modulators.add (new Modulator (perSample));
}
}
