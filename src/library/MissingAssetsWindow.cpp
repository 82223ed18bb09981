/*
 * Tells the user which of a preset's samples are missing and offers ways to recover them.
 * setMissingAssets takes a list and rebuilds the groups, message, buttons and size from it. A
 * chosen library folder, or a background search whose hits become relinks, leads to
 * recheckMissing, which either feeds the remaining list back into setMissingAssets or closes the
 * window. SearchThread reaches the window only through message-thread callbacks that carry a
 * generation number, so results of an abandoned search are dropped. Stopped threads are handed to
 * StoppedSearches, which spares the window from waiting for them.
 */
#include "library/MissingAssetsWindow.h"

#include "constants/ContentLibraryKeys.h"
#include "library/MissingSamplesSearch.h"
#include "core/DataFolders.h"
#include "core/FrameworkExceptions.h"
#include "core/SampleRelinks.h"
#include "core/SampleResolution.h"

namespace
{
    constexpr int margin = 24, titleRow = 24, buttonHeight = 28, okWidth = 72, buttonGap = 12;
    // chromeHeight is what the window needs besides text and list: 48 for the two margins, 48 for
    // the title row and the gaps around the text, and 48 for the button row with the 20 px above
    // it. It must change together with the sums in resized.
    constexpr int listMaxHeight = 232, chromeHeight = 144, textWidthPx = 512;
    constexpr int rowHeight = 22, groupGap = 10, listTopPadding = 12;
    const juce::Colour paragraphColour { 0xffb2b2b2 }, warningColour { 0xffffd259 };
    const juce::Colour folderColour { 0xff7f7f7f }, fileColour { 0xffcccccc };

    // An exclamation mark inside a ring, 60 x 60.
    constexpr const char* warningIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60" fill="#83303F">)"
        R"(<path fill-rule="evenodd" d="M30 0a30 30 0 1 0 0 60 30 30 0 0 0 0-60zm0 3a27 27 0 1 1 0 54 27 27 0 0 1 0-54z"/>)"
        R"(<rect x="27" y="13" width="6" height="25" rx="3"/><circle cx="30" cy="45" r="3"/></svg>)";

    const juce::String& factoryAssets() { return vardel::constants::contentLibraryKeys().factoryAssetsFolderName; }
    // A substring test: the folder name counts wherever it occurs in the path, even as part of a
    // longer name.
    bool isLibraryPath (const juce::String& path) { return path.contains (factoryAssets()); }

    // "/a/b.wav" gives "/a" and "/b.wav" gives "/". A path without a slash is returned whole, so
    // it forms a group under its own name.
    juce::String folderOf (const juce::String& path)
    {
        const auto slash = path.lastIndexOfChar ('/');
        return slash < 0 ? path : slash == 0 ? juce::String ("/") : path.substring (0, slash);
    }

    juce::String nameOf (const juce::String& path)
    {
        const auto slash = path.lastIndexOfChar ('/');
        return slash < 0 ? path : path.substring (slash + 1);
    }

    juce::String quoted (const juce::StringArray& names)
    {
        juce::StringArray parts;
        for (const auto& name : names)
            parts.add ("\"" + name + "\"");
        return parts.joinIntoString (", ");
    }
}

//==============================================================================
MissingAssetsWindow::MissingAssetsWindow (const juce::String& missingList)
    : MissingAssetsWindow (missingList, missing_volumes::MountTables::readSystem())
{
}

MissingAssetsWindow::MissingAssetsWindow (const juce::String& missingList, missing_volumes::MountTables mountTables)
    : vardel::DesktopPopupWindow ("Missing Samples"), tables (std::move (mountTables))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    icon = juce::Drawable::createFromImageData (warningIconSvg, std::strlen (warningIconSvg));
    fileList = std::make_unique<FileList> (groups);

    // The false leaves ownership with the fileList pointer; the viewport must not delete the list.
    viewport.setViewedComponent (fileList.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    okButton.setComponentID ("MissingAssetsOK_InstallButton");

    locateButton.onClick = [this] { locateClicked(); };
    locateLibraryButton.onClick = [this] { locateLibraryClicked(); };
    okButton.onClick = [this] { close(); };

    addAndMakeVisible (viewport);
    addChildComponent (locateButton);
    addChildComponent (locateLibraryButton);
    addAndMakeVisible (okButton);

    // Comes last because it measures and lays out the list, viewport and buttons set up above.
    setMissingAssets (missingList);
}

// Hands a running search over instead of joining it, so closing the window doesn't stall the
// message thread.
MissingAssetsWindow::~MissingAssetsWindow()
{
    stopSearch();
}

juce::StringArray MissingAssetsWindow::ownMissing() const
{
    juce::StringArray own;
    for (const auto& path : missing)
        if (! isLibraryPath (path))
            own.add (path);
    return own;
}

int MissingAssetsWindow::libraryMissingCount() const
{
    return missing.size() - ownMissing().size();
}

void MissingAssetsWindow::setMissingAssets (const juce::String& missingList)
{
    // A running search was started for the names of the old list. Cancelling it writes a status
    // line, which is why the status is cleared only afterwards.
    if (isSearching())
        cancelSearch();
    status = {};
    statusIsWarning = false;

    missing.clear();
    // Blank lines and repeats are dropped; the first occurrence keeps its place, and the
    // comparison is case-sensitive.
    for (const auto& line : juce::StringArray::fromLines (missingList))
        if (const auto path = line.trim(); path.isNotEmpty() && ! missing.contains (path))
            missing.add (path);

    groups.clear();
    for (const auto& path : missing)
    {
        const auto folder = folderOf (path);
        // Groups keep the order in which their folders first appear in the list, and files keep
        // their order within a group.
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const Group& g) { return g.folder == folder; });
        if (group == groups.end())
            group = groups.insert (groups.end(), Group { folder, {} });
        group->files.add (nameOf (path));
    }

    fileList->updateLabels();
    fileList->setSize (juce::jmax (0, viewport.getMaximumVisibleWidth()), fileList->getIdealHeight());
    fileList->repaint();
    viewport.setViewPosition (0, 0);

    // The order matters: buildMessage sets libraryAtLocation, which updateButtons reads, and
    // layoutText measures the message, whose height updateSize needs.
    buildMessage();
    updateButtons();
    layoutText();
    updateSize();
}

void MissingAssetsWindow::buildMessage()
{
    const int total = missing.size();
    const auto own = ownMissing();
    const int library = total - own.size();

    libraryAtLocation = false;
    if (library > 0)
    {
        const auto root = readSamplesPath();
        // An empty or relative setting is ruled out before it is made into a juce::File. The
        // result decides whether the user is told to install sounds or to locate the library.
        libraryAtLocation = root.isNotEmpty() && juce::File::isAbsolutePath (root)
                            && juce::File (root).getChildFile (factoryAssets()).isDirectory();
    }

    message = "This preset loaded, but " + juce::String (total) + " of its samples couldn't be found.";

    if (! own.isEmpty())
    {
        // Only the user's own samples are checked for unplugged drives; library sounds get their
        // own advice below.
        const auto drives = missing_volumes::findDisconnectedVolumes (own, tables);
        if (drives.isEmpty())
            message << " If they've moved, use Locate... to search a folder for them.";
        else if (drives.size() == 1)
            message << " The drive " << quoted (drives) << " isn't connected. Reconnect it and load the preset again,"
                    << " or use Locate... if the samples have moved.";
        else
            message << " The drives " << quoted (drives) << " aren't connected. Reconnect them"
                    << " and load the preset again, or use Locate... if the samples have moved.";
    }

    if (library > 0)
    {
        const bool one = library == 1;
        // With 5 missing of which 2 are the user's own, this reads "3 of these are"; with a single
        // library sound and nothing else, "It's a".
        const juce::String leadIn = ! own.isEmpty() ? juce::String (library) + " of these " + (one ? "is a" : "are")
                                                    : juce::String (one ? "It's a" : "These are");
        message << " " << leadIn << " Vardel Studio library " << (one ? "sound" : "sounds");

        if (libraryAtLocation)
            message << " that " << (one ? "isn't" : "aren't") << " installed. Install " << (one ? "it" : "them") << " from the Content Library.";
        else
            message << ", and the library isn't at its set location. Use Locate Library Folder... to restore all library sounds at once.";
    }
}

// One button serves to start and to cancel a search, so its text follows isSearching. The library
// button appears only when library sounds are missing and the library isn't at its location, and
// is disabled during a search. The closing resized is needed because button widths depend on text
// and visibility.
void MissingAssetsWindow::updateButtons()
{
    locateButton.setVisible (! ownMissing().isEmpty());
    locateButton.setButtonText (isSearching() ? "Cancel Search" : "Locate...");
    locateLibraryButton.setVisible (libraryMissingCount() > 0 && ! libraryAtLocation);
    locateLibraryButton.setEnabled (! isSearching());
    resized();
}

// The status is laid out as part of the message, so a new one can change the text's height and
// with it the window's.
void MissingAssetsWindow::setStatus (const juce::String& text, bool warning)
{
    status = text;
    statusIsWarning = warning;
    layoutText();
    updateSize();
}

void MissingAssetsWindow::layoutText()
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (3.0f);
    text.append (message, juce::Font (15.0f), paragraphColour);
    if (status.isNotEmpty())
        text.append ("\n\n" + status, juce::Font (15.0f, juce::Font::bold), statusIsWarning ? warningColour : juce::Colours::white);

    textLayout.createLayout (text, (float) textWidthPx);
    // Rounded up so that the last line isn't cut by a fraction of a pixel.
    textHeight = (int) std::ceil (textLayout.getHeight());
}

juce::Rectangle<int> MissingAssetsWindow::getIdealBounds() const
{
    // The 2 is the list's one-pixel frame on each side. One folder with three files is 24 + 4 * 22
    // = 112 high, so with 60 px of text the window is 60 + 114 + 144 = 318. Beyond 232 the list
    // stops growing and scrolls.
    return { windowWidth, textHeight + juce::jmin (fileList->getIdealHeight() + 2, listMaxHeight) + chromeHeight };
}

void MissingAssetsWindow::updateSize()
{
    // A window that has no size yet is left without one. The explicit resized is needed because
    // setSize does nothing when the size is unchanged, though the text height may have shifted the
    // parts inside.
    if (getWidth() != 0 || getHeight() != 0)
        setSize (getIdealBounds().getWidth(), getIdealBounds().getHeight());
    resized();
    repaint();
}

// Hides the window but doesn't delete it, so code that runs after a recheck can test isVisible to
// see whether it was closed.
void MissingAssetsWindow::close()
{
    stopSearch();
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
}

bool MissingAssetsWindow::keyPressed (const juce::KeyPress& key)
{
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();
    if (plain && (key.getKeyCode() == juce::KeyPress::escapeKey || key.getKeyCode() == juce::KeyPress::returnKey))
    {
        close();
        return true;
    }
    return false;
}

void MissingAssetsWindow::visibilityChanged()
{
    // Visibility also changes on hiding, and focus can only be taken by a component that is on
    // screen.
    if (isShowing())
        okButton.grabKeyboardFocus();
}

void MissingAssetsWindow::resized()
{
    const int cw = juce::jmax (0, getWidth() - 2 * margin);
    const int ch = juce::jmax (0, getHeight() - 2 * margin);
    // Space goes to the text first, then the list, then the buttons, so a window that is too low
    // loses its buttons first. For a height of 318 with 60 px of text and a 114 px list: ch = 270,
    // c = 108, f = 162, d = 114, which leaves 48 for the row, of which the buttons take 28 and the
    // gap 20.
    const int c = juce::jmin (ch, textHeight + 48);
    const int f = ch - c;
    const int d = juce::jmin (fileList->getIdealHeight() + 2, listMaxHeight, f);

    viewport.setBounds (25, c + 25, juce::jmax (0, cw - 2), juce::jmax (0, d - 2));
    // Done after the viewport has its bounds, since the visible width depends on them.
    fileList->setSize (viewport.getMaximumVisibleWidth(), fileList->getIdealHeight());

    const int rowH = juce::jmin (f - d, buttonHeight);
    const int rowY = ch + margin - rowH;
    const int okW = juce::jmin (cw, okWidth);
    okButton.setBounds (margin + cw - okW, rowY, okW, rowH);

    int x = margin;
    for (auto* button : { &locateButton, &locateLibraryButton })
    {
        // A hidden button takes no room, so the library button moves to the left edge when it
        // stands alone.
        if (! button->isVisible())
            continue;
        const auto font = getLookAndFeel().getTextButtonFont (*button, buttonHeight);
        const int room = juce::jmax (0, margin + cw - x);
        // The text's width plus 28 px of padding, cut to the room left before the right margin.
        const int width = juce::jmin (room, (int) std::ceil (font.getStringWidthFloat (button->getButtonText())) + 28);
        button->setBounds (x, rowY, width, rowH);
        x += width + juce::jmin (buttonGap, juce::jmax (0, margin + cw - x - width));
    }
}

void MissingAssetsWindow::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const auto outline = lf.findColour (juce::AlertWindow::outlineColourId);
    g.fillAll (lf.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (outline);
    g.drawRect (getLocalBounds(), 1);

    const int cw = juce::jmax (0, getWidth() - 2 * margin);
    const int iconSize = juce::jmin (titleRow, cw, juce::jmax (0, getHeight() - 2 * margin));
    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (margin, margin, iconSize, iconSize).toFloat(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (getName(), margin + iconSize + 12, margin, juce::jmax (0, cw - iconSize - 12), titleRow, juce::Justification::centredLeft, true);

    // Starts 32 px below the margin; with the 16 px left under the text this makes up the 48 that
    // resized adds to textHeight.
    textLayout.draw (g, juce::Rectangle<int> (margin, margin + titleRow + 8, cw, textHeight).toFloat());

    // The viewport was inset by one pixel in resized, so expanding by one gives the frame its full
    // area.
    const auto behind = viewport.getBounds().expanded (1).toFloat();
    g.setColour (lf.findColour (0x1005800));
    g.fillRoundedRectangle (behind, 6.0f);
    g.setColour (outline.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (behind.reduced (0.5f), 6.0f, 1.0f);
}

//==============================================================================
juce::String MissingAssetsWindow::fitFolderLabel (const juce::String& folder, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (folder) <= width)
        return folder;

    // Cuts from the left, because the end of a path tells folders apart best. The binary search
    // finds the smallest cut whose tail still fits behind the ellipsis. If only eight characters
    // fit, "/Users/me/Samples" becomes the ellipsis and "Samples". When nothing fits, the ellipsis
    // alone is returned.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    int lo = 1, hi = folder.length();
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (font.getStringWidthFloat (ellipsis + folder.substring (mid)) <= width)
            hi = mid;
        else
            lo = mid + 1;
    }
    return ellipsis + folder.substring (lo);
}

// Must add up the same steps as paint, or the last rows can't be scrolled to. Groups of 3 and 1
// files give 24 + 4 * 22 + 2 * 22 + 10 = 166.
int MissingAssetsWindow::FileList::getIdealHeight() const
{
    int height = 2 * listTopPadding;
    for (size_t i = 0; i < groups.size(); ++i)
        height += rowHeight * (groups[i].files.size() + 1) + (i > 0 ? groupGap : 0);
    return height;
}

// Makes one label per group in the same order, since paint looks them up by group index. It has to
// run again whenever the groups or the width change.
void MissingAssetsWindow::FileList::updateLabels()
{
    labels.clear();
    const juce::Font font (13.0f);
    for (const auto& group : groups)
        labels.add (fitFolderLabel (group.folder, font, (float) (getWidth() - 24)));
}

void MissingAssetsWindow::FileList::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    int y = listTopPadding;

    for (size_t i = 0; i < groups.size(); ++i)
    {
        if (i > 0)
            y += groupGap;

        // Rows outside the clip aren't drawn, but y still advances past them so that later rows
        // land in the right place.
        if (y + rowHeight > clip.getY() && y < clip.getBottom())
        {
            g.setColour (folderColour);
            g.setFont (juce::Font (13.0f));
            g.drawText (labels[(int) i], 12, y, getWidth() - 24, rowHeight, juce::Justification::centredLeft, false);
        }
        y += rowHeight;

        for (const auto& file : groups[i].files)
        {
            if (y + rowHeight > clip.getY() && y < clip.getBottom())
            {
                g.setColour (fileColour);
                g.setFont (juce::Font (14.0f));
                // File names get their ellipsis from drawText, at the end; folder labels were
                // already cut at the front and are drawn without one.
                g.drawText (file, 28, y, getWidth() - 40, rowHeight, juce::Justification::centredLeft, true);
            }
            y += rowHeight;
        }
    }
}

//==============================================================================
void MissingAssetsWindow::chooseFolder (const juce::String& title, const juce::File& start, void (MissingAssetsWindow::*chosenAction) (const juce::File&))
{
    // The chooser answers later, when the window may be gone, hence the safe pointer instead of a
    // captured this.
    juce::Component::SafePointer<MissingAssetsWindow> safeThis (this);
    folderDialog.launchForFile (this, title, start, {}, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis, chosenAction] (const juce::File& chosen)
                                {
                                    // A cancelled chooser, or anything but an existing folder, changes nothing.
                                    if (auto* window = safeThis.getComponent(); window != nullptr && chosen.isDirectory())
                                        (window->*chosenAction) (chosen);
                                });
}

void MissingAssetsWindow::locateLibraryClicked()
{
    chooseFolder ("Select the folder that contains '" + factoryAssets() + "'", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                  &MissingAssetsWindow::applyLibraryFolder);
}

void MissingAssetsWindow::applyLibraryFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    const auto cut = path.indexOf (factoryAssets());
    // Lets the user pick the library folder, something inside it, or its parent. Everything from
    // the first occurrence of the folder's name is cut off, with trailing slashes; if nothing
    // remains, the root is "/". A path without the name is taken as the parent itself.
    const auto root = cut >= 0 ? juce::File (path.substring (0, cut).trimCharactersAtEnd ("/").isEmpty() ? "/" : path.substring (0, cut).trimCharactersAtEnd ("/"))
                               : folder;

    if (! root.getChildFile (factoryAssets()).isDirectory())
    {
        setStatus ("That folder doesn't contain the Vardel Studio library. Choose the folder that contains '" + factoryAssets()
                       + "', or the '" + factoryAssets() + "' folder itself.",
                   true);
        return;
    }

    // On an exception its text becomes the status and the recheck is skipped, so the list stays as
    // it was.
    try
    {
        moveFactoryAssets (root.getFullPathName(), false);
    }
    catch (const vardel::AssetException& e)
    {
        setStatus (e.what(), true);
        return;
    }

    // The recheck either closes the window or clears the status while rebuilding, so the success
    // text is set afterwards and only if the window is still open.
    recheckMissing (true);
    if (isVisible())
        setStatus ("Library location set to " + root.getFullPathName() + ".", false);
}

void MissingAssetsWindow::recheckMissing (bool libraryChanged)
{
    std::optional<juce::String> list;
    if (onRecheck != nullptr)
        list = onRecheck (libraryChanged);

    // Without a callback, or when it returns no value, each listed path is checked here instead. A
    // returned empty string is different: it means nothing is missing and closes the window.
    if (! list.has_value())
    {
        juce::StringArray lines;
        for (const auto& path : missing)
            if (const auto line = checkSamplePaths (path, isLibraryPath (path)); line.isNotEmpty())
                lines.add (line);
        list = lines.joinIntoString ("\n");
    }

    if (list->trim().isNotEmpty())
    {
        setMissingAssets (*list);
        return;
    }

    close();
}

//==============================================================================
void MissingAssetsWindow::locateClicked()
{
    if (isSearching())
    {
        cancelSearch();
        return;
    }

    const juce::File last (lastSearchFolder);
    // The last folder is offered again only while it exists; otherwise the chooser starts in the
    // home directory.
    const auto start = juce::File::isAbsolutePath (lastSearchFolder) && last.isDirectory() ? last : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    chooseFolder ("Choose a folder to search for the missing samples. A parent folder or the whole drive works too.", start,
                  &MissingAssetsWindow::startSearch);
}

void MissingAssetsWindow::startSearch (const juce::File& folder)
{
    lastSearchFolder = folder.getFullPathName();

    // The walk gets bare file names in lower case, so two missing files of the same name in
    // different folders share one entry. Matching hits to full paths is left to
    // findRelinkCandidates.
    std::set<juce::String> wanted;
    for (const auto& path : ownMissing())
        wanted.insert (nameOf (path).toLowerCase());

    // Raised before the thread is made, so callbacks still queued from an earlier search no longer
    // match.
    ++searchGeneration;
    searchThread = std::make_unique<SearchThread> (*this, searchGeneration, lastSearchFolder, std::move (wanted));
    searchThread->startThread();

    updateButtons();
    setStatus ("Searching " + lastSearchFolder + "...", false);
}

// Signals the thread and gives it away without waiting. Moving the pointer out also ends the
// searching state that the buttons and callbacks go by.
void MissingAssetsWindow::stopSearch()
{
    if (searchThread == nullptr)
        return;

    searchThread->signalThreadShouldExit();
    StoppedSearches::getInstance().adopt (std::move (searchThread));
}

void MissingAssetsWindow::cancelSearch()
{
    stopSearch();
    updateButtons();
    setStatus ("Search cancelled.", false);
}

void MissingAssetsWindow::searchProgress (int generation, int filesChecked)
{
    // Both tests are needed: after a cancel the generation is unchanged but no search runs, and
    // after a restart a search runs but the generation differs.
    if (isSearching() && generation == searchGeneration)
        setStatus ("Searching... " + juce::String (filesChecked) + " files checked", false);
}

void MissingAssetsWindow::searchFinished (int generation, const juce::String& folder, const juce::StringArray& found, bool stoppedEarly)
{
    if (! isSearching() || generation != searchGeneration)
        return;
    // The thread posts this call as its last act, so joining it is brief. It must go before the
    // recheck, or setMissingAssets would take the search for a running one and cancel it.
    searchThread.reset();

    const auto own = ownMissing();
    // Counted before the recheck replaces the missing list, as the result text compares the two.
    const int n = own.size();
    const auto relinks = findRelinkCandidates (own, found);
    const juce::String tail = stoppedEarly ? " That folder is very large, so the search stopped early. Try choosing a folder closer to the samples." : "";

    if (relinks.empty())
    {
        updateButtons();
        setStatus ("None of the missing samples were found in " + folder + "." + tail, true);
        return;
    }

    // Stored before the recheck, so that the new check can take the relinks into account.
    SampleRelinks::getInstance().addRelinks (relinks);
    recheckMissing (false);

    if (! isVisible())
        return;

    const int still = ownMissing().size();
    // The count comes from the recheck, not from the number of relinks: 5 missing before and 2
    // after gives "Found 3 of 5". It stops at 0 should the new list be longer than the old.
    const int foundCount = juce::jmax (0, n - still);
    juce::String text = "Found " + juce::String (foundCount) + " of " + juce::String (n) + " in " + folder + ".";
    if (still > 0)
        text << " " << (still == 1 ? juce::String ("1 is") : juce::String (still) + " are") << " still missing.";
    text << tail;
    updateButtons();
    setStatus (text, still > 0);
}

//==============================================================================
MissingAssetsWindow::SearchThread::SearchThread (MissingAssetsWindow& owner, int searchGeneration, juce::String folder, std::set<juce::String> names)
    : juce::Thread ("Missing samples search"), window (&owner), generation (searchGeneration), root (std::move (folder)), wanted (std::move (names))
{
}

// Signals the thread and waits up to five seconds for it. Only a finished search is normally
// destroyed by the window itself; a stopped one is destroyed by StoppedSearches.
MissingAssetsWindow::SearchThread::~SearchThread()
{
    stopThread (5000);
}

void MissingAssetsWindow::SearchThread::run()
{
    // Copied to locals because the callbacks below may run after this thread object has been
    // destroyed.
    const auto target = window;
    const auto searchGeneration = generation;

    const auto outcome = missing_samples_search::walk (
        root, wanted, [this] { return threadShouldExit(); },
        [target, searchGeneration] (int count)
        {
            juce::MessageManager::callAsync ([target, searchGeneration, count]
            {
                if (auto* w = target.getComponent())
                    w->searchProgress (searchGeneration, count);
            });
        });

    // A cancelled search reports nothing. If the cancel comes just after this test, searchFinished
    // drops the result instead.
    if (outcome.cancelled || threadShouldExit())
        return;

    juce::MessageManager::callAsync ([target, searchGeneration, folder = root, found = outcome.found, early = outcome.stoppedEarly]
    {
        if (auto* w = target.getComponent())
            w->searchFinished (searchGeneration, folder, found, early);
    });
}

//==============================================================================
StoppedSearches* StoppedSearches::instance = nullptr;
juce::CriticalSection StoppedSearches::instanceLock;

// Creates the holder on first use, under the static lock so that two threads can't each make one.
StoppedSearches& StoppedSearches::getInstance()
{
    const juce::ScopedLock guard (instanceLock);
    if (instance == nullptr)
        instance = new StoppedSearches();
    return *instance;
}

StoppedSearches::~StoppedSearches()
{
    {
        // This lock is released before the threads are joined, so getInstance isn't blocked for
        // the length of the waits.
        const juce::ScopedLock guard (instanceLock);
        instance = nullptr;
    }
    const juce::ScopedLock guard (lock);
    threads.clear();   // each waits up to 5000 ms for its thread
}

void StoppedSearches::adopt (std::unique_ptr<juce::Thread> thread)
{
    const juce::ScopedLock guard (lock);
    // Each new arrival clears out the threads that have ended, whose destructors return at once.
    // Those still running are kept, since destroying them would make the caller wait.
    threads.erase (std::remove_if (threads.begin(), threads.end(), [] (const auto& held) { return ! held->isThreadRunning(); }), threads.end());
    threads.push_back (std::move (thread));
}

// Includes threads that have ended since the last adopt, because only adopt and the destructor
// remove any.
int StoppedSearches::getHeldCount() const
{
    const juce::ScopedLock guard (lock);
    return (int) threads.size();
}
