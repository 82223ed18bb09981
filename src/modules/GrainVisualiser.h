#pragma once

#include "engines/LiveGrains.h"
#include "ui/widgets/ZoomableComponent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vardel
{
    class PointCloudIndex;
    class VardelSampleOscillatorSound;
    class Vwidget;

    /** The turning view of the resynthesis engines' grain maps behind an XY pad: every analysed
        grain as a static cloud, pre-rendered at twelve angles (one per paint), and the sounding
        grains drawn over it on every paint at the angle of the puck's x.

        The pad's timer fills it: an empty snapshot list, then one capture per engine. A capture
        reads only what the engine publishes for the views (its latest sounding grains, its
        immutable analysis results, its display settings), never the grain pool itself. Message
        thread only, but for the puck position. */
    class GrainVisualiser : public ZoomableComponent
    {
    public:
        using MapPoint = std::array<float, 3>;
        using MapPoints = std::vector<MapPoint>;

        /** One engine's state at a capture. */
        struct Snapshot
        {
            std::vector<LiveGrain> grains;
            /** The map coordinates of the analysed grains; shared with later captures of the
                same results, so that they are copied once per analysis. */
            std::shared_ptr<const MapPoints> points;
            /** The settings block (coefficients, tracking, display axes), then the colour
                opacity, hue and alpha. */
            std::array<float, 15> displayValues {};
            bool settingsChanged = false;
            bool mapReady = false;

            // Which results the points were copied from (identity only, never dereferenced).
            const VardelSampleOscillatorSound* source = nullptr;
            std::weak_ptr<const PointCloudIndex> pointsIndex;
            size_t pointsRecords = 0;
            std::uint32_t pointsSampleSet = 0;
        };

        /** What one capture pass over a host's modules found. */
        struct CapturePass
        {
            /** The "Morphane" modules that admitted the pad. */
            int collected = 0;
            bool snapshotCountChanged = false;
        };

        static constexpr int imageSize = 240;
        static constexpr int frameCount = 12;
        static constexpr int fadeSteps = 10;
        static constexpr int maximumCapturedEngines = 4;
        static constexpr float rotationRange = 0.7f;
        static constexpr float farScale = 0.8f;
        static constexpr float nearScale = 1.0f;
        static constexpr float spriteAspect = 1.0f;
        static constexpr float depthOffsetFactor = -0.4f;
        static constexpr float baseOpacity = 0.55f;
        static constexpr float frameScale = 10.999999f;
        static constexpr const char* lockUserName = "GrainVisualiser::captureGrains";

        /** Graphics from the "Graphics" folder of the product data folder. */
        GrainVisualiser();
        /** Graphics from the given folder ("backdrop.png" and the sprite folders of "Grains"). */
        explicit GrainVisualiser (const juce::File& graphicsFolder);
        ~GrainVisualiser() override;

        static juce::File getDefaultGraphicsFolder();

        //==============================================================================
        /** Empties the snapshot list before a capture pass. */
        void clearSnapshots();

        /** Appends a snapshot of the engine when it has a loaded sample and its lock admits the
            visualiser; a closed engine (being loaded or cleared) is skipped. True when added. */
        bool captureGrains (VardelSampleOscillatorSound& sound);

        /** The pad's capture pass: collects, in the given order, every "Morphane" module whose
            lock admits padUserName, empties the snapshots, captures the first four engines and
            leaves every collected module's lock again. A change in the number of modules or of
            snapshots since the last pass marks every frame for rendering. */
        CapturePass captureMorphanes (const juce::Array<Vwidget*>& modules, const juce::String& padUserName);

        /** Any thread. */
        void setPuckPosition (float x, float y) noexcept;
        void setLocked (bool shouldBeLocked) noexcept { locked = shouldBeLocked; }
        bool isLocked() const noexcept { return locked; }
        /** The number of engines or snapshots changed: every frame is rendered again. */
        void markForRedraw() noexcept { dirty = true; }

        /** Whether a paint now would draw anything new: frames left to render or fade, live
            grains, a moved puck, other colours or lock, or snapshots other than those last
            painted. A settled view is left alone by the pad's timer. */
        bool needsRepaint() const;

        void paint (juce::Graphics&) override;
        void resized() override;

        //==============================================================================
        /** Where a grain at map coordinates f lands on the unit square at view angle r, and
            its sprite's size there. */
        struct Projection
        {
            float x = 0.0f, y = 0.0f, size = 0.0f;
        };
        static Projection project (const MapPoint& f, float level, float angle, float depthShift, float sizeScale) noexcept;

        const std::vector<Snapshot>& getSnapshots() const noexcept { return snapshots; }
        const juce::Image& getComposition() const noexcept { return composition; }
        const juce::Image& getBackdrop() const noexcept { return backdrop; }
        const juce::Image& getFrame (int index) const { return frames[(size_t) index]; }
        bool isBackdropFromFile() const noexcept { return backdropFromFile; }
        const juce::Array<juce::Image>& getSprites() const noexcept { return sprites; }
        int countFramesToRender() const noexcept;
        float getFade() const noexcept { return fade; }

    private:
        struct PassStyle
        {
            juce::Colour main, tint;
            bool tinted = false;
            float depthShift = 0.0f, sizeScale = 1.0f;
        };

        void loadGraphics (const juce::File& graphicsFolder);
        void drawDefaultBackdrop();
        std::array<juce::Colour, 4> currentPadColours() const;
        void resetFrames();
        void compose (int frameIndex, float blend);
        static PassStyle styleOf (const Snapshot&);
        void drawGrain (juce::Graphics&, const PassStyle&, const MapPoint&, float level, float angle) const;
        void renderFrame (int frameIndex, const Snapshot&);
        void drawLiveGrains (const Snapshot&, float angle);
        std::shared_ptr<const MapPoints> reusePoints (const Snapshot& fresh) const;

        float fade = 0.0f;
        bool locked = false;
        float drawnX = 0.0f;
        std::atomic<float> puckX { 0.0f }, puckY { 0.0f };
        bool dirty = false;

        std::array<juce::Image, frameCount> frames;
        std::array<bool, frameCount> frameNeedsRendering {};
        juce::Image backdrop, composition;
        bool backdropFromFile = false;
        std::array<juce::Colour, 4> backdropColours;
        juce::Array<juce::Image> sprites;
        int frameToRender = -1;
        int previousCollected = 0;
        std::vector<Snapshot> snapshots, previousSnapshots;

        /** What the last paint drew from each snapshot. */
        struct Painted
        {
            const MapPoints* points = nullptr;
            std::array<float, 15> displayValues {};
            bool mapReady = false, settingsChanged = false, hadGrains = false;

            bool operator== (const Painted& other) const noexcept
            {
                return points == other.points && displayValues == other.displayValues && mapReady == other.mapReady
                    && settingsChanged == other.settingsChanged && hadGrains == other.hadGrains;
            }
        };
        static Painted paintedFrom (const Snapshot&) noexcept;
        std::vector<Painted> painted;
        bool paintedLocked = false, paintedOnce = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainVisualiser)
    };
}
