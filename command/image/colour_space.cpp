// colour_space.cpp - the profile judged once (sRGB already, to convert, or
// of no use), the conversion into sRGB on the way in and back on the way out.
#include "command/image/colour_space.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include <lcms2.h>

#include "command/os/paths.h"
#include "command/image/vips_support.h"

using vips::VError;
using vips::VImage;

namespace {

// Relative colorimetric where the profile has it (every matrix profile,
// most photographs'), said outright as libvips' default has changed between
// versions; perceptual for a profile that has only that.
constexpr VipsIntent kIntents[] = {VIPS_INTENT_RELATIVE, VIPS_INTENT_PERCEPTUAL};

// The profile's bytes when image carries one that describes RGB (its header
// names the colour space at bytes 16 to 19).
bool RgbProfile(const VImage& image, std::string* profile) {
  if (!image.get_typeof(VIPS_META_ICC_NAME)) return false;
  size_t length = 0;
  const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
  if (length < 20 || std::memcmp(static_cast<const char*>(data) + 16, "RGB ", 4) != 0) {
    return false;
  }
  profile->assign(static_cast<const char*>(data), length);
  return true;
}

enum class Verdict { kSrgbAlready, kConvert, kUnusable };

struct Judged {
  Verdict verdict = Verdict::kUnusable;
  std::string why;  // for kUnusable
  VipsIntent intent = VIPS_INTENT_RELATIVE;
  bool takesColoursBack = false;  // lcms can convert into it too
};

// The intent lcms can use the profile with, asked of lcms itself: libvips
// would only warn and go on, and a warning from a decode is taken for a
// damaged file.
bool UsableIntent(const std::string& profile, Judged* judged) {
  cmsHPROFILE opened =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  vips_error_clear();  // libvips takes lcms' complaints into its error buffer
  if (opened == nullptr) {
    judged->why = "lcms cannot read it";
    return false;
  }
  bool found = false;
  for (VipsIntent intent : kIntents) {
    if (cmsIsIntentSupported(opened, intent, LCMS_USED_AS_INPUT)) {
      judged->intent = intent;
      judged->takesColoursBack = cmsIsIntentSupported(opened, intent, LCMS_USED_AS_OUTPUT) != 0;
      found = true;
      break;
    }
  }
  cmsCloseProfile(opened);
  vips_error_clear();
  if (!found) judged->why = "it describes no colours lcms can convert";
  return found;
}

// Every grey, each primary's ramp and a grid through the cube: what an
// sRGB profile has to leave where it is.
std::vector<std::uint8_t> ProbeColours() {
  std::vector<std::uint8_t> rgb;
  for (int v = 0; v < 256; ++v) {
    const std::uint8_t level = static_cast<std::uint8_t>(v);
    const std::uint8_t rows[4][3] = {
        {level, level, level}, {level, 0, 0}, {0, level, 0}, {0, 0, level}};
    for (const auto& row : rows) rgb.insert(rgb.end(), row, row + 3);
  }
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 17) {
        rgb.push_back(static_cast<std::uint8_t>(r));
        rgb.push_back(static_cast<std::uint8_t>(g));
        rgb.push_back(static_cast<std::uint8_t>(b));
      }
    }
  }
  return rgb;
}

// What lcms makes of the profile as an input, and whether what it gives in
// sRGB is the values themselves, to within a level.
Judged Judge(const std::string& profile) {
  Judged judged;
  if (profile.size() > std::numeric_limits<cmsUInt32Number>::max()) {
    judged.why = "it is too large";
    return judged;
  }
  if (!UsableIntent(profile, &judged)) return judged;
  std::vector<std::uint8_t> colours = ProbeColours();
  const int count = static_cast<int>(colours.size() / 3);
  try {
    VImage probe = VImage::new_from_memory(colours.data(), colours.size(), count, 1, 3,
                                           VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    vips_image_set_blob_copy(probe.get_image(), VIPS_META_ICC_NAME, profile.data(),
                             profile.size());
    VImage srgb = probe.icc_transform(
        "srgb",
        VImage::option()->set("embedded", true)->set("intent", judged.intent)->set("depth", 8));
    size_t size = 0;
    void* data = srgb.write_to_memory(&size);
    const auto* out = static_cast<const std::uint8_t*>(data);
    int furthest = size == colours.size() ? 0 : 256;
    for (size_t i = 0; i < size && furthest <= 1; ++i) {
      furthest = std::max(furthest, std::abs(int{out[i]} - int{colours[i]}));
    }
    g_free(data);
    judged.verdict = furthest <= 1 ? Verdict::kSrgbAlready : Verdict::kConvert;
  } catch (const VError& e) {
    vips_error_clear();
    judged.verdict = Verdict::kUnusable;
    judged.why = VipsMessage(e.what());
  }
  return judged;
}

// A batch's images mostly share one or two profiles: each is judged once.
Judged JudgeOnce(const std::string& profile) {
  static std::mutex lock;
  static std::map<std::string, Judged> judged;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto found = judged.find(profile);
    if (found != judged.end()) return found->second;
  }
  Judged verdict = Judge(profile);
  std::lock_guard<std::mutex> hold(lock);
  return judged.emplace(profile, verdict).first->second;
}

// libvips' own sRGB profile, for a result that stays in sRGB.
void TagAsSrgb(VImage* image) {
  VipsBlob* srgb = nullptr;
  if (vips_profile_load("srgb", &srgb, nullptr) != 0 || srgb == nullptr) {
    vips_error_clear();
    vips_image_remove(image->get_image(), VIPS_META_ICC_NAME);
    return;
  }
  const VipsArea* area = reinterpret_cast<const VipsArea*>(srgb);
  vips_image_set_blob_copy(image->get_image(), VIPS_META_ICC_NAME, area->data, area->length);
  vips_area_unref(reinterpret_cast<VipsArea*>(srgb));
}

}  // namespace

VImage IntoSrgb(const VImage& image, bool* converted, std::vector<std::string>* notes) {
  *converted = false;
  std::string profile;
  const VipsBandFormat format = image.format();
  if ((image.bands() != 3 && image.bands() != 4) ||
      (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) ||
      !RgbProfile(image, &profile)) {
    return image;
  }
  Judged judged = JudgeOnce(profile);
  if (judged.verdict == Verdict::kSrgbAlready) return image;
  if (judged.verdict == Verdict::kUnusable) {
    notes->push_back("its colour profile cannot be used (" + judged.why +
                     "); its values are matched as they are");
    return image;
  }
  // At the image's own depth: a 16-bit image is brought to 8 bits after,
  // in sRGB, with no levels lost in between.
  VImage srgb = image.icc_transform(
      "srgb", VImage::option()
                  ->set("embedded", true)
                  ->set("intent", judged.intent)
                  ->set("depth", format == VIPS_FORMAT_USHORT ? 16 : 8));
  *converted = true;
  return srgb;
}

VImage OutOfSrgb(const VImage& image, const std::string& outputName,
                 std::vector<std::string>* notes) {
  std::string profile;
  if (!RgbProfile(image, &profile)) return image;
  if (Extension(outputName) == ".gif") {
    notes->push_back("GIF keeps no colour profile; written in sRGB");
    return image;
  }
  Judged judged = JudgeOnce(profile);
  std::string why = "lcms converts into it with no intent it has";
  if (judged.verdict != Verdict::kUnusable && judged.takesColoursBack) {
    try {
      // Through the connection space: icc_export takes the profile to
      // convert into from the image itself.
      VImage connection = image.icc_import(
          VImage::option()->set("input_profile", "srgb")->set("intent", judged.intent));
      connection = connection.copy();
      vips_image_set_blob_copy(connection.get_image(), VIPS_META_ICC_NAME, profile.data(),
                               profile.size());
      return connection.icc_export(
          VImage::option()->set("depth", 8)->set("intent", judged.intent));
    } catch (const VError& e) {
      vips_error_clear();
      why = VipsMessage(e.what());
    }
  } else if (judged.verdict == Verdict::kUnusable) {
    why = judged.why;
  }
  notes->push_back("its colour profile takes no colours back (" + why +
                   "); written in sRGB, with sRGB's profile");
  VImage srgb = image.copy();
  TagAsSrgb(&srgb);
  return srgb;
}

namespace {

void DeleteTransform(void* transform) {
  if (transform != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
}

// Floats in and out, with no optimisation: a transform with a 16-bit side
// goes through 16-bit values, which clips what lies beyond sRGB (and beyond
// 0 to 1 on the way in), and lcms' optimisations may put sampled tables in
// place of a profile's curves. Threads share a transform (no cache).
std::shared_ptr<void> Transform(cmsHPROFILE from, cmsUInt32Number fromType, cmsHPROFILE to,
                                cmsUInt32Number toType, VipsIntent intent) {
  cmsHTRANSFORM transform =
      cmsCreateTransform(from, fromType, to, toType, static_cast<cmsUInt32Number>(intent),
                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  return std::shared_ptr<void>(transform, DeleteTransform);
}

}  // namespace

bool OpenSrgbFloats(const VImage& metadata, ColourValues values, SrgbFloats* conversion) {
  *conversion = SrgbFloats{};
  std::string profile;
  if (values == ColourValues::kRaw || !RgbProfile(metadata, &profile)) return true;
  Judged judged = JudgeOnce(profile);
  if (judged.verdict != Verdict::kConvert) return true;
  if (!judged.takesColoursBack) return false;
  cmsHPROFILE own =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (own != nullptr && srgb != nullptr) {
    conversion->into = Transform(own, TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, judged.intent);
    conversion->outOf = Transform(srgb, TYPE_RGB_FLT, own, TYPE_RGB_FLT, judged.intent);
  }
  if (own != nullptr) cmsCloseProfile(own);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  vips_error_clear();  // libvips takes lcms' complaints into its error buffer
  if (!conversion->into || !conversion->outOf) {
    *conversion = SrgbFloats{};
    return false;
  }
  return true;
}

void IntoSrgbFloats(const SrgbFloats& conversion, const std::uint16_t* values, std::size_t pixels,
                    float* rgb) {
  for (std::size_t i = 0; i < pixels * 3; ++i) rgb[i] = static_cast<float>(values[i]) / 65535.0f;
  if (conversion.into) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(conversion.into.get()), rgb, rgb,
                   static_cast<cmsUInt32Number>(pixels));
  }
}

void OutOfSrgbFloats(const SrgbFloats& conversion, const float* rgb, std::size_t pixels,
                     std::uint16_t* values) {
  std::vector<float> own;
  const float* from = rgb;
  if (conversion.outOf) {
    own.resize(pixels * 3);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(conversion.outOf.get()), rgb, own.data(),
                   static_cast<cmsUInt32Number>(pixels));
    from = own.data();
  }
  for (std::size_t i = 0; i < pixels * 3; ++i) {
    // The profile's own gamut is all a file holds: beyond it, its edge.
    const float v = std::isnan(from[i]) ? 0.0f : std::clamp(from[i], 0.0f, 1.0f);
    values[i] = static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
  }
}
