#include "ui/widgets/DisplayTicker.h"

namespace vardel
{
namespace
{
    // Frames come in steps: an interval that ends within this of a frame is taken as reached.
    constexpr double frameSlackMs = 2.0;
}

DisplayTicker::DisplayTicker (juce::Component& owner, int interval, std::function<void()> functionToCall)
    : intervalMs (interval),
      onTick (std::move (functionToCall)),
      frames (&owner, [this] { frame(); })
{
}

void DisplayTicker::frame()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (lastTickMs > 0.0 && now - lastTickMs < (double) intervalMs - frameSlackMs)
        return;

    lastTickMs = now;
    if (onTick)
        onTick();
}
}
