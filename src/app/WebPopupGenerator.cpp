/*
 * Shows a web page in a modal layer over a parent, or in a desktop window when there is none, and
 * keeps a record of the pop-ups already shown. checkAndShowPopup fetches on a background thread,
 * returns to the message thread, tests slug and address, then calls markAsShown and showPopup.
 * showPopup replaces the embedded browser and enters the modal state; closePopup reverses both.
 * The record lives in cache, which the constructor loads from the JSON file and markAsShown writes
 * back after adding an entry.
 */
#include "app/WebPopupGenerator.h"
#include "core/BoundedJson.h"

#include "core/DataFolders.h"
#include "constants/DeploymentConfiguration.h"
#include "bridge/PlatformBrowser.h"
#include "bridge/ViewReaper.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
namespace
{
    // Holds an array of objects, each added with an "id" and a "shown_at" time.
    constexpr const char* shownPopupsKey = "shown_popups";

    /** The close button's tab (square left, rounded right corners) with a black cross. */
    std::unique_ptr<juce::Drawable> makeCloseImage (const char* fill)
    {
        // fill goes into the markup as it stands, so it has to be a colour that SVG understands,
        // such as "#7f7f7f".
        const auto svg = juce::String (R"(<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28" viewBox="0 0 28 28">)")
                       + R"(<path d="M0 0H20A8 8 0 0 1 28 8V20A8 8 0 0 1 20 28H0Z" fill=")" + fill + R"("/>)"
                       + R"(<path d="M8 8L20 20M20 8L8 20" stroke="#000000" stroke-width="3" stroke-linecap="round" fill="none"/>)"
                       + "</svg>";

        return createEmbeddedSvg (svg);
    }
}

WebPopupGenerator::WebPopupGenerator (const juce::String& name, juce::StringArray origins)
    : juce::TopLevelWindow (name, false), allowedOrigins (std::move (origins))
{
    normalImage = makeCloseImage ("#7f7f7f");
    overImage = makeCloseImage ("#b2b2b2");
    downImage = makeCloseImage ("#ffffff");
    closePopupButton.setImages (normalImage.get(), overImage.get(), downImage.get());
    closePopupButton.onClick = [this] { closePopup(); };
    addAndMakeVisible (closePopupButton);

    setInterceptsMouseClicks (true, true);
    // paint leaves the layer translucent or empty, so what lies behind it must be drawn too.
    setOpaque (false);

    const auto folder = getUserDataFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    cacheFile = juce::File (joinPath (folder.getFullPathName(), "popup_cache.json"));
    loadCache();
}

WebPopupGenerator::~WebPopupGenerator()
{
    removeWebView();
    // Deleting the generator is not a close: onClose is dropped without being called.
    onClose = nullptr;
    onVisibilityChanged = nullptr;
}

juce::StringArray WebPopupGenerator::getDeploymentOrigins()
{
    const auto& deployment = constants::deploymentConfiguration();
    return { deployment.webServiceOrigin, deployment.siteOrigin };
}

bool WebPopupGenerator::isAllowedAddress (const juce::String& url, const juce::StringArray& origins)
{
    const auto address = url.trim();

    // Blanks and control characters have no place in an address the page view is sent to.
    for (auto character : address)
        if (character <= ' ' || character == 0x7f)
            return false;

    const auto lower = address.toLowerCase();
    if (lower.startsWith ("https://"))
        return lower.length() > 8 && ! lower.substring (8).startsWithChar ('/');

    for (const auto& origin : origins)
    {
        const auto prefix = origin.toLowerCase();
        // An empty origin would be a prefix of any address, so it is skipped.
        if (prefix.isEmpty() || ! lower.startsWith (prefix))
            continue;

        // The origin itself, not a longer host name that begins like it.
        const auto next = lower[prefix.length()];
        // Past the last character the index yields 0, which is the origin on its own. A dot or a
        // port colon here means another host or port. Origins must be given without a closing
        // slash, or the character after it would fail this test.
        if (next == 0 || next == '/' || next == '?' || next == '#')
            return true;
    }

    return false;
}

void WebPopupGenerator::checkAndShowPopup (FetchFunction fetchPopupInfo, juce::Component* parent, int width, int height)
{
    juce::Component::SafePointer<WebPopupGenerator> self (this);
    juce::Component::SafePointer<juce::Component> weakParent (parent);
    // weakParent is null both when no parent was given and when the parent has been deleted. This
    // flag tells them apart: the first still shows a window, the second shows nothing.
    const bool hadParent = parent != nullptr;

    juce::Thread::launch ([self, fetch = std::move (fetchPopupInfo), weakParent, hadParent, width, height]
    {
        juce::var info;

        try
        {
            if (fetch)
                info = fetch();
        }
        catch (...)
        {
            // A fetch that throws counts as no pop-up; nothing is recorded, so a later check can
            // try again.
            return;
        }

        // Components and the cache are touched only back on the message thread. The generator may
        // have been deleted during the fetch, hence the SafePointer.
        juce::MessageManager::callAsync ([self, weakParent, hadParent, width, height, info]
        {
            auto* generator = self.getComponent();
            if (generator == nullptr || (hadParent && weakParent == nullptr) || info.getDynamicObject() == nullptr)
                return;

            const auto slug = info.getProperty ("slug", {}).toString();
            const auto url = info.getProperty ("url", {}).toString();

            // A page that may not be shown is not recorded either.
            if (slug.isEmpty() || url.isEmpty() || generator->hasBeenShown (slug)
                || ! isAllowedAddress (url, generator->allowedOrigins))
                return;

            // Recorded before it is shown, so a second answer with the same slug, already queued,
            // is turned away by hasBeenShown.
            generator->markAsShown (slug);
            generator->showPopup (url, weakParent.getComponent(), width, height);
        });
    });
}

void WebPopupGenerator::showPopup (const juce::String& url, juce::Component* parent, int width, int height)
{
    // Tested here as well, because showPopup can be called without going through
    // checkAndShowPopup.
    if (! isAllowedAddress (url, allowedOrigins))
        return;

    if (parent != nullptr)
    {
        setVisible (true);
        parent->addAndMakeVisible (this);
        setAlwaysOnTop (true);
        // With a parent, width and height are ignored and the layer covers it completely.
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
        toFront (true);
    }
    else
    {
        setSize (width, height);
        // A window of its own when no parent holds it.
        if (! isOnDesktop())
            addToDesktop (getDesktopWindowStyleFlags());
    }

    removeWebView();
    browser = PlatformBrowser::create (makeWebViewOptions());
    addAndMakeVisible (browser->getComponent());
    // The bounds were set before this browser existed, so it has to be laid out by hand before it
    // loads the page.
    resized();
    browser->goToURL (url);

    setVisible (true);
    // The last argument keeps the modal manager from deleting the window on dismissal, so it can
    // be shown again.
    enterModalState (true, nullptr, false);
}

void WebPopupGenerator::closePopup()
{
    removeWebView();
    exitModalState (closedResult);
    setVisible (false);

    // Emptied before the call: a callback that closes the pop-up again does not run twice, and one
    // that sets a new onClose keeps it.
    if (auto callback = std::exchange (onClose, nullptr))
        callback();
}

juce::Component* WebPopupGenerator::getBrowserComponent() const
{
    return browser != nullptr ? &browser->getComponent() : nullptr;
}

void WebPopupGenerator::removeWebView()
{
    // Deleted once its child has let go of the page: deleting it outright can deadlock.
    if (browser != nullptr)
        ViewReaper::getInstance().retire (std::move (browser));
}

//==============================================================================
bool WebPopupGenerator::hasBeenShown (const juce::String& id) const
{
    // An empty id counts as shown, so a pop-up without one is never offered.
    if (id.isEmpty())
        return true;

    // getArray gives null when the stored value is no array, and then nothing counts as shown.
    if (const auto* shown = cache.getProperty (shownPopupsKey, {}).getArray())
        for (const auto& entry : *shown)
            if (entry.isObject() && entry.getProperty ("id", {}).toString() == id)
                return true;

    return false;
}

void WebPopupGenerator::markAsShown (const juce::String& id)
{
    if (id.isEmpty() || hasBeenShown (id))
        return;

    // Owned by reference count once it is wrapped in the var appended below.
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("id", id);
    entry->setProperty ("shown_at", juce::Time::getCurrentTime().toISO8601 (false));

    auto shown = cache.getProperty (shownPopupsKey, {});
    // A stored value of another type is replaced by a new array, which is why the property is set
    // again afterwards.
    if (! shown.isArray())
        shown = juce::Array<juce::var>();

    shown.append (juce::var (entry));
    cache.getDynamicObject()->setProperty (shownPopupsKey, shown);
    saveCache();
}

// Leaves cache as an object that has the key, whatever the file held; markAsShown relies on that
// when it uses getDynamicObject unchecked. A missing or unreadable file means an empty record.
void WebPopupGenerator::loadCache()
{
    cache = juce::var();

    if (cacheFile != juce::File() && cacheFile.existsAsFile())
        cache = parseBoundedJson (cacheFile.loadFileAsString());

    // An array is an object to juce::var: only a real JSON object is a cache.
    if (cache.getDynamicObject() == nullptr)
        cache = juce::var (new juce::DynamicObject());

    if (! cache.getDynamicObject()->hasProperty (shownPopupsKey))
        cache.getDynamicObject()->setProperty (shownPopupsKey, juce::Array<juce::var>());
}

void WebPopupGenerator::saveCache()
{
    // Not reported: the entry stays in memory, so the pop-up is not shown again in this run.
    cacheFile.replaceWithText (juce::JSON::toString (cache, true, 15));
}

//==============================================================================
void WebPopupGenerator::mouseDown (const juce::MouseEvent& event)
{
    // The browser's bounds are in this component's coordinates, so the click is converted to them
    // first. A click on the surrounding layer closes the pop-up.
    if (browser != nullptr && ! browser->getComponent().getBounds().contains (event.getEventRelativeTo (this).getPosition()))
        closePopup();
}

void WebPopupGenerator::visibilityChanged()
{
    juce::TopLevelWindow::visibilityChanged();

    if (onVisibilityChanged)
        onVisibilityChanged();
}

void WebPopupGenerator::paint (juce::Graphics& g)
{
    // Black at alpha 0xb2, 178 of 255 or about 70 percent. A desktop window gets no such layer.
    if (getParentComponent() != nullptr)
        g.fillAll (juce::Colour (0xb2000000));
}

// In an 800 x 600 parent the margin is 12 and the inner area 706 x 506 at 47, 47. The browser gets
// 696 x 486 at 57, 57, so its right edge at 753 meets the close button. The jmax and jmin calls
// keep sizes from going negative in a very small window.
void WebPopupGenerator::resized()
{
    const int margin = getParentComponent() != nullptr ? 12 : 0;
    const int a = juce::jmax (0, getWidth() - 2 * margin);
    const int b = juce::jmax (0, getHeight() - 2 * margin);

    const int innerX = margin + 35, innerY = margin + 35;
    const int innerWidth = juce::jmax (0, a - 70);
    const int innerHeight = juce::jmax (0, b - 70);

    closePopupButton.setBounds (innerX + innerWidth, margin + 45, 32, 32);

    if (browser != nullptr)
    {
        const int left = juce::jmin (10, innerWidth);
        const int top = juce::jmin (10, innerHeight);
        const int heightAfterTop = innerHeight - top;
        const int bottom = juce::jmin (10, heightAfterTop);
        browser->getComponent().setBounds (innerX + left, innerY + top, innerWidth - left, heightAfterTop - bottom);
    }
}

void WebPopupGenerator::parentSizeChanged()
{
    // Keeps the layer over the whole parent as that is resized; a desktop window has no parent to
    // follow.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}
}
