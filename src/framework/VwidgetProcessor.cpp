/*
 * Carries parameter values from a module to its signal code. Derived processors bind callbacks
 * with addParameterCallbacks, which gives each attachment within the words' reach a bit to set
 * when it changes. startParameterBlock visits the attachments whose bits are changed or live and
 * collects the steppers that advanceParameters then moves per sample. prepareToPlay marks all of
 * them, so the next block starts by looking at each one.
 */
#include "framework/VwidgetProcessor.h"

#include "framework/Vwidget.h"

#include <bit>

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
        attachment->setChangeSignal (nullptr, 0);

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

    markAllAttachmentsChanged();
}

void VwidgetProcessor::markAllAttachmentsChanged() noexcept
{
    // Bits beyond the last attachment are set too; startParameterBlock stops when it meets one.
    for (auto& word : changedAttachments)
        word.store (~std::uint64_t (0));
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

        // Attachment 70 gets bit 6 of word 1. From index 256 on there is no bit left, and
        // startParameterBlock visits those without a signal.
        if (const auto index = attachments.size(); index < 64 * signalWords)
            attachment->setChangeSignal (&changedAttachments[index / 64], std::uint64_t (1) << (index % 64));

        attachments.push_back (attachment);
        // If an id is bound twice, both attachments deliver, but lookups by id find the later one.
        attachmentIndex[entry.parameterId] = attachment;
    }

    // Room for every attachment is reserved here, so that startParameterBlock never allocates on
    // the audio thread.
    if (activeSteppers.capacity() < attachments.size())
        activeSteppers.reserve (attachments.size());

    markAllAttachmentsChanged();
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

    const auto numAttachments = attachments.size();
    // Rounds up to whole words: 70 attachments need (70 + 63) / 64 = 2.
    const auto numWords = juce::jmin (signalWords, (numAttachments + 63) / 64);

    for (size_t w = 0; w < numWords; ++w)
    {
        auto pending = liveAttachments[w];

        // Cleared before the attachments are looked at: a change made meanwhile sets it again.
        if (changedAttachments[w].load (std::memory_order_relaxed) != 0)
            pending |= changedAttachments[w].exchange (0, std::memory_order_acq_rel);

        std::uint64_t stillLive = 0;

        // Each step clears the lowest set bit, so binary 1010 becomes 1000 and attachments are
        // visited in rising order.
        for (; pending != 0; pending &= pending - 1)
        {
            const auto bit = std::countr_zero (pending);
            const auto index = w * 64 + (size_t) bit;

            // Bits only rise within a word, so the first one past the end means that the rest are
            // too.
            if (index >= numAttachments)
                break;

            if (prepare (*attachments[index]))
                stillLive |= std::uint64_t (1) << bit;
        }

        liveAttachments[w] = stillLive;
    }

    for (auto index = 64 * signalWords; index < numAttachments; ++index)
        prepare (*attachments[index]);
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
