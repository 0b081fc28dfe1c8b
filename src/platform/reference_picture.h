#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/screen_pixels.h"

namespace quarnel {

// Reads a reference picture (PNG, or any format the GUI toolkit reads) afresh from its file.
// Its blue, green and red are taken as stored; an alpha channel is ignored, so a transparent
// pixel is compared by the colour it carries (a reference is a cut-out of a screenshot, and
// screenshots are opaque). InputError when the file is missing or cannot be read as a picture.
ScreenPixels read_reference_picture(const std::string& path);

// The same for a picture that is looked for again and again. The file is read at every call,
// so a picture the engineer replaces, damages or removes counts from the next look on; only
// its decoding is skipped when the file holds exactly the bytes decoded last time for that
// path. The same bytes always make the same picture, and decoding a small PNG costs a good
// half millisecond where reading its few kilobytes costs microseconds. Safe from any thread.
class ReferencePictureReader {
 public:
  std::shared_ptr<const ScreenPixels> read(const std::string& path);

 private:
  struct Decoded {
    std::string bytes;
    std::shared_ptr<const ScreenPixels> pixels;
  };
  std::mutex mutex_;
  std::map<std::string, Decoded> last_;  // by path
};

}  // namespace quarnel
