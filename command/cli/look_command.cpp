// look_command.cpp - the look read, the outputs planned against it, the
// batch mapped without a host.
#include "command/cli/look_command.h"

#include <string>
#include <vector>

#include "command/cli/apply_sequence.h"
#include "command/cli/clip_command.h"
#include "command/cli/counted_batch.h"
#include "command/cli/image_list.h"
#include "command/cli/said.h"
#include "command/cli/settings_asked.h"
#include "command/clip/clip_grading.h"
#include "command/grade/cube_reader.h"
#include "command/grade/look.h"
#include "command/status/status_printer.h"

Outcome ApplyLook(const Arguments& a) {
  // A look that cannot be read fails before any folder is made.
  CubeLut lut;
  std::string error;
  if (!ReadCubeFile(a.look, &lut, &error)) return Failed(error);
  const Look look = LookFromCube(lut, a.look);
  lut = CubeLut{};

  ApplyRun run;
  // No Wine runs; the prefix is named only so its statistics file is never
  // an output.
  if (!ResolveWinePrefix(&run.prefix, &error)) return Failed(error);
  Outcome step = Said(GatherImages(a, 0, &run.images));
  if (!step.done()) return step;
  run.readOnly = {a.look, a.from == "-" ? "" : a.from};
  if (!(step = Said(run.outputs.Plan(a, run.images, run.readOnly, run.prefix))).done()) {
    return step;
  }
  if (!(step = BeginPage(a, &run)).done()) return step;
  run.report.Look(look);
  Status().Line("grading with the look " + a.look + " (" +
                (look.threeD() ? "3D, " + std::to_string(look.gridSize) + " points a side"
                               : std::string("1D")) +
                ")");
  if (run.outputs.jobs().empty()) return run.report.Finish(Outcome::Done());
  if (HasClip(run.images)) {
    ClipInfo info;
    if (!(step = Said(ProbeClip(run.images[0], a.partialClip, &info))).done()) return step;
    return run.report.Finish(GradeClip(a, run.outputs.jobs()[0], info,
                                       a.keep == Keep::kNothing
                                           ? BlendLook(look, a.strength)
                                           : KeptLook(look, a.keep, a.strength),
                                       &run.outputs, &run.report));
  }

  RunSettings settings;
  std::vector<std::uint8_t> noMask;
  if (!(step = SettingsAsked(a, run.outputs.jobs()[0].input, false, &noMask, &settings)).done()) {
    return step;
  }
  return run.report.Finish(MapAndCount(a, look, settings, &run.outputs, &run.report));
}
