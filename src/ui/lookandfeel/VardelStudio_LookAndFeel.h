#pragma once

#include "core/ThemeTable.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"
#include "ui/widgets/XYButton.h"

#include <functional>
#include <map>
#include <memory>

/** The product look-and-feel every panel, view and window draws through: the product's colour
    ids, one embedded typeface for all text, the current theme (colour ids and cached images
    recoloured from Classic) and its accent colour. Used on the message thread only. */
class VardelStudio_LookAndFeel : public vardel::Vardel_LookAndFeel,
                                 public vardel::XYButton::LookAndFeelMethods
{
public:
    VardelStudio_LookAndFeel();
    ~VardelStudio_LookAndFeel() override;

    /** Re-themes the colour ids, clears the image cache and loads the seasonal drawings when
        the theme is seasonal. */
    void setTheme (const ThemeColours& colours);
    const ThemeColours& getTheme() const noexcept { return theme; }

    /** The embedded Open Sans SemiBold, created once per process. */
    static juce::Typeface::Ptr getEmbeddedTypeface();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Path getTickShape (float height) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    juce::Image getThemedImage (const juce::String& key, const juce::Image& image) override;
    std::optional<juce::Colour> getAccentColour() override;

    /** The button's normal image becomes a copy of the icon with white tinted in the accent
        colour found up the button's parents (untinted without one); every other image is cleared. */
    static void setButtonIconWithThemeTint (juce::DrawableButton& button, const juce::Drawable* icon);

    const juce::Drawable* getSpiderDrawable() const noexcept { return spiderDrawable.get(); }
    const juce::Drawable* getCobwebDrawable() const noexcept { return cobwebDrawable.get(); }
    const juce::Font& getDefaultFont() const noexcept { return *defaultFont; }

    // Buttons.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** An engine panel's button background, given the engine's "Mute" or "Solo" value. */
    void drawEngineButtonBackground (juce::Graphics&, juce::Button&, float engineValue);
    /** An engine panel's button text. */
    void drawEngineButtonText (juce::Graphics&, juce::TextButton&);

    // Tabs.
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The engine tab bar's width rule: 120 up to 120, else within 2 x height .. 8 x height. */
    static int getEngineTabBarWidth (int contentWidth, int height);
    /** Width of a tab of the engine tab bar (text at 0.6 x height, the overlap, the extra component). */
    int getCoreEngineTabWidth (juce::TabBarButton&);
    /** Draws a tab; engine tabs sit in the fixed rows 16 to 32 and use the smaller text. */
    void drawTab (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown, bool engineTab);

    // Combo boxes, menus, labels.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The label text inside an attached slider: white, centred on width / 2, baseline 10. */
    void drawAttachedSliderLabel (juce::Graphics&, juce::Label&);

    // Sliders, knobs, scroll bars.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    enum class LineSliderKind { pan, level, randomisation };

    void drawMasterLevelBar (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    void drawLineSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                         juce::Slider::SliderStyle, juce::Slider&, LineSliderKind);
    void drawCompactArcKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    void drawStandardKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&);
    void drawEffectsKnob (juce::Graphics&, int width, float sliderPos, juce::Slider&);

    /** The theme's accent colour, else 0xff37c9db. */
    juce::Colour getOwnAccentColour() const;

    // Alert boxes, progress bars, table headers.
    int getAlertWindowButtonHeight() override { return 28; }
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                          juce::MessageBoxIconType iconType, int numButtons,
                                          juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    // XY pads: a cobweb and a spider thumb under a seasonal theme.
    void drawXYButtonDecoration (juce::Graphics&, juce::Rectangle<float> padArea, juce::Component& button) override;
    bool drawXYButtonThumb (juce::Graphics&, juce::Rectangle<float> thumbArea, bool isMouseOverThumb, bool isMouseDown,
                            vardel::XYButton& button) override;
    /** The corner radius of a pad's rounded clip, as a share of its shorter side. */
    static constexpr float xyPadCornerProportion = 0.027083334f;
    /** Visible XY pads of the pad's perform area whose left edge lies left of the pad's. */
    static int countXYPadsLeftOf (juce::Component& pad);
    /** The same count over the given area's visible descendants. */
    static int countXYPadsLeftOf (juce::Component& pad, juce::Component& area);
    /** The perform area around a pad, for the count; set by the editor's shared mode view. */
    static std::function<juce::Component* (juce::Component& pad)> performAreaFinder;
    /** Draws the walkthrough's gesture hint on a pad, after its decoration; set by the walkthrough
        when its first gesture starts. */
    static std::function<void (juce::Graphics&, juce::Rectangle<float> padArea, juce::Component& pad)> gestureHintPainter;

    // Tuning.
    juce::Colour tabColour { 0xff30343a };
    juce::Colour tabHoverColour { 0xff262a2e };
    juce::Colour menuOutlineColour { 0xff485463 };
    float sliderThumbWidth = 4.0f;
    float sliderCornerSize = 2.0f;
    float sliderTrackHeight = 2.0f;
    int menuItemPadding = 12;
    float menuCornerSize = 4.0f;
    int tabExtraWidth = 8;
    float controlEnabledAlpha = 1.0f;
    float controlDisabledAlpha = 0.1f;

protected:
    /** Creates the window as JUCE's look-and-feel does, keeps its message in "AWMessage" and
        gives it this look-and-feel and its size; Escape picks its cancel choice. */
    juce::AlertWindow* createSizedAlertWindow (const juce::String& title, const juce::String& message,
                                               const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                               juce::MessageBoxIconType iconType, int numButtons,
                                               juce::Component* associatedComponent);

private:
    void drawLinearProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress, const juce::String& text);

    ThemeColours theme;
    std::map<juce::String, juce::Image> recolouredImageCache;
    std::unique_ptr<juce::Drawable> spiderDrawable;
    std::unique_ptr<juce::Drawable> cobwebDrawable;
    std::unique_ptr<juce::Font> defaultFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelStudio_LookAndFeel)
};

/** The process-wide instance, created when none is alive; any thread may call it. */
std::shared_ptr<VardelStudio_LookAndFeel> getSharedLookAndFeel();
