// The window or headless surface, the ImGui context, and the frame's drawing in the GUI pass.
#include "engine/gui/Display.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/catalog/Assets.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Input.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/gui/GuiInternal.h"

#if WRENFEL_SANITIZED
// The session message bus library that SDL's video subsystem opens keeps one buffer for the
// process's life; LeakSanitizer is told so, and nothing else, in every program that opens a display.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace engine {
namespace {

struct PendingCapture {
  std::uint64_t frame;
  std::string path;
};

struct DisplayState {
  bool open = false;
  DisplayMode mode = DisplayMode::Headless;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // headless target
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* fontTexture = nullptr;
  ImGuiContext* context = nullptr;
  bool videoStarted = false;
  bool eventsStarted = false;  // headless: SDL's event queue alone, for what tests and scripts push
  // Key changes (scancode, down) held for a later pump: the GUI sees one change of a key per
  // frame, so a key that goes down and up between two frames still counts as pressed.
  std::vector<std::pair<int, bool>> heldKeyChanges;
  bool presentPending = false;
  bool frameOpen = false;  // ImGui's frame began in this GUI pass
  SDL_Color clear{0, 0, 0, 255};
  int refusedWidth = 0, refusedHeight = 0;  // a screen size the drawing could not take
  std::vector<PendingCapture> captures;
  struct SpriteEntry {
    std::shared_ptr<const Texture> texture;  // kept so its address is not reused
    SDL_Texture* sdl = nullptr;
    int w = 0, h = 0;
  };
  std::map<const Texture*, SpriteEntry> sprites;
};
DisplayState& D() {
  static DisplayState state;
  return state;
}

// Closes the display and forgets the clear colour, before the frame hooks it uses go.
void ResetDisplay() {
  Display::Close();
  D() = DisplayState{};
}
const ProcessState::Holder holder{"engine::Display", ProcessState::Stage::Services, &ResetDisplay};

void PumpEvents();
FrameHookSlot& EventPump() {
  static FrameHookSlot slot(PumpEvents);
  return slot;
}

int MouseButtonOf(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// The window's events, or headless the ones pushed onto SDL's queue: the same handling, so what a
// test pushes reaches the GUI as a user's input would.
void PumpEvents() {
  auto& d = D();
  if (!d.open) return;
  ImGui::SetCurrentContext(d.context);
  ImGuiIO& io = ImGui::GetIO();
  std::vector<int> changed;
  std::vector<std::pair<int, bool>> held;
  auto changeKey = [&](int scancode, bool down) {
    bool waits = std::find(changed.begin(), changed.end(), scancode) != changed.end() ||
                 std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.first == scancode; });
    if (waits) {
      held.emplace_back(scancode, down);
      return;
    }
    io.KeysDown[scancode] = down;
    changed.push_back(scancode);
  };
  for (auto [scancode, down] : std::exchange(d.heldKeyChanges, {})) changeKey(scancode, down);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        Application::Quit(0);
        break;
      case SDL_MOUSEMOTION:
        Input::MoveMouse(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = MouseButtonOf(event.button.button);
        if (button < 0) break;
        Input::MoveMouse(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
          Input::PressMouse(button);
        else
          Input::ReleaseMouse(button);
        break;
      }
      case SDL_MOUSEWHEEL:
        io.MouseWheel += static_cast<float>(event.wheel.y);
        break;
      case SDL_TEXTINPUT:
        io.AddInputCharactersUTF8(event.text.text);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool down = event.type == SDL_KEYDOWN;
        int scancode = event.key.keysym.scancode;
        if (scancode >= 0 && scancode < IM_ARRAYSIZE(io.KeysDown)) changeKey(scancode, down);
        io.KeyCtrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        io.KeyShift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        SDL_Keycode sym = event.key.keysym.sym;
        // The engine's key codes are the printable keys' ASCII values and a few controls.
        if (down && !event.key.repeat && sym > 0 && sym < 128) Input::Press(static_cast<KeyCode>(sym));
        break;
      }
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          Screen::SetSize(event.window.data1, event.window.data2);
        break;
      default:
        break;
    }
  }
  d.heldKeyChanges = std::move(held);
}

void MapEditingKeys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
}

void DestroyTarget() {
  auto& d = D();
  for (auto& [key, entry] : d.sprites)
    if (entry.sdl) SDL_DestroyTexture(entry.sdl);
  d.sprites.clear();
  if (d.fontTexture) SDL_DestroyTexture(d.fontTexture);
  d.fontTexture = nullptr;
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  d.renderer = nullptr;
  if (d.surface) SDL_FreeSurface(d.surface);
  d.surface = nullptr;
  if (d.window) SDL_DestroyWindow(d.window);
  d.window = nullptr;
}

// Makes the renderer (and the surface or window) for width x height, and the font texture.
void CreateTarget(const DisplayOptions& options) {
  auto& d = D();
  if (d.mode == DisplayMode::Window) {
    d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                options.width, options.height, SDL_WINDOW_SHOWN);
    if (!d.window) throw DisplayError(std::string("Cannot open the window: ") + SDL_GetError());
    // The software renderer draws the same pixels as the headless one, and needs no GPU.
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    SDL_StartTextInput();
  } else {
    // The software renderer's own limit, checked here rather than by an allocation that may take
    // down the process.
    constexpr int kMaxSide = 16384;
    if (options.width > kMaxSide || options.height > kMaxSide)
      throw DisplayError("Cannot make the headless surface: " + std::to_string(options.width) + " x " +
                         std::to_string(options.height) + " is over the " + std::to_string(kMaxSide) +
                         " pixels a side it takes");
    d.surface = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!d.surface) throw DisplayError(std::string("Cannot make the headless surface: ") + SDL_GetError());
    d.renderer = SDL_CreateSoftwareRenderer(d.surface);
  }
  if (!d.renderer) {
    std::string error = SDL_GetError();
    DestroyTarget();
    throw DisplayError("Cannot make the renderer: " + error);
  }
  SDL_SetRenderDrawBlendMode(d.renderer, SDL_BLENDMODE_BLEND);

  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImFontAtlas& atlas = detail::SharedFontAtlas();
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
  d.fontTexture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!d.fontTexture) {
    std::string error = SDL_GetError();
    DestroyTarget();
    throw DisplayError("Cannot make the font texture: " + error);
  }
  SDL_UpdateTexture(d.fontTexture, nullptr, pixels, w * 4);
  SDL_SetTextureBlendMode(d.fontTexture, SDL_BLENDMODE_BLEND);
  atlas.SetTexID(static_cast<ImTextureID>(d.fontTexture));
}

int TargetWidth() {
  auto& d = D();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(d.renderer, &w, &h);
  return w;
}
int TargetHeight() {
  auto& d = D();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(d.renderer, &w, &h);
  return h;
}

// The screen size changed by the app or a test: the drawing follows it.
void FollowScreenSize() {
  auto& d = D();
  int w = std::max(1, Screen::Width()), h = std::max(1, Screen::Height());
  if (w == TargetWidth() && h == TargetHeight()) return;
  if (d.window) {
    SDL_SetWindowSize(d.window, w, h);
    return;
  }
  if (w == d.refusedWidth && h == d.refusedHeight) return;
  // Textures belong to a renderer: a new surface means a new renderer and new textures.
  int oldWidth = TargetWidth(), oldHeight = TargetHeight();
  DestroyTarget();
  try {
    CreateTarget({DisplayMode::Headless, w, h, {}});
  } catch (const std::exception& e) {
    Console::Error(std::string("The drawing keeps its size: ") + e.what());
    d.refusedWidth = w;
    d.refusedHeight = h;
    CreateTarget({DisplayMode::Headless, oldWidth, oldHeight, {}});
  }
}

void BeginFrame() {
  auto& d = D();
  if (!d.open) return;
  ImGui::SetCurrentContext(d.context);
  if (d.presentPending && d.renderer) SDL_RenderPresent(d.renderer);
  d.presentPending = false;
  FollowScreenSize();

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(TargetWidth()), static_cast<float>(TargetHeight()));
  io.DeltaTime = Time::Delta() > 0 ? static_cast<float>(Time::Delta()) : 1.0f / 60;
  io.MousePos = ImVec2(Input::MouseX(), Input::MouseY());
  for (int b = 0; b < Input::kMouseButtons; ++b) io.MouseDown[b] = Input::MouseButton(b);
  ImGui::NewFrame();
  d.frameOpen = true;

  detail::StartPass();
  detail::PaintWidgets(*ImGui::GetBackgroundDrawList(), !io.WantCaptureMouse);
}

void WriteCapture(const std::string& path) {
  try {
    Display::Capture({0, 0, static_cast<float>(TargetWidth()), static_cast<float>(TargetHeight())})
        .WritePng(path);
  } catch (const std::exception& e) {
    Console::Error(std::string("The screenshot was not written: ") + e.what());
  }
}

void EndFrame() {
  auto& d = D();
  if (!d.open || !d.frameOpen) return;
  d.frameOpen = false;
  ImGui::SetCurrentContext(d.context);
  detail::FinishPass();
  ImGui::Render();

  SDL_SetRenderDrawColor(d.renderer, d.clear.r, d.clear.g, d.clear.b, 255);
  SDL_RenderSetClipRect(d.renderer, nullptr);
  SDL_RenderClear(d.renderer);
  detail::RenderDrawData(d.renderer, *ImGui::GetDrawData());
  d.presentPending = d.window != nullptr;

  std::uint64_t frame = Time::FrameCount();
  std::vector<PendingCapture> due;
  std::erase_if(d.captures, [&](PendingCapture& c) {
    if (c.frame > frame) return false;
    due.push_back(std::move(c));
    return true;
  });
  for (auto& c : due) WriteCapture(c.path);
}

// Leaves the subsystems the display started; once nothing of SDL is in use, SDL_Quit also closes
// what the video subsystem opened on the side (its message bus connection), which nothing else
// would free. Leaving the event subsystem drops what is still queued.
void StopSdl(bool video, bool events) {
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (events) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  if ((video || events) && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool DisplayServerReachable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

namespace detail {
bool GuiDrawing() { return D().open && PassState().inPass; }

SDL_Texture* SpriteTexture(const std::shared_ptr<const Texture>& texture, int& w, int& h) {
  auto& d = D();
  if (!texture || !d.renderer) return nullptr;
  auto found = d.sprites.find(texture.get());
  if (found == d.sprites.end()) {
    DisplayState::SpriteEntry entry{texture};
    try {
      RgbImage image = RgbImage::DecodePng(texture->bytes);
      // In the target's own format, so that drawing it is a plain copy, not a conversion.
      entry.sdl = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                    image.Width(), image.Height());
      if (entry.sdl) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.Width()) * image.Height() * 4, 255);
        for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i)
          for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = image.Pixels()[i * 3 + c];
        SDL_UpdateTexture(entry.sdl, nullptr, rgba.data(), image.Width() * 4);
        SDL_SetTextureBlendMode(entry.sdl, SDL_BLENDMODE_BLEND);
        entry.w = image.Width();
        entry.h = image.Height();
      }
    } catch (const std::exception& e) {
      Console::Error("The texture \"" + texture->name + "\" cannot be drawn: " + e.what());
    }
    found = d.sprites.emplace(texture.get(), std::move(entry)).first;
  }
  w = found->second.w;
  h = found->second.h;
  return found->second.sdl;
}
}  // namespace detail

void Display::Open(const DisplayOptions& options) {
  Close();
  if (options.width <= 0 || options.height <= 0) throw DisplayError("The display needs a positive size");
  auto& d = D();
  DisplayMode mode = options.mode;
  if (mode == DisplayMode::Auto)
    mode = DisplayServerReachable() ? DisplayMode::Window : DisplayMode::Headless;
  d.mode = mode;
  if (mode == DisplayMode::Window) {
    // A debug window has no business holding the screen saver off (which also goes over the
    // session's message bus).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The software renderer writes the window's own framebuffer; without this SDL would bring up
    // an OpenGL driver just to show it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw DisplayError(std::string("Cannot reach a display: ") + SDL_GetError());
    d.videoStarted = true;
  } else {
    // SDL's event queue would turn an interrupt or terminate signal into a quit event; headless,
    // the process keeps its own handling of them.
    const char* signals = SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    std::optional<std::string> before = signals ? std::optional<std::string>(signals) : std::nullopt;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    int started = SDL_InitSubSystem(SDL_INIT_EVENTS);
    if (before)
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, before->c_str());
    else
      SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    if (started != 0) throw DisplayError(std::string("Cannot start SDL's events: ") + SDL_GetError());
    d.eventsStarted = true;
    // Text typed reaches the focused field as in a window.
    SDL_StartTextInput();
  }
  try {
    CreateTarget(options);
  } catch (...) {
    StopSdl(d.videoStarted, d.eventsStarted);
    d = DisplayState{};
    throw;
  }
  d.context = ImGui::CreateContext(&detail::SharedFontAtlas());
  ImGui::SetCurrentContext(d.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  MapEditingKeys(io);
  ImGui::StyleColorsDark();
  d.open = true;
  Screen::SetSize(options.width, options.height);
  SDL_DisplayMode shown;
  if (d.window && SDL_GetWindowDisplayMode(d.window, &shown) == 0 && shown.refresh_rate > 0)
    Screen::SetRefreshRate(shown.refresh_rate);
  SetGuiPassBrackets(BeginFrame, EndFrame);
  EventPump().Ensure();
}

void Display::Close() {
  auto& d = D();
  if (!d.open) return;
  SetGuiPassBrackets(nullptr, nullptr);
  EventPump().Remove();
  detail::ForgetWidgetPress();
  detail::ForgetSpriteCopies();
  detail::PassState() = {};
  if (d.context) ImGui::DestroyContext(d.context);
  DestroyTarget();
  StopSdl(d.videoStarted, d.eventsStarted);
  SDL_Color clear = d.clear;
  d = DisplayState{};
  d.clear = clear;
}

bool Display::IsOpen() { return D().open; }
DisplayMode Display::Mode() { return D().open ? D().mode : DisplayMode::Headless; }

RgbImage Display::Capture(const Rect& rect) {
  auto& d = D();
  if (!d.open) throw std::logic_error("engine::Display::Capture: no display is open");
  int x0 = std::max(0, static_cast<int>(rect.x)), y0 = std::max(0, static_cast<int>(rect.y));
  int x1 = std::min(TargetWidth(), static_cast<int>(rect.x + rect.width));
  int y1 = std::min(TargetHeight(), static_cast<int>(rect.y + rect.height));
  RgbImage image(x1 - x0, y1 - y0);
  if (image.Width() == 0 || image.Height() == 0) return image;
  SDL_Rect area{x0, y0, image.Width(), image.Height()};
  if (SDL_RenderReadPixels(d.renderer, &area, SDL_PIXELFORMAT_RGB24, image.Pixels().data(),
                           image.Width() * 3) != 0)
    throw DisplayError(std::string("Cannot read the screen: ") + SDL_GetError());
  return image;
}

void Display::CaptureAtFrame(std::uint64_t frame, std::string path) {
  D().captures.push_back({frame, std::move(path)});
}

void Display::SetClearColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { D().clear = {r, g, b, 255}; }

void RgbImage::ReadScreen(const Rect& rect, int destX, int destY) {
  RgbImage shot = Display::Capture(rect);
  // Capture clips to the screen: the part of rect cut off on the left or the top shifts the copy.
  int shiftX = rect.x < 0 ? static_cast<int>(-rect.x) : 0,
      shiftY = rect.y < 0 ? static_cast<int>(-rect.y) : 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      int tx = destX + shiftX + x, ty = destY + shiftY + y;
      if (tx >= 0 && ty >= 0 && tx < width_ && ty < height_) Set(tx, ty, shot.At(x, y));
    }
}

}  // namespace engine
