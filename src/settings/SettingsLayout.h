#pragma once

#include "settings/SettingsLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The whole text in the font and colour, wrapped by word when it holds a space and by
    character otherwise, laid out max (maxWidth, 1) wide. */
juce::TextLayout createSettingsTextLayout (const juce::String& text, const juce::Font& font,
                                           juce::Colour colour, float maxWidth);
/** 0 for an empty text, else the laid-out height rounded up. */
int getSettingsTextHeight (const juce::String& text, const juce::Font& font, float maxWidth);
/** The button's text width in 14 px bold, rounded, plus 32. */
int getSettingsButtonWidth (const juce::Button& button);
/** Logs "Modified Settings" with the one property name = value. */
void logModifiedSettings (const juce::String& name, const juce::String& value);

/** A settings page: its height follows from its width. */
class SettingsComponent : public juce::Component
{
public:
    virtual int getMinimumWidth() const { return 450; }
    virtual int getHeightForWidth (int width) const = 0;
    /** The page is brought into view. */
    virtual void refresh() {}
};

/** One row: a title, an optional description and an optional control at the right. */
class SettingsRow : public juce::Component
{
public:
    SettingsRow (const juce::String& title, const juce::String& description = {});

    void setControl (juce::Component* component, int width, int height);
    void setTitle (const juce::String& text);
    void setDescription (const juce::String& text);
    /** Lays out the page this row is on (or the row alone) and repaints. */
    void refreshLayout();

    virtual int getHeightForWidth (int width) const;

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getDescription() const noexcept { return description; }
    juce::Component* getControl() const noexcept { return control; }

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    int indent = 0;

private:
    bool hasVisibleControl() const;
    int getTextWidth (int width) const;

    juce::String title, description;
    juce::Component* control = nullptr;
    int controlWidth = 0, controlHeight = 0;
};

/** A titled box of rows. */
class SettingsSection : public juce::Component
{
public:
    explicit SettingsSection (const juce::String& title = {});

    void addRow (SettingsRow& row);
    /** Takes every row out of the section; the rows are not deleted. */
    void clearRows();
    int getHeightForWidth (int width) const;

    const std::vector<SettingsRow*>& getRows() const noexcept { return rows; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int getTitleBand() const noexcept { return title.isEmpty() ? 0 : 28; }

    juce::String title;
    std::vector<SettingsRow*> rows;
};

/** A page made of sections, left-aligned 32 px in and at most 640 px wide. */
class SettingsPane : public SettingsComponent
{
public:
    void addSection (SettingsSection& section);
    /** Gives the pane the height for its width, then lays it out and repaints. */
    void updateLayout();

    int getHeightForWidth (int width) const override;
    void resized() override;

    static int getSectionWidth (int pageWidth) { return juce::jmin (juce::jmax (pageWidth - 64, 0), 640); }

private:
    std::vector<SettingsSection*> sections;
};

/** Scrolls one page; the page is always as wide as the viewport less the scroll bar. */
class SettingsViewport : public juce::Viewport
{
public:
    explicit SettingsViewport (SettingsComponent& page);
    ~SettingsViewport() override;

    SettingsComponent& getPage() const noexcept { return page; }

    void resized() override;
    void visibilityChanged() override;

private:
    SettingsComponent& page;
    SettingsScrollLAF scrollLookAndFeel;
};
