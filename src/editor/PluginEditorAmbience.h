#pragma once

#include "editor/ambience/EditorAmbience.h"

class PluginEditor;

/** The editor's ambience generator and image-to-preset side, bound to the editor and put into
    the preset-browser natives. */
std::unique_ptr<vardel::EditorAmbience> bindEditorAmbience (PluginEditor& editor, vardel::PresetBrowserFunctions& functions);
