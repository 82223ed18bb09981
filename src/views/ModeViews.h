#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VardelStudioAudioProcessor;
class WebManager;

namespace vardel
{
class RecorderContainerArea;

/** The perform view (mode 0) as the editor drives it. */
class PerformView : public juce::Component
{
public:
    /** The browser column beside the view: hidden, and its width in design pixels. */
    virtual void setPresetBrowserState (bool, int) {}
    /** The effect panel and divider beside the browser (hidden while the sounds tab fills the window). */
    virtual void setQuickFxShown (bool) {}
};

/** The edit view (mode 1). */
class EditView : public juce::Component
{
public:
    virtual void setEditColumnWidth (int) {}
};

/** The area shared by the perform and edit modes, over the whole editor. */
class SharedModeView : public juce::Component
{
public:
    virtual void setPresetBrowserState (bool, int) {}
    virtual void setEditColumnWidth (int) {}
    virtual void setPerformControlsShown (bool) {}
    virtual void setInfoText (const juce::String&) {}
    /** A standing notice in the info area while no help text is shown ("" for none). */
    virtual void setInfoNotice (const juce::String&) {}
    /** The recorder area, or null where there is none yet. */
    virtual RecorderContainerArea* getRecorderArea() { return nullptr; }
    /** Outlines the modulation assigner while a drag from a modulation source is under way. */
    virtual void setModulationDragHighlight (bool) {}
};

/** The content library (mode 2). */
class ContentLibraryView : public juce::Component
{
public:
    /** Rebuilds the package list. */
    virtual void librarySetup() {}
    virtual void scrollToPackage (const juce::String&) {}

    std::function<void()> onOpenLibrarySettings;
    std::function<void (bool downloadsActive)> onDownloadsActiveChanged;
};

/** The three views of the modes that share the editor's area. */
struct ModeViews
{
    std::unique_ptr<PerformView> perform;
    std::unique_ptr<EditView> edit;
    std::unique_ptr<SharedModeView> shared;
};

/** The perform view, the edit view and the shared area for the processor; mode is the
    editor's mode value (0 perform, 1 edit, 2 content library). */
ModeViews createModeViews (VardelStudioAudioProcessor& processor, juce::Value& mode);
std::unique_ptr<ContentLibraryView> createContentLibraryView (VardelStudioAudioProcessor& processor, WebManager& webManager);
}
