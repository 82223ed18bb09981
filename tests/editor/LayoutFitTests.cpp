#include "core/ThemeTable.h"
#include "panels/VwidgetGUI.h"
#include "settings/SettingsViewComponent.h"
#include "support/Snapshots.h"
#include "views/EditModeComponent.h"
#include "views/SharedModeComponent.h"

#include "EditorMenuFixture.h"

#include <cxxabi.h>

using vardel::test::pumpMessagesUntil;

// What is not judged, since nothing can be told from it: a label being edited (its text editor
// draws, not the label), a button that draws no glyphs (it shows an image), texts drawn by other
// components' own paint routines, the image inside a drawable button (below) and a viewport's
// content (larger than the viewport by design).
namespace
{
/** Records every glyph a paint draws, with the font it is drawn in, instead of drawing it. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::Font font;
        int number;
        juce::AffineTransform transform;
    };

    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int number, const juce::AffineTransform& transform) override { glyphs.push_back ({ getFont(), number, transform }); }

    std::vector<Glyph> glyphs;
};

juce::String typeNameOf (const juce::Component& c)
{
    int status = 0;
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? juce::String (name.get()).fromLastOccurrenceOf ("::", false, false) : juce::String (typeid (c).name());
}

juce::String pathOf (const juce::Component& c)
{
    juce::StringArray parts;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        auto part = typeNameOf (*p);
        const auto name = p->getName().isNotEmpty() ? p->getName() : p->getComponentID();
        if (name.isNotEmpty())
            part << " \"" << name << "\"";
        parts.insert (0, part);
    }
    return parts.joinIntoString (" / ");
}

/** The text a control draws, or nothing for a component whose text is not judged. */
std::optional<juce::String> judgedText (juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->isBeingEdited() ? std::nullopt : std::optional<juce::String> (label->getText());
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    return std::nullopt;
}

/** Paints the control alone and names what of its text does not fit its bounds: glyphs left
    out or cut for an ellipsis, glyphs squeezed narrower than the control allows, and glyphs
    whose ink lies outside the bounds. */
juce::String textFault (juce::Component& c, const juce::String& text, int& judged)
{
    constexpr int margin = 64;
    juce::Image image (juce::Image::ARGB, c.getWidth() + 2 * margin, c.getHeight() + 2 * margin, true, juce::SoftwareImageType());
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.setOrigin ({ margin, margin });
        c.paint (g);
    }
    // The text may change as it is painted (a toggle naming its state).
    const auto drawnText = judgedText (c).value_or (text).trim();
    if (recorder.glyphs.empty())
        return {};   // a button that shows an image, not its text: nothing to judge
    ++judged;

    juce::Array<int> expected;
    juce::Array<float> offsets;
    const auto& first = recorder.glyphs.front().font;
    const auto plainFont = first.withHorizontalScale (1.0f);
    plainFont.getGlyphPositions (drawnText, expected, offsets);
    juce::Array<int> wanted;
    auto chars = drawnText.getCharPointer();
    for (int i = 0; i < expected.size() && ! chars.isEmpty(); ++i, ++chars)
        if (! juce::CharacterFunctions::isWhitespace (*chars))
            wanted.add (expected[i]);

    juce::Array<int> drawn;
    float narrowest = 1.0f;
    juce::Rectangle<float> extent;
    for (const auto& glyph : recorder.glyphs)
    {
        drawn.add (glyph.number);
        narrowest = juce::jmin (narrowest, glyph.font.getHorizontalScale());
        juce::Path outline;
        if (auto typeface = glyph.font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyph.number, outline);
        const auto ink = outline.getBoundsTransformed (
            juce::AffineTransform::scale (glyph.font.getHeight() * glyph.font.getHorizontalScale(), glyph.font.getHeight())
                .followedBy (glyph.transform));
        extent = extent.isEmpty() ? ink : extent.getUnion (ink);
    }

    juce::String measure;
    measure << " (text \"" << drawnText << "\", " << plainFont.getStringWidthFloat (drawnText) << " x " << plainFont.getHeight()
            << " px in " << c.getWidth() << " x " << c.getHeight() << ")";

    // JUCE cuts a text that does not fit for an ellipsis of three dots. A button may draw a text
    // of its own (a drop target draws its label's): only a label's glyphs must all be the text's.
    juce::Array<int> dots;
    plainFont.getGlyphPositions ("...", dots, offsets);
    const auto endsInDots = drawn.size() >= 3 && dots.size() == 3 && drawn[drawn.size() - 1] == dots[2]
                            && drawn[drawn.size() - 2] == dots[1] && drawn[drawn.size() - 3] == dots[0];
    const auto ellipsis = endsInDots && ! drawnText.endsWith ("...");
    if (ellipsis || (dynamic_cast<juce::Label*> (&c) != nullptr && drawn != wanted))
        return "text cut short, " + juce::String (drawn.size()) + " of " + juce::String (wanted.size()) + " glyphs drawn" + measure;

    auto allowed = 1.0f;
    if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getMinimumHorizontalScale() > 0.0f)
        allowed = label->getMinimumHorizontalScale();
    if (narrowest < allowed - 0.01f)
        return "text squeezed to " + juce::String (narrowest, 2) + " of its width" + measure;

    // Ink less than a pixel past the edge (an "f" of a commit hash in a label as wide as its
    // text) is no visible cut.
    const auto bounds = c.getLocalBounds().toFloat().expanded (1.0f);
    if (! bounds.contains (extent))
        return "text outside its bounds, drawn over " + extent.toString() + measure;
    return {};
}

/** Walks the component and its visible children (the component itself may be off screen, as
    the editor is here); each fault as "path: what". */
void collectFaults (juce::Component& c, juce::StringArray& faults, int& judged)
{
    if (auto text = judgedText (c); text.has_value() && text->trim().isNotEmpty())
        if (const auto fault = textFault (c, *text, judged); fault.isNotEmpty())
            faults.add (pathOf (c) + ": " + fault);

    auto* viewport = dynamic_cast<juce::Viewport*> (c.getParentComponent());
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        // A viewport's content is meant to be larger than the window onto it. A drawable button
        // places its image itself, by a transform to the image's path bounds that JUCE rounds
        // out (and that take in the strokes' joins): its bounds say nothing about clipping.
        const auto scrolled = viewport != nullptr && child == viewport->getViewedComponent();
        const auto buttonImage = dynamic_cast<juce::DrawableButton*> (&c) != nullptr && dynamic_cast<juce::Drawable*> (child) != nullptr;
        if (! scrolled && ! buttonImage && ! c.getLocalBounds().contains (child->getBoundsInParent()))
            faults.add (pathOf (*child) + ": bounds " + child->getBoundsInParent().toString() + " outside its parent's "
                        + c.getLocalBounds().toString());
        collectFaults (*child, faults, judged);
    }
}

class LayoutFit : public vardel::test::MenuEditor
{
protected:
    void pump() { pumpMessagesUntil ([] { return false; }, 20); }

    /** Checks the editor as it now shows, under the view's name, and then each page of every
        tabbed panel inside the view (an engine panel's MAIN, GRAIN ...), one after another. */
    void check (const juce::String& view, juce::Component* within = nullptr)
    {
        pump();
        juce::StringArray faults;
        collectFaults (*editor, faults, textsJudged);
        faults.removeDuplicates (false);
        covered.add (view);
        for (const auto& fault : faults)
            ADD_FAILURE() << view << ": " << fault;

        if (within == nullptr)
            return;
        for (auto* tabs : visibleTabbedPanels (*within))
        {
            const auto shown = tabs->getCurrentTabIndex();
            for (int page = 0; page < tabs->getNumTabs(); ++page)
            {
                if (page == shown)
                    continue;
                tabs->setCurrentTabIndex (page);
                check (view + ", page " + tabs->getTabNames()[page]);
            }
            tabs->setCurrentTabIndex (shown);
        }
    }

    static juce::Array<juce::TabbedComponent*> visibleTabbedPanels (juce::Component& c)
    {
        juce::Array<juce::TabbedComponent*> found;
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (child))
                found.add (tabs);
            found.addArray (visibleTabbedPanels (*child));
        }
        return found;
    }

    juce::StringArray covered;
    /** Texts whose glyphs were seen: none would mean the recorder saw nothing drawn. */
    int textsJudged = 0;
};

struct EditorSize
{
    const char* name;
    int width, height;
};
const EditorSize sizes[] = { { "minimum", PluginEditor::minimumWidth, PluginEditor::minimumHeight }, { "1920x1080", 1920, 1080 } };
const char* const engineTypes[] = { "CoreEngine", "Morphane", "Vehicle" };

TEST_F (LayoutFit, EveryTextFitsAndEveryChildLiesInItsParentInEveryView)
{
    auto& e = open (true);
    bothPagesReady();

    auto* edit = dynamic_cast<vardel::EditModeComponent*> (e.getEditView());
    auto* shared = dynamic_cast<vardel::SharedModeComponent*> (e.sharedModeArea.get());
    ASSERT_NE (edit, nullptr);
    ASSERT_NE (shared, nullptr);
    auto& tabs = edit->getEngineTabs();
    std::vector<vardel::Vwidget*> engines;
    for (int i = 0; i < (int) std::size (engineTypes); ++i)
    {
        tabs.pendingTabIndex = i;
        engines.push_back (processor->createVwidget (engineTypes[i], "Tab" + juce::String (i + 1)));
        ASSERT_NE (engines.back(), nullptr) << engineTypes[i];
    }
    // Two pads on the perform area, seen in both modes.
    shared->addModuleOfType ("XYPad");
    shared->addModuleOfType ("XYPad");
    // The first engine shows as each of its three kinds in turn.
    auto* coreMode = engines.front()->getParameter ("Mode");
    ASSERT_NE (coreMode, nullptr);

    for (const auto& theme : getThemes())
    {
        processor->getThemeValue() = theme.key;
        pump();
        for (const auto& size : sizes)
        {
            e.setSize (size.width, size.height);
            const auto at = theme.key + " " + size.name + " ";

            e.setEditorMode (0);
            check (at + "perform");

            e.setEditorMode (1);
            for (int tab = 0; tab < vardel::CoreEngineTabs::tabCount; ++tab)
            {
                tabs.setCurrentTabIndex (tab);
                const auto name = at + "edit, engine tab " + juce::String (tab + 1)
                                  + (tab < (int) std::size (engineTypes) ? juce::String (" (") + engineTypes[tab] + ")" : " (empty)");
                if (tab != 0)
                {
                    check (name, tabs.getLayout (tab));
                    continue;
                }
                for (const auto& [kind, mode] : { std::pair ("Sampler", 0.0f), std::pair ("Granular", 0.5f), std::pair ("Vehicle", 1.0f) })
                {
                    coreMode->setDenormalisedValue (mode);
                    check (name + " as " + kind, tabs.getLayout (tab));
                }
                coreMode->setDenormalisedValue (0.0f);
            }

            for (int page = SettingsViewComponent::userAccountTab; page <= SettingsViewComponent::aboutTab; ++page)
            {
                e.menu->showSettingsPage (page);
                auto* settings = dynamic_cast<SettingsViewComponent*> (e.settingsView.get());
                ASSERT_NE (settings, nullptr);
                if (settings->getTabIndex (page) < 0)
                    continue;
                check (at + "settings, " + settings->getTabs().getCurrentTabName());
                settings->setVisible (false);
            }
            e.setEditorMode (0);
        }
    }

    EXPECT_GT (textsJudged, 0);
    std::cout << "Views checked:\n  " << covered.joinIntoString ("\n  ") << std::endl;
}

/** Each engine panel as edit mode shows it at the minimum size, for review. */
TEST_F (LayoutFit, SnapshotsOfTheEnginePanelsAtTheMinimumSize)
{
    auto& e = open (true);
    bothPagesReady();
    auto* edit = dynamic_cast<vardel::EditModeComponent*> (e.getEditView());
    ASSERT_NE (edit, nullptr);
    auto& tabs = edit->getEngineTabs();
    e.setSize (PluginEditor::minimumWidth, PluginEditor::minimumHeight);
    e.setEditorMode (1);
    for (int i = 0; i < (int) std::size (engineTypes); ++i)
    {
        tabs.pendingTabIndex = i;
        auto* engine = processor->createVwidget (engineTypes[i], "Tab" + juce::String (i + 1));
        ASSERT_NE (engine, nullptr);
        pump();
        tabs.setCurrentTabIndex (i);
        pump();
        auto* panel = tabs.getLayout (i)->getPanel (engine->getId());
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (panel->isShowing() || panel->isVisible());
        const auto image = e.createComponentSnapshot (e.getLocalArea (panel, panel->getLocalBounds()).getIntersection (e.getLocalBounds()));
        EXPECT_GT (image.getHeight(), 0);
        vardel::test::writeSnapshot (image, juce::String ("layout-engine-") + engineTypes[i] + "-minimum");
        vardel::test::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), juce::String ("layout-edit-") + engineTypes[i] + "-minimum");
    }
}
}
