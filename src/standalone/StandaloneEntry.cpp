// The program's entry: JUCE's standalone wrapper runs the application object made here.

#include "standalone/VardelStudioStandalone.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VardelStudioStandalone();
}
