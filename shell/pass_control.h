// pass_control.h - the handlers of selectors 1 to 5, which drive one run.
#pragma once

#include "call/plugin_data.h"

void OnParameters(PluginData* pluginData);
void OnPrepare(PluginData* pluginData);
void OnStart(PluginData* pluginData);
void OnContinue(PluginData* pluginData);
void OnFinish(PluginData* pluginData);

// Runs the pass of the chosen mode; called by OnStart only.
void RunMode(PluginData* pluginData);
