// Scenes through the catalog: single-mode loads of registered engine scenes, activation, and the
// scene reference that holds its load.
#include <gtest/gtest.h>

#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/SceneReference.h"
#include "engine/core/Object.h"
#include "engine/core/Scenes.h"
#include "tests/engine/catalog/CatalogFixture.h"

namespace catalogtest {
namespace {

using engine::CatalogKey;
using engine::ContentCatalog;
using engine::OperationStatus;
using engine::SceneLoadMode;
using engine::Scenes;

// Each test starts with MainScene registered and the catalog initialised. NextScene stays
// unregistered, so the test that loads it can first see the refusal. A scene's callback creates
// one named root object, and finding that object is how the tests tell that the engine has really
// loaded the scene.
class CatalogScene : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Scenes::Register("MainScene", [] { engine::Object::Create("main root"); });
    BuildStandard();
    Configure();
    InitializeOrFail();
  }
};

TEST_F(CatalogScene, ALoadReplacesTheOpenSceneAndIsDoneWhenTheEngineHasLoadedIt) {
  // Stands for the content of the scene open before. A single-mode load has to remove it, so its
  // absence later shows the replacement.
  engine::Object::Create("boot object");
  auto load = ContentCatalog::LoadScene(CatalogKey("Scenes/Main"), SceneLoadMode::Single, true, 100);
  engine::Engine::Step();  // the catalog asks the engine for the scene; it loads after the hooks
  // After one step the engine has already swapped the objects, yet the handle is still open: the
  // catalog notices the finished load only in its own next step. Code that waits on the handle
  // therefore runs a frame after the new scene's objects exist.
  EXPECT_FALSE(load.IsDone());
  EXPECT_EQ(engine::FindObject("boot object"), nullptr);
  EXPECT_NE(engine::FindObject("main root"), nullptr);
  engine::Engine::Step();  // the catalog sees the load done
  ASSERT_TRUE(load.IsDone());
  ASSERT_TRUE(load.Succeeded()) << load.Error();
  EXPECT_EQ(load.Result().SceneName(), "MainScene");
  EXPECT_EQ(Scenes::LoadedName(), "MainScene");
  EXPECT_EQ(engine::FindObject("boot object"), nullptr);
  EXPECT_NE(engine::FindObject("main root"), nullptr);
}

TEST_F(CatalogScene, WithoutActivateOnLoadTheSceneWaitsForActivate) {
  auto load = ContentCatalog::LoadScene(CatalogKey("Scenes/Main"), SceneLoadMode::Single, false);
  // With activation held back the handle finishes while the engine has loaded nothing. The extra
  // step below shows that the load is really waiting and not just one frame late.
  ASSERT_TRUE(Finish(load));
  ASSERT_TRUE(load.Succeeded()) << load.Error();
  engine::Engine::Step();
  EXPECT_EQ(Scenes::LoadCount(), 0);
  auto activation = load.Result().Activate();
  // A second call returns the same operation, so asking twice cannot start a second engine load.
  EXPECT_EQ(load.Result().Activate(), activation);  // asked once
  engine::Engine::Step();
  EXPECT_TRUE(activation->Succeeded());
  EXPECT_EQ(Scenes::LoadedName(), "MainScene");
}

TEST_F(CatalogScene, ARemoteSceneIsDownloadedFirstAndMustBeRegistered) {
  // Fails because no scene is registered under the name the catalog gives. The error names both
  // the scene and its key, and the same key loads once the name is registered.
  auto unknown = ContentCatalog::LoadScene(CatalogKey("Scenes/Next"));
  ASSERT_TRUE(Finish(unknown));
  EXPECT_EQ(unknown.Status(), OperationStatus::Failed);
  EXPECT_NE(unknown.Error().find("NextScene of Scenes/Next is not registered"), std::string::npos)
      << unknown.Error();
  ContentCatalog::Release(unknown);

  Scenes::Register("NextScene", [] { engine::Object::Create("next root"); });
  auto next = ContentCatalog::LoadScene(CatalogKey("Scenes/Next"));
  ASSERT_TRUE(Finish(next));
  ASSERT_TRUE(next.Succeeded()) << next.Error();
  EXPECT_NE(engine::FindObject("next root"), nullptr);
  // Counted over both loads, the failed one and the retry, so the bundle is requested only once in
  // all.
  EXPECT_EQ(Server().RequestCount("/code.bundle"), 1u);
}

TEST_F(CatalogScene, ASceneReferenceHoldsItsLoadUntilUnloaded) {
  engine::SceneReference main("Scenes/Main");
  EXPECT_FALSE(main.IsValid());
  auto load = main.LoadScene(SceneLoadMode::Single, true, 100);
  EXPECT_TRUE(main.IsValid());
  EXPECT_TRUE(main.OperationHandle() == load);
  // The reference holds one load at a time. The second call yields its own failed operation, which
  // needs its own release, and leaves the first load to succeed.
  auto twice = main.LoadScene();
  ASSERT_TRUE(Finish(load));
  ASSERT_TRUE(Finish(twice));
  EXPECT_TRUE(load.Succeeded()) << load.Error();
  EXPECT_NE(twice.Error().find("already holds a load"), std::string::npos) << twice.Error();
  ContentCatalog::Release(twice);

  auto unload = main.UnloadScene();
  // Unloading empties the reference and invalidates the caller's copy of the handle within the
  // call, but the unload operation itself completes only in the next step. That leaves time to add
  // the callback.
  EXPECT_FALSE(main.IsValid());
  EXPECT_FALSE(load.IsValid());
  EXPECT_FALSE(unload.IsDone());
  bool unloaded = false;
  unload.AddCompleted([&](const auto& h) { unloaded = h.Succeeded(); });
  engine::Engine::Step();
  EXPECT_TRUE(unloaded);

  auto again = main.LoadScene();  // free to load again
  ASSERT_TRUE(Finish(again));
  EXPECT_TRUE(again.Succeeded()) << again.Error();

  // An empty reference reports through its operations: the unload error arrives in the callback,
  // the load error on the handle. The unload text is compared only after Finish, so it may arrive
  // at the call or during the steps.
  engine::SceneReference empty;
  std::string unloadError;
  empty.UnloadScene().AddCompleted([&](const auto& h) { unloadError = h.Error(); });
  auto none = empty.LoadScene();
  ASSERT_TRUE(Finish(none));
  EXPECT_NE(unloadError.find("not valid"), std::string::npos) << unloadError;
  EXPECT_NE(none.Error().find("holds no scene"), std::string::npos) << none.Error();
}

}  // namespace
}  // namespace catalogtest
