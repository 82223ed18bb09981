#pragma once

// Every module type's identifiers and the choice lists, as stored states and panels know them:
// "<type> P <id>" parameters, "<type> C <id> = <default>" custom parameters after the three every
// module has, "<type> G <id>" panel controls, each in its order; "only <id>" marks identifiers that
// only the module of that id has.
inline constexpr const char* moduleIdentifierListing = R"(types = Sine, Sawtooth, Pan, AudioOut, Saturation, CoreEngine, Morphane, ConvolutionReverb, MacroControls, Lfo, Filter, Adsr, MoogVcf, XYPad, ScaledAdsr, MacroSlider, XYPadPeak, XYPad4Zone, XYPadDistance, XYPadPolar, TriggerButton, OfflineAnalyser, PhaseVocoder, Vehicle, SAFilter
outputModuleIds = Master, AudioOut1, AudioOut2, AudioOut3, AudioOut4
Sine version 1.0
Sine P Amp
Sawtooth version 1.0
Sawtooth P Amp
Pan version 1.0
Pan P Pan
AudioOut version 1.0
AudioOut P Volume
AudioOut P Mute
AudioOut P Autoplay only Master
AudioOut P FXActivation only Master
AudioOut C AutoplayVisibility = true only Master
Saturation version 1.0
Saturation P PreGain
Saturation P PostGain
Saturation P Mix
Saturation P Type
Saturation P LowCutFreq
Saturation P HighCutFreq
CoreEngine version 1.1
CoreEngine P Start
CoreEngine P Size
CoreEngine P Rate
CoreEngine P Pitch
CoreEngine P PitchMod
CoreEngine P Width
CoreEngine P Pan
CoreEngine P Level
CoreEngine P SamplerLevel
CoreEngine P GranularLevel
CoreEngine P VehicleLevel
CoreEngine P LevelMod
CoreEngine P StartRand
CoreEngine P SizeRand
CoreEngine P RateRand
CoreEngine P PitchRand
CoreEngine P WidthRand
CoreEngine P PanRand
CoreEngine P LevelRand
CoreEngine P Quench
CoreEngine P NOR
CoreEngine P Robin
CoreEngine P SALoop
CoreEngine P AutoRate
CoreEngine P PhaseLock
CoreEngine P PhaseSync
CoreEngine P Normalise
CoreEngine P MuteUp
CoreEngine P MuteDown
CoreEngine P Autoplay
CoreEngine P Shape
CoreEngine P GrainMax
CoreEngine P Tracking
CoreEngine P Cycles
CoreEngine P Smoothing
CoreEngine P Sensitivity
CoreEngine P ASize
CoreEngine P ARate
CoreEngine P ASpray
CoreEngine P AMix
CoreEngine P BSize
CoreEngine P BRate
CoreEngine P BSpray
CoreEngine P BMix
CoreEngine P Mode
CoreEngine P Mute
CoreEngine P Solo
CoreEngine P MIDIMode
CoreEngine P Distance
CoreEngine C Selections = ""
CoreEngine C SamplePaths = ""
CoreEngine C TabIndex = "-1"
CoreEngine C SlotIndex = "-1"
CoreEngine C MIDIMode = "All Notes"
CoreEngine G Trigger
CoreEngine G Mode
CoreEngine G GranularLevel
CoreEngine G SamplerLevel
CoreEngine G LevelRND
CoreEngine G Pan
CoreEngine G PanRND
CoreEngine G SamplerPitch
CoreEngine G GranularPitch
CoreEngine G GrainMax
CoreEngine G GrainShape
CoreEngine G GrainStart
CoreEngine G GrainSize
CoreEngine G GrainRate
CoreEngine G GrainWidth
CoreEngine G GrainStartRND
CoreEngine G GrainSizeRND
CoreEngine G GrainRateRND
CoreEngine G GrainWidthRND
CoreEngine G GranularPitchRND
CoreEngine G Mute
CoreEngine G Solo
CoreEngine G RoundRobin
CoreEngine G AutoplayToggle
CoreEngine G ReleaseTrigger
CoreEngine G LoopSampler
CoreEngine G LoopGranular
CoreEngine G Normalise
CoreEngine G SampleSelectDropdown
CoreEngine G WaveformZoomIn
CoreEngine G WaveformZoomOut
CoreEngine G Zoom
CoreEngine G Waveform
CoreEngine G ClearEngine
Morphane version 1.0
Morphane P Start
Morphane P PuckX
Morphane P PuckY
Morphane P Nearest
Morphane P Size
Morphane P Rate
Morphane P Pitch
Morphane P PitchMod
Morphane P Width
Morphane P Pan
Morphane P Level
Morphane P GranularLevel
Morphane P LevelMod
Morphane P StartRand
Morphane P SizeRand
Morphane P RateRand
Morphane P PitchRand
Morphane P WidthRand
Morphane P PanRand
Morphane P LevelRand
Morphane P Popcorn
Morphane P Proximity
Morphane P Radius
Morphane P Quench
Morphane P Robin
Morphane P SALoop
Morphane P Normalise
Morphane P Autoplay
Morphane P Shape
Morphane P GrainMax
Morphane P Mute
Morphane P Solo
Morphane P MIDIMode
Morphane P Segmentation
Morphane P FeatureExtr
Morphane P Tracking
Morphane P Coeff0
Morphane P Coeff1
Morphane P Coeff2
Morphane P Coeff3
Morphane P Coeff4
Morphane P Coeff5
Morphane P Coeff6
Morphane P Coeff7
Morphane P SelectX
Morphane P SelectY
Morphane P SelectZ
Morphane P AAlpha
Morphane P AH
Morphane P AA
Morphane C SamplePaths = ""
Morphane C TabIndex = "-1"
Morphane C SlotIndex = "-1"
Morphane G Segmentation
Morphane G FeatureExtr
Morphane G Level
Morphane G MorphaneLevelRND
Morphane G Pan
Morphane G MorphanePanRND
Morphane G Pitch
Morphane G GrainStart
Morphane G GrainSize
Morphane G GrainRate
Morphane G GrainWidth
Morphane G GrainMax
Morphane G GrainShape
Morphane G Nearest
Morphane G PuckX
Morphane G PuckY
Morphane G PitchRND
Morphane G GrainStartRND
Morphane G GrainSizeRND
Morphane G GrainRateRND
Morphane G GrainWidthRND
Morphane G Mute
Morphane G Solo
Morphane G AutoplayToggle
Morphane G Loop
Morphane G Normalise
Morphane G SampleSelectDropdown
Morphane G Waveform
Morphane G ZoomIn
Morphane G ZoomOut
Morphane G WaveformMove
Morphane G ClearMorphane
Morphane G OneShot
Morphane G Proximity
ConvolutionReverb version 1.0
ConvolutionReverb P Mix
ConvolutionReverb P Predelay
ConvolutionReverb P WetGain
ConvolutionReverb P Bypass
ConvolutionReverb C ImpulsePath = ""
MacroControls version 1.0
Lfo version 1.0
Lfo P Freq
Filter version 1.0
Filter P Mode
Filter P Cutoff
Filter P Resonance
Filter P Drive
Filter P Mix
Filter P Bypass
Adsr version 1.0
Adsr P Attack
Adsr P Sustain
Adsr P Decay
Adsr P Release
Adsr C TabIndex = "-1"
Adsr G Attack
Adsr G Decay
Adsr G Sustain
Adsr G Release
MoogVcf version 1.0
MoogVcf P Cutoff
MoogVcf P Resonance
MoogVcf P Bypass
XYPad version 1.0
XYPad P posX
XYPad P posY
XYPad P onClick
XYPad P toggleOn
XYPad C editableLabelX = "X-axis"
XYPad C editableLabelY = "Y-axis"
XYPad C editableLabelV = "Velocity"
XYPad G noteTriggerToggleButton
ScaledAdsr version 1.0
ScaledAdsr P Attack
ScaledAdsr P Sustain
ScaledAdsr P Decay
ScaledAdsr P Release
ScaledAdsr P Amount
ScaledAdsr C TabIndex = "-1"
ScaledAdsr G AttackPitch
ScaledAdsr G DecayPitch
ScaledAdsr G SustainPitch
ScaledAdsr G ReleasePitch
ScaledAdsr G AmountPitch
MacroSlider version 1.0
MacroSlider C editableLabel = "Macro Label"
XYPadPeak version 1.0
XYPadPeak P posX
XYPadPeak P posY
XYPadPeak P onClick
XYPadPeak P toggleOn
XYPadPeak C editableLabelX = "X-Linear Axis"
XYPadPeak C editableLabelY = "Y-Linear Axis"
XYPadPeak C editableLabelZ = "X-Peak Axis"
XYPadPeak C editableLabelW = "Y-Peak Axis"
XYPadPeak C editableLabelV = "Velocity"
XYPadPeak G noteTriggerToggleButton
XYPad4Zone version 1.0
XYPad4Zone P posX
XYPad4Zone P posY
XYPad4Zone P onClick
XYPad4Zone P toggleOn
XYPad4Zone C editableLabelX = "X-axis"
XYPad4Zone C editableLabelY = "Y-axis"
XYPad4Zone C editableLabelZ = "Z-axis"
XYPad4Zone C editableLabelW = "W-axis"
XYPad4Zone C editableLabelV = "Velocity"
XYPad4Zone G noteTriggerToggleButton
XYPadDistance version 1.0
XYPadDistance P posX
XYPadDistance P posY
XYPadDistance P onClick
XYPadDistance P toggleOn
XYPadDistance C editableLabelX = ""
XYPadDistance C editableLabelY = "Far"
XYPadDistance C editableLabelZ = ""
XYPadDistance C editableLabelW = "Close"
XYPadDistance C editableLabelV = "Velocity"
XYPadDistance G noteTriggerToggleButton
XYPadPolar version 1.0
XYPadPolar P posX
XYPadPolar P posY
XYPadPolar P onClick
XYPadPolar P toggleOn
XYPadPolar C editableLabelX = "X-Linear Axis"
XYPadPolar C editableLabelY = "Y-Linear Axis"
XYPadPolar C editableLabelW = "Dist Decr"
XYPadPolar C editableLabelZ = "Dist Incr"
XYPadPolar C editableLabelV = "Velocity"
XYPadPolar G noteTriggerToggleButton
TriggerButton version 1.1
TriggerButton P MIDIMode
TriggerButton P OnClick
TriggerButton C Label = "Trigger"
TriggerButton C MIDIMode = "C3"
OfflineAnalyser version 1.0
PhaseVocoder version 1.0
PhaseVocoder P GeneralParam
PhaseVocoder P Mode
PhaseVocoder P WindowType
Vehicle version 1.1
Vehicle P Start
Vehicle P Size
Vehicle P Rate
Vehicle P Pitch
Vehicle P PitchMod
Vehicle P Width
Vehicle P Pan
Vehicle P PanChan1
Vehicle P PanChan2
Vehicle P PanChan3
Vehicle P PanChan4
Vehicle P Level
Vehicle P VehicleLevel
Vehicle P Channel1
Vehicle P Channel2
Vehicle P Channel3
Vehicle P Channel4
Vehicle P LevelMod
Vehicle P StartRand
Vehicle P SizeRand
Vehicle P RateRand
Vehicle P PitchRand
Vehicle P WidthRand
Vehicle P PanRand
Vehicle P LevelRand
Vehicle P Quench
Vehicle P NOR
Vehicle P Robin
Vehicle P SALoop
Vehicle P AutoRate
Vehicle P PhaseLock
Vehicle P PhaseSync
Vehicle P Normalise
Vehicle P MuteUp
Vehicle P MuteDown
Vehicle P Autoplay
Vehicle P Shape
Vehicle P GrainMax
Vehicle P Threshold
Vehicle P Delay
Vehicle P Cycles
Vehicle P Smoothing
Vehicle P Overlap
Vehicle P Loopsize
Vehicle P Loop2size
Vehicle P Loop2level
Vehicle P ASpray
Vehicle P AMix
Vehicle P BSize
Vehicle P BRate
Vehicle P BSpray
Vehicle P BMix
Vehicle P Mute
Vehicle P Solo
Vehicle P MIDIMode
Vehicle P Distance
Vehicle C Selections = ""
Vehicle C SamplePaths = ""
Vehicle C TabIndex = "-1"
Vehicle C SlotIndex = "-1"
Vehicle C MIDIMode = "All Notes"
Vehicle G Trigger
Vehicle G Level
Vehicle G LevelRND
Vehicle G Pan
Vehicle G PanRND
Vehicle G Mute
Vehicle G Solo
Vehicle G RoundRobin
Vehicle G Autoplay
Vehicle G ReleaseTrigger
Vehicle G Normalise
Vehicle G SampleSelectDropdown
Vehicle G WaveformZoomIn
Vehicle G WaveformZoomOut
Vehicle G Zoom
Vehicle G Waveform
Vehicle G ClearEngine
SAFilter version 1.0
SAFilter P Distance
SAFilter P Bypass
SAFilter C TabIndex = "-1"
engineTypeNames = Sampler, Granular, Vehicle
triggerNoteNames = All Notes, C3, C#3, D3, D#3, E3, F3, F#3, G3, G#3, A3, A#3, B3, C4, C#4, D4, D#4, E4, F4, F#4, G4, G#4, A4, A#4, B4
Vehicle triggerNoteNames = All Notes, C3, C#3, D3, D#3, E3, F3, F#3, G3, G#3, A3, A#3, B3, C4, C#4, D4, D#4, E4, F4, F#4, G4, G#4, A4, A#4, B4
morphaneTriggerNoteNames = All Notes, C3, C#3, D3, D#3, E3
segmentationModeNames 0 = No Segmentation
segmentationModeNames 32 = Texture Mode | Complex Audio Textures [Beta]
segmentationModeNames 64 = Beats Mode | Percussive Sounds [Beta]
segmentationModeNames 96 = Texture Mode | Complex Audio Textures
segmentationModeNames 128 = Chords Mode | Delicate Nuanced Sounds [Beta]
analysisMethodNames 0 = No Analysis
analysisMethodNames 1 = HarmonicPitchEstimation
analysisMethodNames 32 = MFCC/PCA [Beta]
analysisMethodNames 64 = Centroid/Level
analysisMethodNames 96 = SpectralCentroid/RMS [Beta]
analysisMethodNames 128 = SpectralFlatness/RMS [Beta]
analysisMethodNames 160 = erbCentroid/RMS [Beta]
analysisMethodNames 192 = erbCentroid/erbFlatness [Beta]
xyPadTypeNames = XYPad, XYPadPeak, XYPad4Zone, XYPadDistance, XYPadPolar
)";
