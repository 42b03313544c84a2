// The sprite binder against content built by the content build tool: which load a key starts,
// that replaced loads never reach the image, and what release, hide and failure do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Locale/ImageSpriteLoader.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Resources.h"
#include "engine/ui/Widgets.h"
#include "tests/Locale/SpriteBinderFixture.h"

namespace Wrenfel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ImageSpriteLoaderTest : public spritetest::SpriteBinderTest {
 protected:
  static bool Shows(const ImageSpriteLoader* binder, const std::string& sprite) {
    return SpriteName(binder->Target()) == sprite && binder->Target()->Enabled();
  }
};

TEST_F(ImageSpriteLoaderTest, AKeySetBeforeCreationIsLoadedByTheCreationCall) {
  auto* binder = Binder<ImageSpriteLoader>("Icon", /*active=*/false);
  binder->SetSpriteKey("star");
  EXPECT_EQ(binder->SpriteKey(), "star");
  StepFrames(3);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);
  EXPECT_EQ(binder->Target()->GetSprite(), nullptr);

  binder->GetObject().SetActive(true);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u);
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "star"); }));
  EXPECT_EQ(binder->SpriteKey(), "star");
}

TEST_F(ImageSpriteLoaderTest, TheSameKeyAgainStartsNoSecondLoad) {
  auto* binder = Binder<ImageSpriteLoader>();
  binder->SetSpriteKey("star");
  binder->SetSpriteKey("star");
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u);
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "star"); }));
  binder->SetSpriteKey("star");
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u);
}

TEST_F(ImageSpriteLoaderTest, AReplacedLoadNeverReachesTheImage) {
  auto* binder = Binder<ImageSpriteLoader>();
  // A local load replaced before it completed.
  binder->SetSpriteKey("star");
  binder->SetSpriteKey("moon");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "moon"); }));

  // A remote load still downloading, replaced by a local one: the download's end changes nothing.
  auto server = HoldRemote();
  binder->SetSpriteKey("sun");
  ASSERT_TRUE(StepUntil([&] { return server->WaitingCount("far.bundle") == 1; },
                        "the remote bundle's request", {100, {}}));
  binder->SetSpriteKey("star");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "star"); }));
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u);
  // Whether the replaced load still downloads or has let its download go, the bundle arriving
  // now changes nothing.
  server->Answer("far.bundle", 200, RemoteFile("far.bundle"));
  ASSERT_TRUE(StepUntil([&] { return server->ActiveCount() == 0; }, "the end of the download", {100, {}}));
  StepFrames(10);
  EXPECT_TRUE(Shows(binder, "star"));
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(ImageSpriteLoaderTest, WithAnAtlasReferenceKeysNameItsSpritesExceptTheCatalogsAtlasForm) {
  auto* binder = Binder<ImageSpriteLoader>();
  binder->SpriteReference = engine::SpriteReference("flags");

  binder->SetSpriteKey("de");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "de"); }));
  EXPECT_TRUE(binder->SpriteReference.IsValid());
  EXPECT_EQ(binder->SpriteReference.SubObjectName(), "de");

  // "atlas[sprite]" goes to the catalog by key, and the reference's load is released.
  binder->SetSpriteKey("signs[exit]");
  EXPECT_FALSE(binder->SpriteReference.IsValid());
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "exit"); }));

  binder->SetSpriteKey("en");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "en"); }));
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u);
}

TEST_F(ImageSpriteLoaderTest, WithoutAReferenceEveryKeyGoesToTheCatalog) {
  auto* binder = Binder<ImageSpriteLoader>();
  struct Case {
    const char* key;
    const char* shown;
  } cases[] = {{"flags[en]", "en"}, {"star", "star"}, {"flags[de]", "de"}};
  for (const auto& c : cases) {
    binder->SetSpriteKey(c.key);
    EXPECT_TRUE(StepUntil([&] { return Shows(binder, c.shown); })) << c.key;
    EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u) << c.key;
  }
}

// A template names the image by the path of its object from the binder's own, and the reference
// by its asset key, or with the name of a sprite inside the atlas.
TEST_F(ImageSpriteLoaderTest, TemplatesSetTheTargetAndTheReference) {
  engine::RegisterUiTypes();
  engine::ComponentTypes::Register<ImageSpriteLoader>();
  auto* object = engine::Instantiate(engine::ObjectTemplate::FromJson(nlohmann::json::parse(R"({
    "name": "Panel",
    "components": [ { "type": "engine.Image" },
                    { "type": "Wrenfel.ImageSpriteLoader",
                      "fields": { "Target": "Frame/Icon", "SpriteReference": "flags" } } ],
    "children": [ { "name": "Frame", "children": [ { "name": "Icon", "components": [ { "type": "engine.Image" } ] } ] },
                  { "name": "Other",
                    "components": [ { "type": "engine.Image" },
                                    { "type": "Wrenfel.ImageSpriteLoader",
                                      "fields": { "SpriteReference": { "assetKey": "signs", "subObjectName": "exit" } } } ] } ] })")));
  auto* binder = object->GetComponent<ImageSpriteLoader>();
  ASSERT_NE(binder, nullptr);
  auto* icon = object->GetTransform().Find("Frame")->Find("Icon")->GetObject().GetComponent<engine::Image>();
  EXPECT_EQ(binder->Target(), icon);
  EXPECT_EQ(binder->SpriteReference.AssetKey(), "flags");
  binder->SetSpriteKey("de");
  EXPECT_TRUE(StepUntil([&] { return Shows(binder, "de"); }));

  auto& other = object->GetTransform().Find("Other")->GetObject();
  auto* second = other.GetComponent<ImageSpriteLoader>();
  EXPECT_EQ(second->Target(), nullptr);  // no Target field: the editor's empty reference
  EXPECT_EQ(second->SpriteReference.AssetKey(), "signs");
  EXPECT_EQ(second->SpriteReference.SubObjectName(), "exit");
}

TEST_F(ImageSpriteLoaderTest, AnEmptyKeyReleasesEveryLoadAndHidesTheImage) {
  auto* binder = Binder<ImageSpriteLoader>();
  binder->SpriteReference = engine::SpriteReference("flags");
  binder->SetSpriteKey("de");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "de"); }));

  binder->SetSpriteKey("");
  EXPECT_EQ(binder->Target()->GetSprite(), nullptr);
  EXPECT_FALSE(binder->Target()->Enabled());
  EXPECT_FALSE(binder->SpriteReference.IsValid());
  EXPECT_EQ(binder->SpriteKey(), "");
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);

  // A running load is dropped as well.
  binder->SetSpriteKey("star");
  binder->SetSpriteKey("");
  StepFrames(5);
  EXPECT_EQ(binder->Target()->GetSprite(), nullptr);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);
}

TEST_F(ImageSpriteLoaderTest, DestructionReleasesTheLoadsButLeavesTheImage) {
  auto* binder = Binder<ImageSpriteLoader>();
  auto* image = binder->Target();
  binder->SetSpriteKey("star");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "star"); }));

  engine::DestroyImmediate(binder);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);
  EXPECT_EQ(SpriteName(image), "star");
  EXPECT_TRUE(image->Enabled());

  // A load still running when its component goes is released too.
  auto* other = Binder<ImageSpriteLoader>("Other");
  other->SetSpriteKey("moon");
  auto* otherImage = other->Target();
  engine::DestroyImmediate(other);
  StepFrames(5);
  EXPECT_EQ(otherImage->GetSprite(), nullptr);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);
}

TEST_F(ImageSpriteLoaderTest, AFailedLoadIsLoggedKeepsTheKeyAndLeavesTheImage) {
  auto* binder = Binder<ImageSpriteLoader>();
  binder->SetSpriteKey("star");
  ASSERT_TRUE(StepUntil([&] { return Shows(binder, "star"); }));
  TakeErrors();

  binder->SetSpriteKey("comet");
  StepFrames(3);
  EXPECT_THAT(TakeErrors(), ElementsAre("Canvas/Icon load sprite comet fail"));
  EXPECT_TRUE(Shows(binder, "star"));

  binder->SetSpriteKey("comet");  // the same key: no new attempt
  StepFrames(3);
  EXPECT_THAT(TakeErrors(), IsEmpty());

  binder->SpriteReference = engine::SpriteReference("flags");
  binder->SetSpriteKey("fr");  // no such sprite in the atlas
  StepFrames(3);
  EXPECT_THAT(TakeErrors(), ElementsAre("Canvas/Icon load sprite fr fail"));
  binder->SetSpriteKey("en");
  EXPECT_TRUE(StepUntil([&] { return Shows(binder, "en"); }));
}

TEST_F(ImageSpriteLoaderTest, TheBinderRequiresAnImageAndAllowsOnePerObject) {
  auto* object = engine::Object::Create("Bare");
  ASSERT_NE(engine::AddComponentByRules<ImageSpriteLoader>(*object), nullptr);
  EXPECT_NE(object->GetComponent<engine::Image>(), nullptr);
  EXPECT_EQ(engine::AddComponentByRules<ImageSpriteLoader>(*object), nullptr);
}

}  // namespace
}  // namespace Wrenfel
