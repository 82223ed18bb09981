/*
 * Holds the slots of the play surface and the drop-down that swaps them for a template. The layout
 * tree is a child of customData, and the attachment's callbacks follow it when a loaded state
 * replaces it, so slot changes are saved with the host state. A template choice runs from
 * confirmTemplateSwitch through the alert's answer to switchTemplate and applyTemplate, which
 * checks the template before clearLayout removes anything. moduleList gathers copies of module
 * states, and createTemplateState puts them out together with the layout. Where a marker file is
 * present, a second drop-down adds modules and edits, saves or clears the layout.
 */
#include "views/PerformanceArea.h"

#include "constants/ModuleSystemConstants.h"
#include "constants/StateIds.h"
#include "core/FileReplacement.h"
#include "core/PresetFolders.h"
#include "core/XmlText.h"
#include "modules/ModuleRegistry.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

#include "VardelViewResources.h"

#include <algorithm>
#include <set>

namespace vardel
{
namespace
{
    // These names are part of the stored form, shared by template files and the host state, so a
    // rename would leave existing ones unread.
    const juce::Identifier layoutType ("LAYOUT"), slotType ("SLOT"), nameProperty ("name"), boundsProperty ("bounds");
    // initialiseEditorControls builds its entries from these prefixes and runEditorControl takes
    // them apart again.
    const juce::String addPrefix ("add "), smallPrefix ("small ");
    const juce::String backgroundKey ("Perform_Area_Background_png");
    constexpr int tabbedPanelBackgroundColourId = 0x1005800;

    juce::Image renderBackground()
    {
        auto drawing = juce::Drawable::createFromImageData (VardelViewResources::Perform_Area_Background_svg,
                                                            VardelViewResources::Perform_Area_Background_svgSize);
        // Drawn once at twice its design size, so that the usual scales stay sharp.
        juce::Image image (juce::Image::ARGB, 1120, 560, true);

        if (drawing != nullptr)
        {
            juce::Graphics g (image);
            drawing->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
        }

        return image;
    }

    juce::StringArray slotNamesOf (const juce::ValueTree& layoutTree)
    {
        // The names are copies, so the tree may change while a caller walks them, as in
        // clearLayout.
        juce::StringArray names;

        for (const auto& slot : layoutTree)
            if (slot.hasType (slotType))
                names.add (slot[nameProperty].toString());

        return names;
    }
}

PerformanceArea::PerformanceArea (juce::ValueTree customDataNode, VwidgetAudioProcessor& host, const juce::StringArray& types)
    : moduleTypes (types),
      customData (std::move (customDataNode)),
      processor (host),
      templatesFolder (getFactoryTemplateFolder())
{
    showAlert = [] (const juce::MessageBoxOptions& options, std::function<void (int)> done)
    {
        juce::AlertWindow::showAsync (options, std::move (done));
    };
    createModule = [] (const juce::String& type, const juce::String& id) { return ModuleRegistry::create (type, id); };

    initialiseListeners();

    addAndMakeVisible (layout);
    addAndMakeVisible (layoutSelector);
    addChildComponent (editorSelector);

    initialiseEditorControls();

    layout.setComponentID (performAreaComponentId);
    layoutSelector.setComponentID (performTemplateDropdownId);

    auto& properties = layoutSelector.getProperties();
    properties.set ("DisableHover", true);
    properties.set ("RoundedCornerID", 1);
    properties.set ("ComboBoxIconPosition", 1);
    properties.set ("ComboBoxUseCustomIcon", true);
    properties.set ("ComboBoxFontSize", 18.0);
    layoutSelector.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    layoutSelector.setTextWhenNothingSelected ("Select a Performing Template");

    selectorIcon = juce::Drawable::createFromImageData (VardelViewResources::SampleBrowser_Dropdown_Icon_svg,
                                                        VardelViewResources::SampleBrowser_Dropdown_Icon_svgSize);
    if (selectorIcon != nullptr)
    {
        selectorIcon->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*selectorIcon);
    }

    editorSelector.getProperties().set ("DisableHover", true);
    lookAndFeelChanged();

    selectedTemplateId = layoutSelector.getSelectedId();
    layoutSelector.onChange = [this] { confirmTemplateSwitch(); };

    refreshTemplateList();

    backgroundImage = renderBackground();

    if (selectorIcon != nullptr)
        selectorIcon->toFront (false);
}

PerformanceArea::~PerformanceArea()
{
    // The callbacks capture this, so they go before the members they use.
    layoutSelector.onChange = nullptr;
    editorSelector.onChange = nullptr;
    stateAttachment.reset();
}

//==============================================================================
void PerformanceArea::initialiseListeners()
{
    stateAttachment = std::make_unique<ValueTreeAttachment> (customData);

    // Takes over the content of a stored layout, or puts the area's own tree into customData when
    // there is none; either way layoutTree ends up as the node inside customData. The callbacks
    // are set last, so this append does not run followLayout.
    const auto stored = customData.getChildWithName (layoutType);

    if (stored.isValid())
    {
        layout.layoutTree.copyPropertiesAndChildrenFrom (stored, nullptr);
    }
    else
    {
        layout.storeSlotBounds();
        customData.appendChild (layout.layoutTree, nullptr);
    }

    layout.layoutTree = customData.getChildWithName (layoutType);

    stateAttachment->onChildAdded = [this] (juce::ValueTree& parent, juce::ValueTree& child)
    {
        if (parent == customData && child.hasType (layoutType))
            followLayout (child);
    };

    stateAttachment->onChildRemoved = [this] (juce::ValueTree& parent, juce::ValueTree& child)
    {
        if (parent == customData && child.hasType (layoutType))
        {
            moduleList.removeAllChildren (nullptr);

            // A state without a layout of its own (the init preset's) would leave the area
            // editing a tree outside the host state, and its slots would not be saved: once the
            // load is over, the area's tree goes back into CUSTOMDATA when nothing took its place.
            juce::MessageManager::callAsync ([safe = juce::WeakReference<PerformanceArea> (this)]
            {
                if (auto* area = safe.get())
                    area->reattachLayout();
            });
        }
    };
}

void PerformanceArea::reattachLayout()
{
    // Nothing to do when a loaded layout has arrived, or when the tree already has a parent, since
    // a ValueTree node can sit under one parent only.
    if (customData.getChildWithName (layoutType).isValid() || layout.layoutTree.getParent().isValid())
        return;

    layout.storeSlotBounds();
    customData.appendChild (layout.layoutTree, nullptr);
}

// Carries a new layout's content into the current tree, then points layoutTree at the node in the
// host state. When reattachLayout has just added the area's own tree, both are the same node and
// the copy is skipped.
void PerformanceArea::followLayout (const juce::ValueTree& layoutChild)
{
    if (layout.layoutTree != layoutChild)
        layout.layoutTree.copyPropertiesAndChildrenFrom (layoutChild, nullptr);

    layout.layoutTree = layoutChild;
}

//==============================================================================
void PerformanceArea::addModuleComponent (juce::Component& panel, juce::Rectangle<int> defaultBounds)
{
    layout.storeSlotBounds();

    // The component id must be the module's id, as both the slot and the module are looked up by
    // it. A panel whose id names a slot returns to that slot; one without gets a place from
    // findFreePlace.
    const auto id = panel.getComponentID();
    const auto slot = layout.layoutTree.getChildWithProperty (nameProperty, id);

    if (slot.isValid())
    {
        layout.addComponentFromSlot (panel, slot);
    }
    else
    {
        // Slots of modules that are gone (a load without a layout keeps the last one) are free.
        juce::Array<juce::Rectangle<int>> taken;
        for (const auto& entry : layout.layoutTree)
            if (entry.hasType (slotType) && processor.getVwidget (entry[nameProperty].toString()) != nullptr)
                taken.add (juce::Rectangle<int>::fromString (entry[boundsProperty].toString()));

        // The search works in unscaled units, so the size on screen is divided by the scale: 560
        // pixels at a scale of 2 give 280. The lower limit keeps a scale of 0 from being a
        // divisor.
        const auto scale = juce::jmax (0.01f, layout.scale);
        const auto width = juce::roundToInt ((float) layout.getWidth() / scale);
        const auto height = juce::roundToInt ((float) layout.getHeight() / scale);
        layout.addComponent (panel, findFreePlace (defaultBounds, taken, width, height));
    }

    if (auto* module = processor.getVwidget (id))
    {
        module->writeParametersToState();
        appendModuleState (module->getState());
    }
}

// Tries the corners next to the taken rectangles from top to bottom, then left to right, and
// returns the first place that is free. For a 100 by 50 panel, with 0, 0, 100, 50 taken in an area
// of 300 by 200, the corner 0, 0 overlaps and 100, 0 is free. In an area 150 wide that place would
// end at 200, so the panel goes to 0, 50.
juce::Rectangle<int> PerformanceArea::findFreePlace (juce::Rectangle<int> size, const juce::Array<juce::Rectangle<int>>& taken,
                                                     int width, int height)
{
    const auto wanted = size.withPosition (0, 0);

    juce::Array<juce::Point<int>> candidates;
    candidates.add ({ 0, 0 });
    for (const auto& r : taken)
    {
        candidates.add ({ r.getRight(), r.getY() });
        candidates.add ({ 0, r.getBottom() });
        candidates.add ({ r.getX(), r.getBottom() });
    }

    std::stable_sort (candidates.begin(), candidates.end(), [] (juce::Point<int> a, juce::Point<int> b)
    {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });

    // A limit applies only if the panel fits it at all. Before the layout has a size, or for a
    // panel larger than the area, that direction is open and the search may go past the edge.
    const auto fitsWidth = width > 0 && wanted.getWidth() <= width;
    const auto fitsHeight = height > 0 && wanted.getHeight() <= height;
    const auto overlap = [&taken] (juce::Rectangle<int> placed)
    {
        juce::int64 total = 0;
        for (const auto& r : taken)
        {
            const auto common = r.getIntersection (placed);
            total += (juce::int64) common.getWidth() * common.getHeight();
        }
        return total;
    };

    for (const auto& point : candidates)
    {
        const auto placed = wanted.withPosition (point);
        if ((fitsWidth && placed.getRight() > width) || (fitsHeight && placed.getBottom() > height))
            continue;

        if (overlap (placed) == 0)
            return placed;
    }

    if (fitsHeight)
    {
        // No free place inside: the candidate moved into the area that covers the least.
        auto best = wanted;
        // A tie keeps the earlier choice. In an area of 100 by 100 with 0, 0, 100, 60 taken, a 100
        // by 80 panel covers 6000 at the top; the corner 0, 60 is moved up to 20, covers 4000 and
        // wins.
        auto bestOverlap = overlap (best);
        for (const auto& point : candidates)
        {
            auto placed = wanted.withPosition (point);
            placed.setY (juce::jmin (placed.getY(), height - placed.getHeight()));
            if (fitsWidth)
                placed.setX (juce::jmin (placed.getX(), width - placed.getWidth()));

            if (const auto covered = overlap (placed); covered < bestOverlap)
            {
                best = placed;
                bestOverlap = covered;
            }
        }
        return best;
    }

    auto lowest = 0;
    for (const auto& r : taken)
        lowest = juce::jmax (lowest, r.getBottom());

    return wanted.withPosition (0, lowest);
}

void PerformanceArea::appendModuleState (const juce::ValueTree& moduleState)
{
    // A node can have one parent only, so the list gets a copy and the module's state stays where
    // it is.
    moduleList.appendChild (moduleState.createCopy(), nullptr);
}

//==============================================================================
void PerformanceArea::refreshTemplateList()
{
    layoutSelector.clear (juce::sendNotificationAsync);

    templateFiles.clearQuick();
    if (templatesFolder.isDirectory())
        templateFiles = templatesFolder.findChildFiles (juce::File::findFiles, true, "*." + templateFileExtension);

    std::sort (templateFiles.begin(), templateFiles.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    // A marker file anywhere below the templates folder turns the editing drop-down on.
    editorControlsVisible = templatesFolder.isDirectory()
                         && ! templatesFolder.findChildFiles (juce::File::findFiles, true, "*." + editorMarkerExtension).isEmpty();
    editorSelector.setVisible (editorControlsVisible);
    resized();

    // The id is the file's index plus one, since ComboBox uses 0 for no selection. A file with an
    // empty name is left out but keeps its number, so id - 1 still finds the right file: with the
    // second of three left out, the ids are 1 and 3.
    for (int i = 0; i < templateFiles.size(); ++i)
        if (const auto name = getTemplateDisplayName (templateFiles.getReference (i)); name.isNotEmpty())
            layoutSelector.addItem (name, i + 1);
}

juce::String PerformanceArea::getTemplateDisplayName (const juce::File& file)
{
    // Up to the last dot: a file named only ".vtl" shows no name (getFileNameWithoutExtension
    // would keep it whole).
    const auto name = file.getFileName();
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

void PerformanceArea::confirmTemplateSwitch()
{
    const int id = layoutSelector.getSelectedId();

    // Id 0 means nothing is selected. The recorded id comes back when restoreSelection undoes a
    // choice, and must not raise the question again.
    if (id == 0 || id == selectedTemplateId)
    {
        selectedTemplateId = id;
        return;
    }

    getProperties().set ("AlertWidth", 440);
    getProperties().set ("AlertHeight", 226);

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (switchTitle)
                             .withMessage (switchMessage)
                             .withButton ("Cancel")
                             .withButton ("Switch")
                             .withAssociatedComponent (this);

    // The answer comes after this method has returned, when the area may be gone; id is captured
    // so that the answer applies to the choice it was asked about.
    showAlert (options, [safe = juce::WeakReference<PerformanceArea> (this), id] (int result)
    {
        if (auto* area = safe.get())
            area->switchTemplate (result, id);
    });
}

void PerformanceArea::switchTemplate (int result, int templateId)
{
    // Only the answer 0 goes on with the switch; another answer, or a failure below, puts the
    // drop-down back to the template recorded last.
    if (result != 0)
    {
        restoreSelection();
        return;
    }

    if (templateId < 1 || templateId > templateFiles.size()
        || ! templateFiles.getReference (templateId - 1).hasFileExtension (templateFileExtension))
    {
        restoreSelection();
        return;
    }

    juce::String error;
    const auto xml = parseXmlFile (templateFiles.getReference (templateId - 1), error);

    if (xml == nullptr || ! xml->hasTagName (ids::TEMPLATE.toString()))
    {
        showInvalidTemplateAlert();
        restoreSelection();
        return;
    }

    if (! applyTemplate (*xml))
    {
        restoreSelection();
        return;
    }

    // Recorded only once the template is in place, so a failed switch leaves the old id for
    // restoreSelection. The item is looked up by its id, as left-out files make id and position
    // differ.
    selectedTemplateId = templateId;
    sendActionMessage (templateSelectedMessagePrefix + layoutSelector.getItemText (layoutSelector.indexOfItemId (templateId)));
}

void PerformanceArea::restoreSelection()
{
    layoutSelector.setSelectedId (selectedTemplateId, juce::sendNotificationAsync);
}

void PerformanceArea::showInvalidTemplateAlert()
{
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::WarningIcon)
                   .withTitle (invalidTemplateTitle)
                   .withMessage (invalidTemplateMessage)
                   .withButton ("OK"),
               [] (int) {});
}

//==============================================================================
juce::String PerformanceArea::findTemplateProblem (const juce::ValueTree& templateTree) const
{
    // An empty result means the template can be applied. The checks only read, so applyTemplate
    // can refuse a template while the area is still whole.
    if (! templateTree.isValid() || ! templateTree.hasType (ids::TEMPLATE))
        return "not a template";

    const auto modules = templateTree.getChildWithName (ids::VWIDGETS);
    const auto slots = templateTree.getChildWithName (layoutType);

    if (modules.getNumChildren() != slots.getNumChildren())
        return "the numbers of modules and slots differ";

    auto names = slotNamesOf (slots);
    names.removeDuplicates (false);
    const auto slotNames = names;

    juce::StringArray ids;
    // ids:: still means the namespace here, because a name before :: is looked up without regard
    // to local variables.
    for (const auto& module : modules)
        ids.add (module[ids::id].toString());

    for (const auto& id : ids)
        names.addIfNotAlreadyThere (id);

    // names now holds each slot name and module id once. Slots a and b with modules a and b give 2
    // names for 2 modules; slots a and c give 3 and fail, and a used twice on both sides gives 1
    // and fails.
    if (names.size() != modules.getNumChildren())
        return "the slot names and module ids differ";

    // Every module must land in its own slot, be of a type this area takes, and not take the id
    // of a module the clearing leaves in place (the master, the engines).
    const auto areaSlots = slotNamesOf (layout.layoutTree);
    std::set<juce::String> seen;

    for (const auto& module : modules)
    {
        const auto id = module[ids::id].toString();
        const auto type = module[ids::type].toString();

        if (! module.hasType (ids::VWIDGET) || id.isEmpty() || id.contains (ids::nestedIdSeparator))
            return "a module without a usable id";
        if (! seen.insert (id).second)
            return "the id " + id + " appears twice";
        if (! slotNames.contains (id))
            return "no slot for " + id;
        if (! moduleTypes.contains (type))
            return "the type " + type + " has no place here";
        // An id in use is accepted when it names one of the area's own slots, since clearLayout
        // removes that module before the new ones are added.
        if (processor.getVwidget (id) != nullptr && ! areaSlots.contains (id))
            return "the id " + id + " is taken";
    }

    return {};
}

bool PerformanceArea::applyTemplate (const juce::XmlElement& templateXml)
{
    // This guard spans the clearing and the adding; clearLayout has one of its own because the
    // editing drop-down also calls it alone.
    VwidgetAudioProcessor::ScopedProcessingSuspender guard (processor);

    const auto templateTree = juce::ValueTree::fromXml (templateXml);

    if (findTemplateProblem (templateTree).isNotEmpty())
    {
        showInvalidTemplateAlert();
        return false;
    }

    clearLayout();
    layout.storeSlotBounds();
    // The slots go in before the modules, so that addModuleComponent can find a new module's slot
    // by name.
    layout.layoutTree.copyPropertiesAndChildrenFrom (templateTree.getChildWithName (layoutType), nullptr);

    for (const auto& entry : templateTree.getChildWithName (ids::VWIDGETS))
    {
        // A temporary module supplies the state, with its parent set to this area, and the
        // processor gets a copy of it. Only the type and the id come from the template entry. A
        // type that createModule returns nothing for is skipped.
        auto module = createModule (entry[ids::type].toString(), entry[ids::id].toString());

        if (module == nullptr)
            continue;

        if (auto* parent = module->getCustomParameter (ids::parentCustomParameter))
            parent->node.setProperty (parent->property, areaParentId, nullptr);

        module->writeParametersToState();
        processor.addVwidgetFromState (module->getState().createCopy());
    }

    return true;
}

void PerformanceArea::clearLayout()
{
    VwidgetAudioProcessor::ScopedProcessingSuspender guard (processor);

    moduleList.removeAllChildren (nullptr);
    layout.storeSlotBounds();

    // The slot names decide which modules go, so modules outside the layout stay. The slots are
    // emptied afterwards, as the names are read from them.
    for (const auto& name : slotNamesOf (layout.layoutTree))
        processor.removeVwidget (name);

    layout.storeSlotBounds();
    layout.layoutTree.removeAllChildren (nullptr);
}

std::unique_ptr<juce::XmlElement> PerformanceArea::createTemplateState()
{
    juce::ValueTree root (ids::TEMPLATE);
    root.appendChild (moduleList.createCopy(), nullptr);
    layout.storeSlotBounds();
    root.appendChild (layout.layoutTree.createCopy(), nullptr);
    return root.createXml();
}

bool PerformanceArea::writeTemplateFile (const juce::XmlElement& templateXml, const juce::File& file)
{
    // JUCE's default text format: the XML header, lines wrapped at 60 and CRLF line ends.
    return replaceFileContent (file, templateXml.toString()) == FileReplacementResult::written;
}

juce::File PerformanceArea::templateFileFor (const juce::File& chosen)
{
    const auto extension = "." + templateFileExtension;
    // Appends instead of replacing, so a dot in the name is kept. With the extension vtl, a.b
    // becomes a.b.vtl and a.vtl stays; the comparison minds case, so a.VTL becomes a.VTL.vtl.
    return chosen.getFileExtension() == extension ? chosen : chosen.getSiblingFile (chosen.getFileName() + extension);
}

bool PerformanceArea::saveTemplate (const juce::File& chosen)
{
    const auto file = templateFileFor (chosen);
    const auto xml = createTemplateState();
    const bool written = xml != nullptr && writeTemplateFile (*xml, file);

    if (! written)
        showAlert (juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Template Not Saved")
                       .withMessage ("The template could not be written to " + file.getFullPathName() + ".")
                       .withButton ("OK"),
                   [] (int) {});

    refreshTemplateList();
    return written;
}

//==============================================================================
void PerformanceArea::initialiseEditorControls()
{
    editorSelector.clear (juce::dontSendNotification);

    // The ids run from 1 without gaps, which lets runEditorControl use id - 1 as the index. Two
    // types, the second TriggerButton, give 1 and 2 for the first in both sizes, 3 for
    // TriggerButton, and 4 to 6 for edit, save and clear.
    int itemId = 1;
    for (const auto& type : moduleTypes)
    {
        editorSelector.addItem (addPrefix + type, itemId++);

        if (type != "TriggerButton")
            editorSelector.addItem (addPrefix + smallPrefix + type, itemId++);
    }

    editorSelector.addItem ("edit", itemId++);
    editorSelector.addItem ("save", itemId++);
    editorSelector.addItem ("clear", itemId++);

    editorSelector.onChange = [this] { runEditorControl(); };
}

void PerformanceArea::runEditorControl()
{
    const int index = editorSelector.getSelectedId() - 1;

    if (index < 0)
        return;

    const auto text = editorSelector.getItemText (index);

    if (text.startsWith (addPrefix))
    {
        if (onAddModuleRequested)
        {
            // A small entry begins with the plain prefix as well, so the longer one is tested
            // first: "add small XYPad" gives the type XYPad with small true.
            const bool small = text.contains (addPrefix + smallPrefix);
            const auto type = small ? text.fromFirstOccurrenceOf (addPrefix + smallPrefix, false, false)
                                    : text.fromFirstOccurrenceOf (addPrefix, false, false);
            // Set before the call, so the handler finds the size that belongs to this request.
            addSmallVariant = small;
            onAddModuleRequested (type);
        }
    }
    else if (text == "edit")
    {
        layout.editMode = ! layout.editMode;
        showSlotBorders (layout.editMode);
    }
    else if (text == "save")
    {
        saveDialog.launchForFile (this, "Save template", templatesFolder, "*." + templateFileExtension,
                                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe = juce::WeakReference<PerformanceArea> (this)] (const juce::File& file)
        {
            // The dialog closes later, when the area may be gone; an empty file means there is
            // nothing to save.
            auto* area = safe.get();

            if (area != nullptr && file != juce::File())
                area->saveTemplate (file);
        });
    }
    else if (text == "clear")
    {
        clearLayout();
    }

    // Back to no selection, so that the same entry can be chosen twice in a row. The change this
    // sends arrives with id 0 and ends at the index check above.
    editorSelector.setSelectedId (0, juce::sendNotificationAsync);
}

void PerformanceArea::showSlotBorders (bool show)
{
    for (auto* slot : layout.slots)
        slot->resizer->setVisible (show);
}

//==============================================================================
void PerformanceArea::resized()
{
    auto area = getLocalBounds();
    juce::Rectangle<int> strip;

    if (layoutSelector.isVisible() || editorControlsVisible)
        strip = area.removeFromTop (juce::jmin (getHeight(), 30));

    // At a width of 560 the editing drop-down takes the left 280, and the template drop-down gets
    // the other 280 less a margin of 4.
    if (editorControlsVisible)
        editorSelector.setBounds (strip.removeFromLeft (juce::jmin (getWidth(), (int) (getWidth() * 0.5))));

    layout.setBounds (0, strip.getHeight(), getWidth(), getHeight() - strip.getHeight());
    layoutSelector.setBounds (strip.withTrimmedRight (juce::jmin (4, strip.getWidth())));

    if (selectorIcon != nullptr)
    {
        // Centres the 12-pixel icon in the first 28 pixels of the drop-down, 8 from its left edge;
        // a narrower drop-down moves it left.
        const auto selector = layoutSelector.getBounds();
        selectorIcon->setTransformToFit (juce::Rectangle<float> ((float) selector.getX() + (float) (juce::jmin (selector.getWidth(), 28) - 12) / 2.0f,
                                                                 (float) selector.getCentreY() - 6.0f, 12.0f, 12.0f),
                                         juce::RectanglePlacement::stretchToFit);
    }
}

void PerformanceArea::paint (juce::Graphics& g)
{
    if (! drawBackground || ! backgroundImage.isValid())
        return;

    auto image = backgroundImage;
    if (auto* themed = dynamic_cast<Vardel_LookAndFeel*> (&getLookAndFeel()))
        image = themed->getThemedImage (backgroundKey, backgroundImage);

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PerformanceArea::lookAndFeelChanged()
{
    const auto colour = findColourOr (*this, tabbedPanelBackgroundColourId, juce::Colour (0xff1f252e));
    layoutSelector.setColour (juce::ComboBox::backgroundColourId, colour);
    editorSelector.setColour (juce::ComboBox::backgroundColourId, colour);
}

void PerformanceArea::parentHierarchyChanged()
{
    // A component without a look and feel of its own takes its parent's, so the colours are looked
    // up again when the parent changes.
    lookAndFeelChanged();
}
}
