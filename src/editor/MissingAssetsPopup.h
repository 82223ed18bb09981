#pragma once

#include "editor/EditorMenu.h"

class MissingAssetsWindow;

namespace vardel
{

/** The content library's missing-assets window inside the component the menu shows as its
    pop-up: it hides with the window and hands the window's rechecks to `refresh`. */
class MissingAssetsPopup : public MissingSamplesWindow, private juce::ComponentListener
{
public:
    explicit MissingAssetsPopup (const juce::String& missing);
    ~MissingAssetsPopup() override;

    void setMissingAssets (const juce::String& missing) override;
    int getMissingFileCount() const override;
    int getMessageHeight() const override;
    int getFileListIdealHeight() const override;

    MissingAssetsWindow& getWindow() noexcept { return *window; }

    void resized() override;

private:
    void componentVisibilityChanged (juce::Component&) override;

    std::unique_ptr<MissingAssetsWindow> window;
};
} // namespace vardel
