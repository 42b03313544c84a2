// Finding the GUI font and baking it once per process.
#include "engine/gui/GuiFont.h"

#include <imgui.h>

#include <cstdlib>
#include <filesystem>

#include "engine/gui/Display.h"
#include "engine/gui/GuiInternal.h"

namespace engine {

std::string FindGuiFont() {
  if (const char* chosen = std::getenv("WRENFEL_GUI_FONT"); chosen && *chosen) {
    if (std::filesystem::is_regular_file(chosen)) return chosen;
    throw DisplayError(std::string("The GUI font set in WRENFEL_GUI_FONT is missing: ") + chosen);
  }
  for (const char* path :
       {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/local/share/fonts/wqy-microhei.ttc"})
    if (std::filesystem::is_regular_file(path)) return path;
  throw DisplayError(
      "The GUI font is missing: install the Debian package fonts-wqy-microhei "
      "(/usr/share/fonts/truetype/wqy/wqy-microhei.ttc) or set WRENFEL_GUI_FONT to a TrueType "
      "font with CJK glyphs");
}

namespace detail {

ImFontAtlas& SharedFontAtlas() {
  static ImFontAtlas* atlas = [] {
    auto* built = new ImFontAtlas();  // lives for the process, shared by every GUI context
    // The common simplified Chinese set covers the screens' captions and log lines; the rest of
    // what they show is Latin. Some rarer characters of the developer screens come on top.
    static ImVector<ImWchar> ranges;
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(built->GetGlyphRangesDefault());
    builder.AddRanges(built->GetGlyphRangesChineseSimplifiedCommon());
    builder.AddText("登录解除授权广告反馈屏幕分辨率宽高测试排行榜描述第名回调结果按下获取值加载完成成功配置");
    builder.BuildRanges(&ranges);
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.FontNo = 0;
    std::string path = FindGuiFont();
    if (!built->AddFontFromFileTTF(path.c_str(), kGuiFontSize, &config, ranges.Data))
      throw DisplayError("The GUI font cannot be read: " + path);
    if (!built->Build()) throw DisplayError("The GUI font cannot be baked: " + path);
    return built;
  }();
  return *atlas;
}

}  // namespace detail
}  // namespace engine
