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

        attachments.push_back (attachment);
        attachmentIndex[entry.parameterId] = attachment;
    }

    if (activeSteppers.capacity() < attachments.size())
        activeSteppers.reserve (attachments.size());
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

    for (auto& attachment : attachments)
        if (attachment->prepareBlock (numSamples))
            activeSteppers.push_back (&attachment->getStepper());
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
