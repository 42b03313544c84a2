#pragma once
// The developer test scenes, built as the game's editor lays them out, for the player and the
// tests:
//
//   "FennickMobScene" (kBridgeTestScene), the bridge test scene:
//     "Background"  a dark image over the whole screen
//     "ScrollView"  the list's scroll view, with the grid "Content" below it
//     "Templates"   inactive; holds the template "Button" (a button; its first child "Text" has the
//                   button's face, a little smaller than a cell, and the caption)
//     "ScroolTest"  the button list over those three
//     "Ftest"       the bridge test screen
//     "Console"     LogGUI, hidden until the back-quote key
//   "FennickSplash" (kSplashScene), the brand splash: the background "FennickBg" over the whole
//     screen, the logo "FennickLogo" in the middle and LogoZoom, which opens "FennickMobScene"
//     after three seconds.
//   "SdkFucTestScene" (kFacadeTestScene), the facade test screen: "TestGui" (Sdk::TestGui, drawn
//     with the engine's GUI) and "Console" (LogGUI).
//
// The builders read the screen size when the scene loads. Main thread only.
namespace devtools {

inline constexpr const char* kBridgeTestScene = "FennickMobScene";
inline constexpr const char* kSplashScene = "FennickSplash";
inline constexpr const char* kFacadeTestScene = "SdkFucTestScene";

void BuildBridgeTestScene();
void BuildSplashScene();
void BuildFacadeTestScene();
// Registers the three scenes under their names (and the widget types).
void RegisterTestScenes();

}  // namespace devtools
