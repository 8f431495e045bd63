// main.cpp - the GIMP plug-in: its procedures registered under
// Colors > Orvane, and each call turned into a run of the filter module on
// the drawable, with GIMP's messages, progress and undo.
//
// plug-in-orvane-analyze, -apply and -apply-all take run-mode, image,
// drawable and a statistics file's path (empty: the Wine prefix's own, as
// the orvane command's default); plug-in-orvane-about shows the module's
// about box. It touches the drawable, GIMP's stored last values and what
// filter_call touches.
#include <gtk/gtk.h>
#include <libgimp/gimp.h>

#include <string>

#include "command/os/signals.h"
#include "contract/recorded_settings.h"
#include "gimp/filter_call.h"
#include "gimp/module_run.h"
#include "gimp/private_descriptors.h"

namespace {

struct Procedure {
  const char* name;
  const char* label;  // GIMP names the undo step after it: "Undo Orvane Apply"
  const char* title;  // the progress bar's
  const char* blurb;
  std::uint32_t mode;
};

constexpr Procedure kProcedures[] = {
    {"plug-in-orvane-analyze", "Orvane _Analyze...", "Orvane Analyze",
     "Store the layer's red, green and blue level distributions in the statistics file",
     kModeAnalyze},
    {"plug-in-orvane-apply", "Orvane A_pply...", "Orvane Apply",
     "Reshape the layer so that its level distributions follow the stored ones", kModeApply},
    {"plug-in-orvane-apply-all", "Orvane Apply A_ll...", "Orvane Apply All",
     "Reshape the layer to the stored distributions (the module's Apply All)", kModeApplyAll},
};
constexpr char kAbout[] = "plug-in-orvane-about";
constexpr char kMenu[] = "<Image>/Colors/Orvane";
constexpr char kHelp[] =
    "Runs the Orvane filter module (a 32-bit Windows module, under Wine through the orvane "
    "host program) on the layer. Only pixels more than half selected are counted; the whole "
    "layer is rewritten and GIMP blends the result by the selection. The statistics file "
    "(empty: the Wine prefix's own, c:\\e11hh33) is the one the orvane command uses.";

const Procedure* Find(const char* name) {
  for (const Procedure& p : kProcedures) {
    if (g_strcmp0(p.name, name) == 0) return &p;
  }
  return nullptr;
}

void Query() {
  static const GimpParamDef arguments[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
       const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
      {GIMP_PDB_STRING, const_cast<gchar*>("statistics"),
       const_cast<gchar*>("A statistics file's path; empty: the Wine prefix's own")},
  };
  for (const Procedure& p : kProcedures) {
    gimp_install_procedure(p.name, p.blurb, kHelp, "Orvane", "Orvane", "2027", p.label,
                           "RGB*, GRAY*", GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, arguments,
                           nullptr);
    if (!gimp_plugin_menu_register(p.name, kMenu)) g_warning("%s is not in the menu", p.name);
  }
  static const GimpParamDef aboutArguments[] = {arguments[0]};
  gimp_install_procedure(kAbout, "About the Orvane filter module", kHelp, "Orvane", "Orvane",
                         "2027", "_About Orvane...", "", GIMP_PLUGIN, 1, 0, aboutArguments,
                         nullptr);
  if (!gimp_plugin_menu_register(kAbout, kMenu)) g_warning("%s is not in the menu", kAbout);
}

// The last statistics file of a procedure, for runs with the last values.
std::string LastStatistics(const char* procedure) {
  gint size = gimp_get_data_size(procedure);
  if (size <= 0 || size > 4096) return "";
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!gimp_get_data(procedure, &text[0])) return "";
  return text.c_str();
}

void KeepStatistics(const char* procedure, const std::string& path) {
  if (!gimp_set_data(procedure, path.c_str(), static_cast<guint32>(path.size() + 1))) {
    g_warning("could not keep the statistics file for the next run");
  }
}

GimpPDBStatusType Failed(GimpRunMode runMode, const std::string& why, GimpParam* values,
                         gint* count) {
  static std::string message;
  message = "Orvane: " + why;
  if (runMode == GIMP_RUN_INTERACTIVE && !gimp_message(message.c_str())) {
    g_printerr("%s\n", message.c_str());
  }
  values[1].type = GIMP_PDB_STRING;
  values[1].data.d_string = const_cast<gchar*>(message.c_str());
  *count = 2;
  return GIMP_PDB_EXECUTION_ERROR;
}

GimpPDBStatusType RunProcedure(const Procedure& p, gint count, const GimpParam* params,
                               GimpParam* values, gint* valueCount) {
  const auto runMode = static_cast<GimpRunMode>(params[0].data.d_int32);
  if (count < 3) return GIMP_PDB_CALLING_ERROR;
  FilterCall call;
  call.image = params[1].data.d_image;
  call.drawable = params[2].data.d_drawable;
  call.mode = p.mode;
  if (runMode == GIMP_RUN_WITH_LAST_VALS) {
    call.statisticsFile = LastStatistics(p.name);
  } else if (count >= 4 && params[3].data.d_string != nullptr) {
    call.statisticsFile = params[3].data.d_string;
  }
  // The module's dialog is a Wine window on GIMP's display; with none, the
  // run goes on silently in the procedure's own mode rather than failing.
  call.dialog = runMode == GIMP_RUN_INTERACTIVE && gtk_init_check(nullptr, nullptr);

  if (!gimp_progress_init(p.title)) g_warning("the progress bar did not start");
  FilterOutcome o = RunFilterOnDrawable(call);
  if (!gimp_progress_end()) g_warning("the progress bar did not end");
  if (o.cancelled) return GIMP_PDB_CANCEL;
  if (!o.ok) return Failed(runMode, o.error, values, valueCount);
  if (!o.note.empty() && runMode == GIMP_RUN_INTERACTIVE &&
      !gimp_message(("Orvane: " + o.note).c_str())) {
    g_printerr("Orvane: %s\n", o.note.c_str());
  }
  KeepStatistics(p.name, call.statisticsFile);
  if (runMode != GIMP_RUN_NONINTERACTIVE && !gimp_displays_flush()) {
    g_warning("the display was not redrawn");
  }
  return GIMP_PDB_SUCCESS;
}

GimpPDBStatusType RunAbout(gint count, const GimpParam* params, GimpParam* values,
                           gint* valueCount) {
  if (count < 1) return GIMP_PDB_CALLING_ERROR;
  const auto runMode = static_cast<GimpRunMode>(params[0].data.d_int32);
  if (!gtk_init_check(nullptr, nullptr)) {
    return Failed(runMode, "the about box needs a display, and there is none", values,
                  valueCount);
  }
  ModuleResult r = ShowModuleAbout();
  if (!r.ok) return Failed(runMode, r.error, values, valueCount);
  return GIMP_PDB_SUCCESS;
}

void Run(const gchar* name, gint count, const GimpParam* params, gint* valueCount,
         GimpParam** returnValues) {
  static GimpParam values[2];
  *valueCount = 1;
  *returnValues = values;
  values[0].type = GIMP_PDB_STATUS;
  GimpPDBStatusType status = GIMP_PDB_CALLING_ERROR;
  if (count >= 1) {
    gegl_init(nullptr, nullptr);
    // A stop asked of the plug-in ends the module's run through its abort
    // test and the host with it, as in the command.
    InstallStopHandlers();
    if (!KeepDescriptorsFromChildren()) {
      status = Failed(static_cast<GimpRunMode>(params[0].data.d_int32),
                      "cannot keep GIMP's pipes from the module's host", values, valueCount);
    } else if (const Procedure* p = Find(name)) {
      status = RunProcedure(*p, count, params, values, valueCount);
    } else if (g_strcmp0(name, kAbout) == 0) {
      status = RunAbout(count, params, values, valueCount);
    }
  }
  values[0].data.d_status = status;
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

}  // namespace

// libgimp's MAIN() looks for this name.
const GimpPlugInInfo PLUG_IN_INFO = kPlugInInfo;

MAIN()
