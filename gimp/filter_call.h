// filter_call.h - one procedure call on a drawable: its pixels and
// selection read, the module run on them, its output written back.
//
// Reads the drawable and its image's selection, writes only the drawable
// (one undo step), and through module_run the statistics files.
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>
#include <string>

struct FilterCall {
  gint32 image = -1;
  gint32 drawable = -1;
  std::uint32_t mode = 0;  // a mode code of contract/recorded_settings.h
  bool dialog = false;
  std::string statisticsFile;  // empty: the Wine prefix's own
};

struct FilterOutcome {
  bool ok = false;
  std::string error;  // one line when not ok
  bool cancelled = false;  // not ok: the user cancelled the module's dialog
  std::string note;   // when ok: what a user should hear (no pass ran), else empty
  std::uint32_t ranMode = 0;
};

FilterOutcome RunFilterOnDrawable(const FilterCall& call);
