#pragma once

class VardelStudioAudioProcessor;

namespace vardel
{
    /** Binds what the product processor reaches above its own folder: its editor and the
        preset-browser provider of its web client. The deliverables' entry point does it for
        every processor it makes. */
    void bindEditorParts (VardelStudioAudioProcessor& processor);
}
