// ImGui's draw lists drawn through SDL_Renderer: each command's triangles with its texture,
// inside its clip rectangle.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>

#include "engine/gui/GuiInternal.h"

namespace engine::detail {
namespace {

struct SpriteCopy {
  SDL_Renderer* renderer = nullptr;  // set when drawn
  SDL_Texture* texture;
  SDL_Rect source;
  SDL_FRect target;
  SDL_Rect clip;
  SDL_Color tint;
};
// Stable addresses for the callbacks' data until the frame is drawn.
std::deque<SpriteCopy>& Copies() {
  static std::deque<SpriteCopy> copies;
  return copies;
}
SDL_Renderer*& CurrentRenderer() {
  static SDL_Renderer* renderer = nullptr;
  return renderer;
}

void RunSpriteCopy(const ImDrawList*, const ImDrawCmd* cmd) {
  const auto& copy = *static_cast<const SpriteCopy*>(cmd->UserCallbackData);
  SDL_Renderer* renderer = CurrentRenderer();
  SDL_RenderSetClipRect(renderer, &copy.clip);
  SDL_SetTextureColorMod(copy.texture, copy.tint.r, copy.tint.g, copy.tint.b);
  SDL_SetTextureAlphaMod(copy.texture, copy.tint.a);
  // Sprite textures are opaque: only a see-through tint needs blending, which costs far more.
  SDL_SetTextureBlendMode(copy.texture, copy.tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderCopyF(renderer, copy.texture, &copy.source, &copy.target);
}

Uint8 Channel(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.f, 1.f) * 255)); }

// The part of source shown by the part of target inside clip. The renderer cuts a scaled copy
// at the clip by rounding the source to whole pixels, which loses a small sprite stretched over
// a big face (a one-pixel colour) whenever less than half of it is in view; so the copy is cut
// here instead, to a source of at least one pixel.
bool CutToClip(SDL_Rect& source, SDL_FRect& target, const Rect& clip) {
  float x0 = std::max(target.x, clip.x), y0 = std::max(target.y, clip.y);
  float x1 = std::min(target.x + target.w, clip.x + clip.width);
  float y1 = std::min(target.y + target.h, clip.y + clip.height);
  if (x1 <= x0 || y1 <= y0) return false;
  auto cut = [](int& from, int& size, float start, float end, float targetFrom, float targetSize) {
    if (targetSize <= 0 || (start <= targetFrom && end >= targetFrom + targetSize)) return;
    float scale = static_cast<float>(size) / targetSize;
    int first = static_cast<int>(std::floor(from + (start - targetFrom) * scale));
    int last = static_cast<int>(std::ceil(from + (end - targetFrom) * scale));
    first = std::clamp(first, from, from + size - 1);
    last = std::clamp(last, first + 1, from + size);
    from = first;
    size = last - first;
  };
  cut(source.x, source.w, x0, x1, target.x, target.w);
  cut(source.y, source.h, y0, y1, target.y, target.h);
  target = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

}  // namespace

void AddSpriteCopy(ImDrawList& list, SDL_Texture* texture, const SDL_Rect& source, const Rect& target,
                   const Rect& clip, const Color& tint) {
  SDL_Rect cutSource = source;
  SDL_FRect cutTarget{target.x, target.y, target.width, target.height};
  if (!CutToClip(cutSource, cutTarget, clip)) return;
  auto& copy = Copies().emplace_back(
      SpriteCopy{nullptr, texture, cutSource, cutTarget,
                 SDL_Rect{static_cast<int>(std::floor(clip.x)), static_cast<int>(std::floor(clip.y)),
                          static_cast<int>(std::ceil(clip.x + clip.width) - std::floor(clip.x)),
                          static_cast<int>(std::ceil(clip.y + clip.height) - std::floor(clip.y))},
                 SDL_Color{Channel(tint.r), Channel(tint.g), Channel(tint.b), Channel(tint.a)}});
  list.AddCallback(RunSpriteCopy, &copy);
}

void ForgetSpriteCopies() { Copies().clear(); }

void RenderDrawData(SDL_Renderer* renderer, const ImDrawData& data) {
  SDL_Rect oldClip;
  SDL_RenderGetClipRect(renderer, &oldClip);
  CurrentRenderer() = renderer;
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
  CurrentRenderer() = nullptr;
  ForgetSpriteCopies();
}

}  // namespace engine::detail
