/*
 * Draws a rotating map of grains: points copied from the sound engines, turned by the puck's x
 * position. Captures copy engine state into snapshots while the sound is held, so paint() needs no
 * engine lock. The still points are rendered into a row of cached frames, one angle each and at
 * most one frame per paint; the two frames next to the puck are blended and the live grains drawn
 * on top. Changed settings or backdrop colours reset the frames, which fill again over the
 * following paints. needsRepaint() compares the snapshots with what the last paint recorded.
 */
#include "modules/GrainVisualiser.h"

#include "core/DataFolders.h"
#include "core/ImageHeader.h"
#include "engines/VardelSampleOscillatorSound.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "constants/ModuleTypes.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"
#include "ui/widgets/XYButton.h"

#include "VardelGrainResources.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
namespace
{
    constexpr const char* graphicsFolderName = "Graphics";
    constexpr const char* backdropFileName = "backdrop.png";
    constexpr const char* spriteFolderName = "Grains";
    constexpr const char* builtInSprites[] = { "GrainGlow_png", "GrainRing_png", "GrainSpark_png" };

    /** A picture of the user's graphics folder: PNG alone, a broken one refused. */
    juce::Image readUserPng (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return {};
        return image_header::decodePng (bytes.getData(), bytes.getSize());
    }

    // Pairs each pad colour with its fallback. drawDefaultBackdrop() passes them on by position,
    // so the order is part of the meaning.
    constexpr std::array<std::pair<int, juce::uint32>, 4> padColourIds { {
        { XYButton::padFillColourId, 0xff1f252e },
        { XYButton::padShadowEdgeColourId, 0xff1c2128 },
        { XYButton::padShadowBodyColourId, 0xff1b2027 },
        { XYButton::padLowerEdgeColourId, 0xff2a3038 } } };

    // Display values: coefficient 5 is the depth offset, coefficient 6 the size scale; the
    // colour opacity, hue and alpha follow the twelve floats of the settings block.
    constexpr size_t depthOffsetValue = 5, sizeScaleValue = 6, colourOpacityValue = 12, hueValue = 13, alphaValue = 14;

    // Frame k has the angle liveAngle() gives for x = k / frameCount; the middle of the range is
    // angle 0.
    float frameAngle (int frame) noexcept
    {
        return -GrainVisualiser::rotationRange * ((float) frame / (float) GrainVisualiser::frameCount - 0.5f);
    }

    float liveAngle (float x) noexcept
    {
        return -GrainVisualiser::rotationRange * (x - 0.5f);
    }

    juce::uint8 alphaByte (float v) noexcept
    {
        return v <= 0.0f ? 0 : v >= 1.0f ? 255 : (juce::uint8) (v * 255.0f);
    }

    void addSoftGlow (juce::Graphics& g, juce::Colour colour, juce::Point<float> centre, float rx, float ry, juce::Rectangle<float> area)
    {
        if (rx <= 0.0f || ry <= 0.0f)
            return;

        juce::ColourGradient gradient (colour, centre, colour.withAlpha ((juce::uint8) 0), centre.translated (rx, 0.0f), true);
        juce::FillType fill (gradient);
        // Squashes the circular gradient of radius rx into an ellipse: rx 200 and ry 100 scale the
        // height by 0.5 about the centre.
        fill.transform = juce::AffineTransform::scale (1.0f, ry / rx, centre.x, centre.y);
        g.setFillType (fill);
        g.fillRect (area);
    }

    juce::Image clearedImage()
    {
        return juce::Image (juce::Image::ARGB, GrainVisualiser::imageSize, GrainVisualiser::imageSize, true);
    }
}

GrainVisualiser::GrainVisualiser() : GrainVisualiser (getDefaultGraphicsFolder()) {}

// The order counts: the images exist before loadGraphics() draws into the backdrop, the default
// backdrop fills in when no file supplied one, and resetFrames() copies the finished backdrop
// last.
GrainVisualiser::GrainVisualiser (const juce::File& graphicsFolder)
{
    setInterceptsMouseClicks (false, false);

    for (auto& frame : frames)
        frame = clearedImage();

    backdrop = clearedImage();
    composition = clearedImage();
    loadGraphics (graphicsFolder);

    if (! backdropFromFile)
        drawDefaultBackdrop();

    {
        juce::Graphics g (composition);
        g.drawImageAt (backdrop, 0, 0);
    }

    visibleCentre = 0.5f;
    visibleWidth = 1.0f;
    transform = juce::AffineTransform::scale ((float) imageSize, (float) imageSize);
    resetFrames();
}

GrainVisualiser::~GrainVisualiser() = default;

juce::File GrainVisualiser::getDefaultGraphicsFolder()
{
    return getProductDataFolder().getChildFile (graphicsFolderName);
}

void GrainVisualiser::resized()
{
    // The transform maps onto the images, which paint scales over whatever bounds it has.
}

//==============================================================================
void GrainVisualiser::loadGraphics (const juce::File& graphicsFolder)
{
    const auto backdropFile = graphicsFolder.getChildFile (backdropFileName);

    if (backdropFile.existsAsFile())
    {
        // A picture that fails to decode leaves backdropFromFile alone, so the constructor draws
        // the default.
        const auto loaded = readUserPng (backdropFile);

        if (loaded.isValid())
        {
            juce::Graphics g (backdrop);
            g.drawImage (loaded, backdrop.getBounds().toFloat());
            backdropFromFile = true;
        }
    }

    const auto spriteFolder = graphicsFolder.getChildFile (spriteFolderName);
    // Any file or folder in here, even one that yields no sprite, replaces the built-in set; with
    // no sprites at all drawGrain() draws ellipses.
    const bool hasEntries = spriteFolder.isDirectory() && spriteFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0;

    if (! hasEntries)
    {
        for (const auto* name : builtInSprites)
        {
            int size = 0;

            if (const auto* data = VardelGrainResources::getNamedResource (name, size))
                sprites.add (juce::ImageCache::getFromMemory (data, size));
        }

        return;
    }

    auto subfolders = spriteFolder.findChildFiles (juce::File::findDirectories, false);
    // Sorted by folder and then by name, since drawGrain() picks a sprite by its position and
    // directory listings come in no fixed order.
    subfolders.sort();

    for (const auto& folder : subfolders)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
            names.add (file.getFileNameWithoutExtension());

        names.sort (false);

        for (const auto& name : names)
            if (auto image = readUserPng (folder.getChildFile (name + ".png")); image.isValid())
                sprites.add (image);
    }
}

std::array<juce::Colour, 4> GrainVisualiser::currentPadColours() const
{
    std::array<juce::Colour, 4> colours;

    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = findColourOr (*this, padColourIds[i].first, juce::Colour (padColourIds[i].second));

    return colours;
}

void GrainVisualiser::drawDefaultBackdrop()
{
    // Remembered so that paint() and needsRepaint() notice a later change of the look's colours.
    backdropColours = currentPadColours();
    backdrop.clear (backdrop.getBounds());

    juce::Graphics g (backdrop);
    const auto area = backdrop.getBounds().toFloat();
    const float w = area.getWidth(), h = area.getHeight();
    drawPadBackground (g, area, { backdropColours[0], backdropColours[1], backdropColours[2], backdropColours[3] });

    juce::Path clip;
    clip.addRoundedRectangle (area, juce::jmin (w, h) * 0.027083334f);
    g.reduceClipRegion (clip);
    addSoftGlow (g, juce::Colours::white.withAlpha ((juce::uint8) 0x57), { w / 2.0f, 0.0f }, w * 0.5f, h * 0.35416666f, area);
    addSoftGlow (g, juce::Colours::black.withAlpha ((juce::uint8) 0x61), { w / 2.0f, h * 0.93333334f }, w * 0.41666666f,
                 h * 0.083333336f, area);
}

// Puts every frame back to the bare backdrop and marks it for rendering; paint() then fills in one
// per call.
void GrainVisualiser::resetFrames()
{
    for (size_t k = 0; k < frames.size(); ++k)
    {
        frames[k].clear (frames[k].getBounds());
        juce::Graphics g (frames[k]);
        g.drawImageAt (backdrop, 0, 0);
        frameNeedsRendering[k] = true;
    }
}

int GrainVisualiser::countFramesToRender() const noexcept
{
    return (int) std::count (frameNeedsRendering.begin(), frameNeedsRendering.end(), true);
}

//==============================================================================
void GrainVisualiser::clearSnapshots()
{
    // Kept for one pass so that the next captures can take over their copied points.
    previousSnapshots = std::move (snapshots);
    snapshots.clear();
}

// Looks for an earlier copy made from the same results, first in this pass and then in the last.
// Besides sparing the copy, this keeps the pointer the same, and paintedFrom() tells maps apart by
// that pointer.
std::shared_ptr<const GrainVisualiser::MapPoints> GrainVisualiser::reusePoints (const Snapshot& fresh) const
{
    for (const auto* list : { &snapshots, &previousSnapshots })
    {
        for (const auto& old : *list)
        {
            // Neither owner before the other means both weak pointers share one control block. Two
            // empty ones would match as well, which is why expired() is checked too.
            const bool sameIndex = ! old.pointsIndex.owner_before (fresh.pointsIndex) && ! fresh.pointsIndex.owner_before (old.pointsIndex);

            if (old.source == fresh.source && sameIndex && ! old.pointsIndex.expired() && old.pointsRecords == fresh.pointsRecords
                && old.pointsSampleSet == fresh.pointsSampleSet)
                return old.points;
        }
    }

    return nullptr;
}

// Copies what painting needs while the sound is held. False, with no snapshot added, when the
// sound is busy or has no samples; each way out after a successful tryEnter() must call exit().
bool GrainVisualiser::captureGrains (VardelSampleOscillatorSound& sound)
{
    if (! sound.tryEnter (lockUserName))
        return false;

    auto& engine = sound.engine;

    if (engine.samples.size() == 0)
    {
        sound.exit (lockUserName);
        return false;
    }

    Snapshot snapshot;
    snapshot.source = &sound;
    // Taking the flag clears it: the change shows in this snapshot and not in the next unless it
    // is set again.
    snapshot.settingsChanged = engine.displayDirty.exchange (false);
    snapshot.displayValues = engine.getDisplayValues();

    if (const auto results = engine.acquireResults(); results && results->complete)
    {
        snapshot.mapReady = engine.isCurrent (*results) && results->pointIndex != nullptr && results->pointIndex->isBuilt();
        snapshot.pointsIndex = results->pointIndex;
        snapshot.pointsRecords = results->segmentList.size();
        snapshot.pointsSampleSet = results->sampleSet;
        // Compares the source and the three fields set above, so it must come after them.
        snapshot.points = reusePoints (snapshot);

        if (snapshot.points == nullptr)
        {
            auto copied = std::make_shared<MapPoints>();
            copied->reserve (results->segmentList.size());

            for (const auto& record : results->segmentList)
                copied->push_back ({ record.features[0], record.features[1], record.features[2] });

            snapshot.points = std::move (copied);
        }
    }

    // paint() and renderFrame() dereference points without a check, so it must not stay null.
    if (snapshot.points == nullptr)
        snapshot.points = std::make_shared<MapPoints>();

    const auto& live = sound.liveGrains.latest();
    snapshot.grains.assign (live.grains.begin(), live.grains.begin() + live.count);
    sound.exit (lockUserName);

    snapshots.push_back (std::move (snapshot));
    return true;
}

// Enters the Morphane modules that are free, captures up to maximumCapturedEngines of them and
// leaves each again. A differing number of modules or snapshots asks for a redraw: 2 snapshots in
// the last pass and 1 now, because a sound was busy, is enough.
GrainVisualiser::CapturePass GrainVisualiser::captureMorphanes (const juce::Array<Vwidget*>& modules, const juce::String& padUserName)
{
    juce::Array<Vwidget*> collected;

    for (auto* module : modules)
        if (module != nullptr && module->getType() == types::Morphane && module->tryEnter (padUserName))
            collected.add (module);

    const auto before = snapshots.size();
    clearSnapshots();

    for (int i = 0; i < collected.size(); ++i)
    {
        auto* module = collected.getUnchecked (i);

        if (i < maximumCapturedEngines)
            if (auto* engine = dynamic_cast<Vwidget_Morphane*> (module))
                captureGrains (engine->getSound());

        module->exit (padUserName);
    }

    const CapturePass pass { collected.size(), snapshots.size() != before };

    if (pass.collected != previousCollected || pass.snapshotCountChanged)
        markForRedraw();

    previousCollected = pass.collected;
    return pass;
}

void GrainVisualiser::setPuckPosition (float x, float y) noexcept
{
    puckX.exchange (x);
    puckY.exchange (y);
}

//==============================================================================
GrainVisualiser::Projection GrainVisualiser::project (const MapPoint& f, float level, float angle, float depthShift,
                                                      float sizeScale) noexcept
{
    // Turns features 0 and 2 about the point 0.5 and treats the turned third axis, w, as depth;
    // feature 1 stays the height. The scale k runs from nearScale at w = -0.5 to farScale at w =
    // 0.5, and the size shrinks with depth. A point at 0.5 on each axis with no shift stays at
    // (0.5, 0.5) at any angle; its size is 0.2 * sizeScale at level 0 or below, and 0.35 *
    // sizeScale at level 1.
    const float c = std::cos (angle), s = std::sin (angle);
    const float u = c * (f[0] - 0.5f) - s * (f[2] - 0.5f + depthShift);
    const float w = s * (f[0] - 0.5f) + c * (f[2] - 0.5f + depthShift);
    const float k = (farScale - nearScale) * (w + 0.5f) + nearScale;
    const float n = 1.0f - w;

    Projection p;
    p.x = u * k + 0.5f;
    p.y = (f[1] - 0.5f) * k + 0.5f;
    p.size = (std::max (0.0f, level) * 0.75f + 1.0f) * 2.0f * sizeScale * (n * 0.09f + 0.01f);
    return p;
}

GrainVisualiser::PassStyle GrainVisualiser::styleOf (const Snapshot& snapshot)
{
    const auto& v = snapshot.displayValues;
    PassStyle style;
    float opacity = v[colourOpacityValue];
    const float alpha = v[alphaValue];
    // Both at 0 select the plain style: white at baseOpacity, no tint and no depth shift. The size
    // scale applies either way.
    style.tinted = opacity != 0.0f || alpha != 0.0f;

    if (! style.tinted)
        opacity = baseOpacity;

    style.main = juce::Colours::white.withAlpha (alphaByte (opacity));
    style.tint = style.tinted ? juce::Colour::fromHSV (v[hueValue], 1.0f, 1.0f, 1.0f).withAlpha (alphaByte (alpha))
                              : juce::Colours::transparentBlack;
    style.depthShift = style.tinted ? (v[depthOffsetValue] - 0.5f) * depthOffsetFactor : 0.0f;
    style.sizeScale = v[sizeScaleValue];
    return style;
}

void GrainVisualiser::drawGrain (juce::Graphics& g, const PassStyle& style, const MapPoint& f, float level, float angle) const
{
    const auto p = project (f, level, angle, style.depthShift, style.sizeScale);
    const float width = p.size * spriteAspect;
    // Unit height grows upwards and image rows downwards, hence 1 - p.y; half the width and height
    // come off so that the point is the centre.
    const juce::Rectangle<float> unitArea (p.x - width / 2.0f, 1.0f - p.y - p.size / 2.0f, width, p.size);
    const auto area = unitArea.transformedBy (transform);

    if (sprites.isEmpty())
    {
        g.setColour (style.main);
        g.drawEllipse (area, 1.0f);
        g.setColour (style.tint);
        g.fillEllipse (area);
        return;
    }

    const int count = sprites.size();
    // High points take the first sprites. With 3 sprites, height 0.5 gives index 1, and height 0
    // gives 3, which the limit turns into 2.
    const auto& sprite = sprites.getReference (juce::jlimit (0, count - 1, (int) ((1.0f - f[1]) * (float) count)));
    g.setOpacity (1.0f);
    g.drawImage (sprite, area, juce::RectanglePlacement::stretchToFit);

    if (style.tinted)
    {
        g.setColour (style.tint);
        g.setOpacity (1.0f);
        // The last argument uses the sprite's alpha as a mask for the colour, so the tint keeps to
        // its shape.
        g.drawImage (sprite, area, juce::RectanglePlacement::stretchToFit, true);
    }
}

// Adds one snapshot's points to what the frame already shows, so several snapshots can share a
// frame. Level -1 gets the same size as level 0.
void GrainVisualiser::renderFrame (int frameIndex, const Snapshot& snapshot)
{
    juce::Graphics g (frames[(size_t) frameIndex]);
    const auto style = styleOf (snapshot);
    const float angle = frameAngle (frameIndex);

    for (const auto& point : *snapshot.points)
        drawGrain (g, style, point, -1.0f, angle);
}

void GrainVisualiser::drawLiveGrains (const Snapshot& snapshot, float angle)
{
    juce::Graphics g (composition);
    const auto style = styleOf (snapshot);

    for (const auto& grain : snapshot.grains)
        drawGrain (g, style, grain.position, grain.level, angle);
}

// A position of 3.25 draws frame 3 in full and frame 4 over it at 0.25. frameIndex + 1 must exist,
// which paint() ensures by its limit.
void GrainVisualiser::compose (int frameIndex, float blend)
{
    composition.clear (composition.getBounds());
    juce::Graphics g (composition);
    g.setColour (juce::Colours::white);
    g.setOpacity (1.0f);
    g.drawImageAt (frames[(size_t) frameIndex], 0, 0);
    g.setOpacity (blend);
    g.drawImageAt (frames[(size_t) frameIndex + 1], 0, 0);
}

GrainVisualiser::Painted GrainVisualiser::paintedFrom (const Snapshot& snapshot) noexcept
{
    return { snapshot.points.get(), snapshot.displayValues, snapshot.mapReady, snapshot.settingsChanged, ! snapshot.grains.empty() };
}

bool GrainVisualiser::needsRepaint() const
{
    // An unrendered frame or an unfinished fade asks for another paint, because each paint
    // advances these by one step. The size check must come before the loop, which indexes painted
    // by snapshot.
    if (! paintedOnce || dirty || frameToRender >= 0 || fade < 1.0f || locked != paintedLocked
        || puckX.load() != drawnX || (! backdropFromFile && currentPadColours() != backdropColours)
        || snapshots.size() != painted.size())
        return true;

    for (size_t i = 0; i < snapshots.size(); ++i)
    {
        const auto now = paintedFrom (snapshots[i]);
        // Live grains move from one capture to the next; the paint after the last one clears them.
        if (now.hadGrains || now.settingsChanged || ! (now == painted[i]))
            return true;
    }

    return false;
}

void GrainVisualiser::paint (juce::Graphics& g)
{
    if (! backdropFromFile && currentPadColours() != backdropColours)
    {
        drawDefaultBackdrop();
        dirty = true;
    }

    drawnX = puckX.load();
    const float position = juce::jlimit (0.0f, 1.0f, drawnX) * frameScale;
    const int a = juce::jlimit (0, frameCount - 2, (int) position);

    if (! frameNeedsRendering[(size_t) a] && ! frameNeedsRendering[(size_t) a + 1])
    {
        compose (a, position - (float) a);
    }
    else
    {
        // Until both neighbours are rendered the live grains go over the bare backdrop.
        composition.clear (composition.getBounds());
        juce::Graphics cg (composition);
        cg.drawImageAt (backdrop, 0, 0);
    }

    frameToRender = -1;

    // Searches from the puck's frame and wraps round, so the frames it needs come first: from a =
    // 5 the order is 5, 6 and on to the end, then 0 to 4.
    for (int step = 0; step < frameCount; ++step)
    {
        const int k = (a + step) % frameCount;

        if (frameNeedsRendering[(size_t) k])
        {
            frameToRender = k;
            break;
        }
    }

    // Stays at 0 while a frame is still to be rendered, then climbs to 1 in steps of 1 /
    // fadeSteps.
    fade = frameToRender < 0 ? std::min (1.0f, fade + 1.0f / (float) fadeSteps) : 0.0f;

    bool rebuild = false;
    const float angle = liveAngle (drawnX);

    for (const auto& snapshot : snapshots)
    {
        if (snapshot.points->empty())
            continue;

        // The cached frames show the old settings, so they are reset below and this snapshot is
        // left out for now.
        if (snapshot.settingsChanged)
        {
            rebuild = true;
            continue;
        }

        if (! snapshot.mapReady)
        {
            fade = 0.0f;
            continue;
        }

        if (frameToRender >= 0)
            renderFrame (frameToRender, snapshot);

        drawLiveGrains (snapshot, angle);
    }

    // Cleared after the loop, since the snapshots share the frame, and before the reset below,
    // which sets the flags again.
    if (frameToRender >= 0)
        frameNeedsRendering[(size_t) frameToRender] = false;

    if (rebuild || dirty)
    {
        dirty = false;
        resetFrames();
        fade = 0.0f;
    }

    g.drawImage (composition, getLocalBounds().toFloat());

    painted.clear();
    for (const auto& snapshot : snapshots)
        painted.push_back (paintedFrom (snapshot));
    paintedLocked = locked;
    paintedOnce = true;

    // While locked, the backdrop covers the map and thins out as the fade rises: at 0.25 it is
    // drawn at 0.75.
    if (locked && fade < 1.0f)
    {
        g.setOpacity (1.0f - fade);
        g.drawImage (backdrop, getLocalBounds().toFloat());
    }
}
}
