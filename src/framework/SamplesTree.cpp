/*
 * Keeps a live object for each sample node of a module and tells the owner about changes. Edits
 * are written to the tree, and the tree's callbacks then create or delete the objects and call the
 * handlers, so the handlers also fire for edits made through another list on the same node. Two
 * lists joined by referTo share the node and undo manager, but each has its own objects. Selected
 * ranges live as text in the nodes and are parsed on each read.
 */
#include "framework/SamplesTree.h"

#include "constants/StateIds.h"

#include <climits>

namespace vardel
{
namespace
{
    // C atoi's reading (leading white space, a sign, digits), but clamped to the int range
    // instead of overflowing.
    int readLeadingInteger (juce::String::CharPointerType text)
    {
        while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
            ++text;

        bool negative = false;

        if (*text == '-' || *text == '+')
            negative = (text.getAndAdvance() == '-');

        long long magnitude = 0;

        // Capped at 2147483648, one above INT_MAX, so that INT_MIN can still be read exactly; a
        // positive value is brought down to INT_MAX below. The cap in each round also keeps a long
        // run of digits from overflowing the long long.
        for (; *text >= '0' && *text <= '9'; ++text)
            magnitude = juce::jmin (magnitude * 10 + (long long) (*text - '0'), (long long) INT_MAX + 1);

        const auto value = negative ? -magnitude : magnitude;
        return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
    }
}

//==============================================================================
SamplesTree::Sample::Sample (const juce::ValueTree& sampleNode, juce::UndoManager* um)
    : node (sampleNode), undoManager (um)
{
    mute.referTo (node, ids::mute, undoManager);
    solo.referTo (node, ids::solo, undoManager);
    path.referTo (node, ids::path, undoManager);
    name.referTo (node, ids::name, undoManager);
    // Listeners belong to this handle, not to the shared node, so the destructor must remove this
    // one from the same member.
    node.addListener (this);
}

SamplesTree::Sample::~Sample()
{
    node.removeListener (this);
}

int SamplesTree::Sample::getIndex() const
{
    const auto parent = node.getParent();
    return parent.isValid() ? parent.indexOf (node) : -1;
}

void SamplesTree::Sample::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The general handler runs first, for whichever property changed; a mute or solo change then
    // also calls its own handler.
    if (onPropertyChanged)
        onPropertyChanged (property.toString(), tree[property]);

    if (property == ids::mute && onMuteChanged)
        onMuteChanged();
    else if (property == ids::solo && onSoloChanged)
        onSoloChanged();
}

//==============================================================================
SamplesTree::SamplesTree()
{
    sampleIndex.referTo (tree, ids::sample_index, undoManager);
    selectedSample.referTo (tree, ids::selected_sample, undoManager);
}

SamplesTree::~SamplesTree() = default;

SamplesTree& SamplesTree::referTo (SamplesTree& other)
{
    tree = other.tree; // the listener moves with the handle
    undoManager = other.undoManager;

    // Children already in the node raise no added callback, so their objects are made here,
    // without onSampleAdded. Objects from before are not cleared, hence the need for a fresh list.
    for (auto child : tree)
        samples.add (new Sample (child, undoManager));

    // This is the one handler taken over; the others must be set on this list by its owner.
    onParentChanged = other.onParentChanged;
    // Bound again after the handle has changed, or both values would keep following the old node.
    sampleIndex.referTo (tree, ids::sample_index, undoManager);
    selectedSample.referTo (tree, ids::selected_sample, undoManager);
    return *this;
}

void SamplesTree::addOrReplaceSample (const juce::String& name, const juce::String& path)
{
    const auto existing = tree.getChildWithProperty (ids::name, name);

    if (! existing.isValid())
    {
        addSample (name, path);
        return;
    }

    auto sample = existing;
    sample.setProperty (ids::name, name, undoManager);
    sample.setProperty (ids::path, path, undoManager);
}

void SamplesTree::addSample (const juce::String& name, const juce::String& path)
{
    juce::ValueTree sample (ids::SAMPLE);
    // Filled without undo before it is appended, so adding a sample is one undoable action and the
    // added callback sees a complete node. The empty range is stored as "0:0:0".
    sample.setProperty (ids::name, name, nullptr);
    sample.setProperty (ids::path, path, nullptr);
    sample.setProperty (ids::selection, selectionToString ({}), nullptr);
    sample.setProperty (ids::mute, false, nullptr);
    sample.setProperty (ids::solo, false, nullptr);
    tree.appendChild (sample, undoManager);
}

void SamplesTree::removeSample (int index)
{
    if (juce::isPositiveAndBelow (index, tree.getNumChildren()))
        tree.removeChild (index, undoManager);
}

juce::StringArray SamplesTree::getSamplePaths() const
{
    juce::StringArray paths;

    for (const auto& child : tree)
        paths.add (child[ids::path].toString());

    return paths;
}

std::vector<juce::Range<int>> SamplesTree::getSampleSelections() const
{
    std::vector<juce::Range<int>> selections;
    selections.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
        selections.push_back (parseSelection (child[ids::selection].toString()));

    return selections;
}

void SamplesTree::setSampleSelections (const std::vector<juce::Range<int>>& selections)
{
    // Samples beyond the end of a shorter list keep their selection.
    for (int i = 0; i < (int) selections.size() && i < tree.getNumChildren(); ++i)
        tree.getChild (i).setProperty (ids::selection, selectionToString (selections[(size_t) i]), undoManager);
}

juce::String SamplesTree::selectionToString (juce::Range<int> selection)
{
    // Widened first, as the length of a range from a large negative start to a large end does not
    // fit an int.
    const auto length = (long long) selection.getEnd() - (long long) selection.getStart();
    return juce::String (selection.getStart()) + ":" + juce::String (selection.getEnd()) + ":" + juce::String (length);
}

juce::Range<int> SamplesTree::parseSelection (const juce::String& text)
{
    const auto firstColon = text.indexOfChar (':');
    const auto first = firstColon < 0 ? text : text.substring (0, firstColon);
    const auto second = firstColon < 0 ? juce::String() : text.substring (firstColon + 1).upToFirstOccurrenceOf (":", false, false);

    const auto start = readLeadingInteger (first.getCharPointer());
    const auto end = readLeadingInteger (second.getCharPointer());
    // "48:96:48" gives 48 to 96; the length field is not read. "100:50" gives the empty range 100
    // to 100, and so does "100", whose missing end reads as 0.
    return { start, juce::jmax (start, end) };
}

void SamplesTree::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Property changes of the SAMPLE children arrive here too, but their names match neither case.
    if (property == ids::sample_index && onSampleIndexChanged)
        onSampleIndexChanged ((int) changed[property]);
    else if (property == ids::selected_sample && onSelectedSampleChanged)
        onSelectedSampleChanged ((int) changed[property]);
}

void SamplesTree::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    auto* sample = samples.add (new Sample (child, undoManager));

    if (onSampleAdded)
        onSampleAdded (*sample);
}

void SamplesTree::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int index)
{
    // The handler runs while the object is still in samples, though the node has already left the
    // tree. The object is deleted right after, so the handler's owner must drop its references to
    // it by then.
    if (onSampleRemoved)
        onSampleRemoved (index);

    samples.remove (index);
}

void SamplesTree::valueTreeParentChanged (juce::ValueTree& changed)
{
    if (onParentChanged && changed == tree)
        onParentChanged (changed);
}
}
