#include "ui/widgets/NotifierFrameDrive.h"

namespace vardel
{
NotifierFrameDrive::NotifierFrameDrive (juce::Component& owner)
    : frames (&owner, [this] { frame(); })
{
}

void NotifierFrameDrive::frame()
{
    // Taken at a frame, so the timer stops polling only once frames are known to come.
    if (! drive.has_value())
        drive.emplace();

    drive->frame();
}
}
