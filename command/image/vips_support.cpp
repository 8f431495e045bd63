// vips_support.cpp - libvips' error text cut to one line; the eval hook,
// strips' and the eval hook's look at the stop signal, the only places a
// decode or a save looks at it.
#include "command/image/vips_support.h"

#include <cerrno>
#include <cstring>

#include "command/os/signals.h"

std::string VipsMessage(const std::string& what) {
  std::string text = what;
  std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  // "pngload_source: libspng read error" -> "libspng read error"
  std::size_t colon = text.find(": ");
  if (colon != std::string::npos && colon < 40 && text.find(' ') > colon) {
    text = text.substr(colon + 2);
  }
  return text.empty() ? "libvips gave no reason" : text;
}

std::string VipsSaveMessage(const std::string& what) {
  const std::string full = std::strerror(ENOSPC);
  if (what.find(full) != std::string::npos || what.find("out of disk space") != std::string::npos) {
    return full;
  }
  return VipsMessage(what);
}

bool StopBetweenStrips() { return StopSignal() != 0; }

StopHook::StopHook(const vips::VImage& image) : image_(image) {
  VipsImage* watched = image_.get_image();
  vips_image_set_progress(watched, TRUE);
  eval_ = g_signal_connect(watched, "eval", G_CALLBACK(OnEval), this);
  posteval_ = g_signal_connect(watched, "posteval", G_CALLBACK(OnEval), this);
}

StopHook::~StopHook() {
  // The image may outlive the hook (libvips keeps references of its own).
  VipsImage* watched = image_.get_image();
  g_signal_handler_disconnect(watched, eval_);
  g_signal_handler_disconnect(watched, posteval_);
}

void StopHook::OnEval(VipsImage* image, VipsProgress*, void* self) {
  if (StopSignal() == 0) return;
  static_cast<StopHook*>(self)->stopped_.store(true);
  vips_image_set_kill(image, TRUE);
}
