// ImGui's draw lists drawn through SDL_Renderer: each command's triangles with its texture,
// inside its clip rectangle.
#include <imgui.h>

#include <cstddef>

#include "engine/gui/GuiInternal.h"

namespace engine::detail {

void RenderDrawData(SDL_Renderer* renderer, const ImDrawData& data) {
  SDL_Rect oldClip;
  SDL_RenderGetClipRect(renderer, &oldClip);
  const ImVec2 origin = data.DisplayPos;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      ImVec2 min(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y);
      ImVec2 max(cmd.ClipRect.z - origin.x, cmd.ClipRect.w - origin.y);
      if (max.x <= min.x || max.y <= min.y) continue;
      SDL_Rect clip{static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x - min.x),
                    static_cast<int>(max.y - min.y)};
      SDL_RenderSetClipRect(renderer, &clip);
      const ImDrawVert* first = vertices + cmd.VtxOffset;
      // ImDrawVert is pos, uv, col: the colour's bytes are r, g, b, a as SDL_Color holds them.
      const auto* bytes = reinterpret_cast<const char*>(first);
      SDL_RenderGeometryRaw(
          renderer, static_cast<SDL_Texture*>(cmd.GetTexID()),
          reinterpret_cast<const float*>(bytes + offsetof(ImDrawVert, pos)), sizeof(ImDrawVert),
          reinterpret_cast<const SDL_Color*>(bytes + offsetof(ImDrawVert, col)), sizeof(ImDrawVert),
          reinterpret_cast<const float*>(bytes + offsetof(ImDrawVert, uv)), sizeof(ImDrawVert),
          list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), indices + cmd.IdxOffset,
          static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
    }
  }
  SDL_RenderSetClipRect(renderer, oldClip.w > 0 ? &oldClip : nullptr);
}

}  // namespace engine::detail
