#pragma once

#include "app/VersionChecker.h"
#include "ui/views/DesktopPopupWindow.h"

#include <functional>
#include <memory>

namespace vardel
{
    /** The pop-up that offers a newer version; it owns the check it reports. */
    class AutoupdateWindow : public DesktopPopupWindow
    {
    public:
        AutoupdateWindow() : DesktopPopupWindow ("Update") {}

        std::function<void (bool)> onUpdateCheckFinished;
        std::function<void()> onDismissed;

        std::unique_ptr<VersionChecker> versionChecker;
    };
}
