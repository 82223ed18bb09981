/*
 * Implements a short number field whose edits count only when Return is pressed. Gaining focus
 * stores the current text; losing it puts that text back unless the Return handler has set the
 * committed flag first. A separate filter judges typed or pasted text by the result it would give,
 * so the field holds at most a digit, a point and a digit. The unit suffix is a label laid over
 * the editor, whose right border keeps the number clear of it.
 */
#include "settings/DragAndDropTextEdit.h"

void CachedTextEditor::focusGained (FocusChangeType cause)
{
    // Stored before the callback and the base class run, so a callback that changes the text
    // cannot alter what Escape restores.
    cachedText = getText();

    if (onFocusGained)
        onFocusGained();

    juce::TextEditor::focusGained (cause);
}

//==============================================================================
bool DecimalPlaceFilter::accepts (const juce::String& text, int position, const juce::String& insertion)
{
    // "2.5" is full, so nothing more goes in; with its 5 selected the text judged is "2." and a
    // new digit still fits.
    if (text.length() >= 3)
        return false;

    bool positionAllows = false;
    if (position == 0 || position == 2)
        positionAllows = insertion.isEmpty() || insertion.containsOnly ("0123456789");
    else if (position == 1)
        positionAllows = insertion == ".";

    if (! positionAllows)
        return false;

    // Whatever is inserted, the field keeps one of its three shapes.
    const auto result = text.substring (0, position) + insertion + text.substring (position);
    // String indexing needs a valid position, so the switch below checks the length before a
    // character is looked at. Typing "7" before "2." passes the position test but gives "72.",
    // which is refused because its second character is no point.
    const auto isDigit = [&result] (int i) { return juce::CharacterFunctions::isDigit (result[i]); };

    switch (result.length())
    {
        case 0:  return true;
        case 1:  return isDigit (0);
        case 2:  return isDigit (0) && result[1] == '.';
        case 3:  return isDigit (0) && result[1] == '.' && isDigit (2);
        default: return false;
    }
}

juce::String DecimalPlaceFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // The editor still holds the selection it is about to replace: judge the text without it.
    const auto selection = editor.getHighlightedRegion();
    const auto text = editor.getText();
    const auto withoutSelection = text.substring (0, selection.getStart()) + text.substring (selection.getEnd());
    // The caret may sit at either end of a selection, but the new text always lands at its start.
    const auto position = selection.isEmpty() ? editor.getCaretPosition() : selection.getStart();

    return accepts (withoutSelection, position, newInput) ? newInput : juce::String();
}

//==============================================================================
DragAndDropTextEdit::DragAndDropTextEdit()
{
    setInterceptsMouseClicks (false, true);

    suffixLabel.setFont (juce::Font (fontHeight));
    suffixLabel.setJustificationType (juce::Justification::centredRight);
    suffixLabel.setBorderSize ({});
    // The label lies on top of the editor, so it lets clicks through and a click on the unit still
    // reaches the editor.
    suffixLabel.setInterceptsMouseClicks (false, false);

    editor.setFont (juce::Font (fontHeight));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setIndents (12, 1);

    editor.onReturnKey = [this]
    {
        if (onCommit)
            onCommit();

        // Set before the focus is given away, because onFocusLost would otherwise restore the old
        // text over the committed one.
        editor.committed = true;
        editor.giveAwayKeyboardFocus();
    };

    editor.onEscapeKey = [this]
    {
        editor.setText (editor.cachedText, juce::sendNotification);
        editor.giveAwayKeyboardFocus();
    };

    editor.onFocusLost = [this]
    {
        if (! editor.committed)
            editor.setText (editor.cachedText, juce::sendNotification);

        // Cleared so that the next visit to the field starts uncommitted.
        editor.committed = false;
    };

    addAndMakeVisible (editor);
    addAndMakeVisible (suffixLabel);
}

void DragAndDropTextEdit::setSuffix (const juce::String& text)
{
    suffixLabel.setText (text, juce::dontSendNotification);
    // The bounds have not changed, so the border for the new suffix width must be recomputed by
    // hand.
    resized();
}

void DragAndDropTextEdit::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    editor.setBounds (0, 0, width, height);
    suffixLabel.setBounds (12, 0, juce::jmax (width - 24, 0), height);

    const auto suffixWidth = juce::roundToInt (suffixLabel.getFont().getStringWidthFloat (suffixLabel.getText()));
    // The right border is gap, suffix and the label's own 12 pixel inset: a 9 pixel suffix gives 4
    // + 9 + 12 = 25.
    editor.setBorder ({ 1, 1, 1, suffixGap + suffixWidth + 12 });
}
