// Loads of assets and sprites, and the life of handles: callbacks, release, awaiting from tasks.
#include <gtest/gtest.h>

#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Component.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "tests/engine/catalog/CatalogFixture.h"

namespace catalogtest {
namespace {

using engine::CatalogKey;
using engine::ContentCatalog;
using engine::OperationStatus;
using engine::Sprite;
using engine::SpriteRect;
using engine::TextAsset;

// Gives each test a catalog that is ready for use, so a load started in it does not have to wait
// for the initialisation.
class CatalogLoad : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    BuildStandard();
    Configure();
    InitializeOrFail();
  }
};

TEST_F(CatalogLoad, ALabelLoadDeliversEveryAssetInCatalogOrderInTheNextFrame) {
  std::vector<std::string> events;
  // The callback runs once for each asset and the completion callback after the last of them;
  // recording both in one list makes their relative order testable.
  auto load = ContentCatalog::LoadAssets<TextAsset>(
      CatalogKey("Texts"),
      [&](const std::shared_ptr<const TextAsset>& a) { events.push_back(a->name + "=" + a->bytes); });
  load.AddCompleted(
      [&](const auto& h) { events.push_back("completed " + std::to_string(h.Result().size())); });
  // Even shipped content is not delivered inside the call, which leaves the caller time to attach
  // callbacks first.
  EXPECT_FALSE(load.IsDone());
  engine::Engine::Step();
  ASSERT_TRUE(load.Succeeded()) << load.Error();
  EXPECT_EQ(events, (std::vector<std::string>{"hello=Hello", "world=World", "completed 2"}));
  ContentCatalog::Release(load);
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

TEST_F(CatalogLoad, RemoteContentIsDownloadedBeforeItIsLoaded) {
  auto module = ContentCatalog::LoadAssets<TextAsset>(CatalogKey("HotUpdateDlls"));
  ASSERT_TRUE(Finish(module));
  ASSERT_TRUE(module.Succeeded()) << module.Error();
  EXPECT_EQ(module.Result().at(0)->name, "Game.dll");
  EXPECT_EQ(module.Result().at(0)->bytes, "game module");
  // The load had to fetch the bundle itself, so its own handle reports the bytes of that download.
  EXPECT_GT(module.GetDownloadStatus().totalBytes, 0);
  auto code = ContentCatalog::Locators()[0]->Locate(CatalogKey("code.bundle"))[0];
  // Nothing remains to be fetched: a load fills the cache just as an explicit download does.
  EXPECT_EQ(ContentCatalog::BytesToDownload(*code), 0);

  auto sprite = ContentCatalog::LoadSprite("badge");  // same bundle: no second download
  ASSERT_TRUE(Finish(sprite));
  ASSERT_TRUE(sprite.Succeeded()) << sprite.Error();
  EXPECT_EQ(Server().RequestCount("/code.bundle"), 1u);
}

TEST_F(CatalogLoad, SpritesByKeyByAtlasFormAndBySubObjectName) {
  struct Case {
    std::string key, sub;
    bool bySub;
    std::string name;
    SpriteRect rect;
  };
  // The three ways to name a sprite: its own key, the atlas key with the sprite in square
  // brackets, and the atlas key with the sprite as a separate argument. For the last two the
  // result carries the sprite's name and not that of the atlas.
  const Case cases[] = {
      {"logo", "", false, "logo", {0, 0, 24, 12}},
      {"icons[right]", "", false, "right", {16, 0, 16, 16}},
      {"icons", "left", true, "left", {0, 0, 16, 16}},
  };
  for (const auto& c : cases) {
    // The flag picks the overload, because an empty second argument would still call the form that
    // looks for an atlas.
    auto h = c.bySub ? ContentCatalog::LoadSprite(c.key, c.sub) : ContentCatalog::LoadSprite(c.key);
    ASSERT_TRUE(Finish(h)) << c.key;
    ASSERT_TRUE(h.Succeeded()) << c.key << ": " << h.Error();
    EXPECT_EQ(h.Result()->name, c.name);
    EXPECT_EQ(h.Result()->rect, c.rect) << c.key;
    ContentCatalog::Release(h);
  }
  // Keys can be numbers as well as text; the explicit type makes this the number 77, another key
  // of the logo sprite.
  auto byNumber = ContentCatalog::LoadAssets<Sprite>(CatalogKey(int64_t{77}));
  ASSERT_TRUE(Finish(byNumber));
  EXPECT_EQ(byNumber.Result().at(0)->name, "logo");
}

TEST_F(CatalogLoad, KeysThatNameNothingOfTheTypeFailWithTheReason) {
  struct Case {
    const char* what;
    // Text and sprite loads return handles of different types; the common handle type lets one
    // table hold them all, as only status and error are needed.
    std::function<engine::OperationHandle()> start;
    const char* error;
  };
  const Case cases[] = {
      {"unknown key", [] { return ContentCatalog::LoadAssets<TextAsset>(CatalogKey("missing")); },
       "No text asset under the key missing"},
      {"a sprite loaded as text", [] { return ContentCatalog::LoadAssets<TextAsset>(CatalogKey("logo")); },
       "No text asset under the key logo"},
      {"a text loaded as sprite", [] { return ContentCatalog::LoadSprite("hello"); }, "No sprite asset"},
      {"unknown sprite of an atlas", [] { return ContentCatalog::LoadSprite("icons[middle]"); },
       "The atlas icons has no sprite middle"},
      {"unknown atlas", [] { return ContentCatalog::LoadSprite("nothing[x]"); },
       "No atlas asset under the key nothing"},
      {"sub-object of a plain sprite", [] { return ContentCatalog::LoadSprite("logo", "x"); },
       "No atlas asset"},
  };
  // An unsuitable key does not throw from the load call. It comes back as a failed operation,
  // which has to be finished and released like any other.
  for (const auto& c : cases) {
    auto h = c.start();
    ASSERT_TRUE(Finish(h)) << c.what;
    EXPECT_EQ(h.Status(), OperationStatus::Failed) << c.what;
    EXPECT_NE(h.Error().find(c.error), std::string::npos) << c.what << ": " << h.Error();
    ContentCatalog::Release(h);
  }
}

TEST_F(CatalogLoad, AShippedBundleChangedAfterTheBuildIsRefused) {
  std::string bytes = ReadFile(CatalogFolder() / "local.bundle");
  // The catalog was initialised in SetUp, before this change, so the refusal must come from a
  // check made when the bundle is loaded. The size is unchanged, which leaves the digest to reveal
  // it.
  bytes[bytes.size() / 2] ^= 0x10;
  WriteFile(CatalogFolder() / "local.bundle", bytes);
  auto load = ContentCatalog::LoadAssets<TextAsset>(CatalogKey("hello"));
  ASSERT_TRUE(Finish(load));
  EXPECT_EQ(load.Status(), OperationStatus::Failed);
  EXPECT_NE(load.Error().find("local.bundle"), std::string::npos) << load.Error();
  EXPECT_NE(load.Error().find("does not match the catalog: sha256"), std::string::npos) << load.Error();
}

TEST_F(CatalogLoad, CompletionCallbacksRunOnceInOrderAndNeverAfterRemovalOrRelease) {
  std::vector<std::string> calls;
  auto load = ContentCatalog::LoadSprite("logo");
  load.AddCompleted([&](const auto&) { calls.push_back("first"); });
  int removed = load.AddCompleted([&](const auto&) { calls.push_back("removed"); });
  // Throws between two other listeners to show that one failure neither stops those after it nor
  // escapes from Step; it is logged as an exception instead.
  load.AddCompleted([&](const auto&) { throw std::runtime_error("listener broke"); });
  load.AddCompleted([&](const auto&) { calls.push_back("after the throw"); });
  // Removal goes by the number AddCompleted returned and must happen before the operation
  // completes.
  load.RemoveCompleted(removed);
  std::vector<std::string> exceptions;
  int listener =
      engine::Console::AddListener([&](const std::string& m, const std::string&, engine::LogType t) {
        if (t == engine::LogType::Exception) exceptions.push_back(m);
      });
  engine::Engine::Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "after the throw"}));
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("listener broke"), std::string::npos);
  // The listener holds a reference to a local variable, so it must not outlive this test.
  engine::Console::RemoveListener(listener);

  // Added once done: runs in the next frame, not inside the call.
  load.AddCompleted([&](const auto&) { calls.push_back("late"); });
  // Still the two calls from before, so adding to a finished operation ran nothing at once.
  EXPECT_EQ(calls.size(), 2u);
  engine::Engine::Step();
  EXPECT_EQ(calls.back(), "late");
  engine::Engine::Step();
  // Three calls after one more frame: the late callback ran once and was not repeated.
  EXPECT_EQ(calls.size(), 3u);
  ContentCatalog::Release(load);

  // Released before done: nothing runs, every copy is invalid, nothing is left open.
  auto released = ContentCatalog::LoadSprite("logo");
  // Copies refer to the same operation, so releasing through one of them also ends the other.
  auto copy = released;
  released.AddCompleted([&](const auto&) { calls.push_back("released"); });
  ContentCatalog::Release(released);
  engine::Engine::Step();
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_FALSE(copy.IsValid());
  // A handle without an operation answers with neutral values, so code holding an old copy can
  // still ask it.
  EXPECT_EQ(copy.Status(), OperationStatus::None);
  EXPECT_EQ(copy.Result(), nullptr);
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);

  ContentCatalog::Release(copy);  // a second release only warns
  ASSERT_FALSE(ConsoleWarnings().empty());
  EXPECT_NE(ConsoleWarnings().back().find("not valid"), std::string::npos);
}

// Records the frame in which its task continues and the sprite it found, so the test can compare
// both after one step.
class Awaiter : public engine::Component {
 public:
  // The handle is taken by value because the coroutine goes on after the call has returned; its
  // own copy is kept with the suspended task, where a reference might dangle.
  engine::Task<> Await(engine::CatalogHandle<std::shared_ptr<const Sprite>> h) {
    co_await h;
    resumedFrame = engine::Time::FrameCount();
    // A load that failed or was released has no sprite, and then the name stays empty.
    name = h.Result() ? h.Result()->name : "";
  }
  uint64_t resumedFrame = 0;
  std::string name;
};

TEST_F(CatalogLoad, ATaskAwaitingAHandleResumesInTheFrameTheLoadFinishes) {
  auto* awaiter = engine::Object::Create("awaiter")->AddComponent<Awaiter>();
  auto load = ContentCatalog::LoadSprite("icons[left]");
  // Read before the step, so the load's completion in the next frame corresponds to this number
  // plus one. A task resumed one frame late would show plus two.
  uint64_t started = engine::Time::FrameCount();
  awaiter->StartTask(awaiter->Await(load));
  engine::Engine::Step();
  EXPECT_EQ(awaiter->resumedFrame, started + 1);
  EXPECT_EQ(awaiter->name, "left");
}

}  // namespace
}  // namespace catalogtest
