#pragma once
// The font of the GUI and the UI widgets: one TrueType font with the CJK glyphs the screens'
// captions use. Looked up at WRENFEL_GUI_FONT when that is set, else where Debian's
// fonts-wqy-microhei puts it.
#include <string>

namespace engine {

// The font file's path. Throws DisplayError (Display.h) saying what to install when none is there.
std::string FindGuiFont();

// The pixel height of the GUI's text.
inline constexpr float kGuiFontSize = 18;

}  // namespace engine
