// vips_support.h - what decoding and saving share over libvips: the first
// line of its errors, and where a computation looks for a stop signal.
#pragma once

#include <atomic>
#include <string>
#include <vips/vips8>

// The first line of a libvips error, without the operation's name.
std::string VipsMessage(const std::string& what);
// The same for a save: the system's words for a full disk wherever libvips
// put them among its lines ("write error" first, "unix error: No space left
// on device" after it), since that is the cause.
std::string VipsSaveMessage(const std::string& what);

// For a computation the command drives itself strip by strip (a decode):
// whether a stop signal has come, asked between strips as libvips' eval hook
// asks between tiles.
bool StopBetweenStrips();

// Watches one image's computation (a decode into memory, a save): libvips
// calls its eval hook between tiles and once more at the end, and the hook
// kills the computation when a stop signal has come. stopped() then says
// that it was the stop, not the file, that ended it. A stop that comes while
// the last tiles are done still counts, so a save then keeps nothing.
class StopHook {
 public:
  explicit StopHook(const vips::VImage& image);
  StopHook(const StopHook&) = delete;
  StopHook& operator=(const StopHook&) = delete;
  ~StopHook();

  bool stopped() const { return stopped_.load(); }

 private:
  static void OnEval(VipsImage* image, VipsProgress*, void* self);

  vips::VImage image_;
  gulong eval_ = 0;
  gulong posteval_ = 0;
  std::atomic<bool> stopped_{false};
};
