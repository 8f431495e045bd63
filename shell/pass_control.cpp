// PLACEHOLDER: pass control lands next.
#include "shell/pass_control.h"
#include "shell/filter_parameters.h"

void OnParameters(PluginData* pluginData) { InitParameters(pluginData); }
void OnPrepare(PluginData* pluginData) { InitParameters(pluginData); }
void OnStart(PluginData* pluginData) { InitParameters(pluginData); }
void OnContinue(PluginData*) {}
void OnFinish(PluginData*) {}
void RunMode(PluginData*) {}
