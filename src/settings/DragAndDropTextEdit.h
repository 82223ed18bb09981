#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A text editor that remembers its text from when it gained the keyboard focus. */
class CachedTextEditor : public juce::TextEditor
{
public:
    void focusGained (FocusChangeType) override;

    std::function<void()> onFocusGained;
    juce::String cachedText;
    bool committed = false;
};

/** One digit, a digit and a point, or a digit, a point and a digit: judged on the text as it
    will be once the insertion replaces the selection. */
class DecimalPlaceFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    /** The same rule on plain values: what the editor holds with the selection taken out, the
        insertion point and the proposed text. */
    static bool accepts (const juce::String& textWithoutSelection, int position, const juce::String& insertion);
};

/** A number field with a unit suffix; a value is taken only with Return, leaving the field
    any other way puts back the text it had when it was entered. */
class DragAndDropTextEdit : public juce::Component
{
public:
    DragAndDropTextEdit();

    void setSuffix (const juce::String& text);
    CachedTextEditor& getEditor() noexcept { return editor; }
    const juce::Label& getSuffixLabel() const noexcept { return suffixLabel; }

    void resized() override;

    std::function<void()> onCommit;

    static constexpr float fontHeight = 14.0f;
    static constexpr int suffixGap = 4;

private:
    juce::Label suffixLabel;
    CachedTextEditor editor;
};
