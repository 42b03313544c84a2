// The localized image: the locale's text for its key is the sprite key, and it follows the locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Locale/Localization.h"
#include "Locale/LocalizedImage.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Resources.h"
#include "engine/ui/Widgets.h"
#include "tests/Locale/SpriteBinderFixture.h"

namespace Wrenfel::Locale {
namespace {

using ::testing::IsEmpty;

class LocalizedImageTest : public spritetest::SpriteBinderTest {
 protected:
  void SetUp() override {
    SpriteBinderTest::SetUp();
    ShipLocales(
        {{"Locales/en.json", R"({"Flag": "en", "Banner": "star", "Exit": "signs[exit]", "Blank": null})"},
         {"Locales/de.json", R"({"Flag": "de", "Banner": "moon", "Exit": "signs[exit]"})"},
         {"Locales/fr.json", R"({"Banner": "star"})"}});
  }

  // A flag image: its keys name sprites of the "flags" atlas.
  LocalizedImage* Flag(bool active = true) {
    auto* image = Binder<LocalizedImage>("Flag", active);
    image->SpriteReference = engine::SpriteReference("flags");
    return image;
  }
  static bool Shows(const LocalizedImage* image, const std::string& sprite) {
    return SpriteName(image->Target()) == sprite && image->Target()->Enabled();
  }
};

TEST_F(LocalizedImageTest, FollowsTheLocaleAndHidesWhenTheKeyIsMissing) {
  Localization::SetLocaleCode("en");
  auto* flag = Flag();
  flag->SetKey("Flag");
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "en"); }));
  // An atlas-form text is loaded by key even though the image holds an atlas reference.
  auto* exit = Binder<LocalizedImage>("Exit");
  exit->SpriteReference = engine::SpriteReference("flags");
  exit->SetKey("Exit");
  ASSERT_TRUE(StepUntil([&] { return Shows(exit, "exit"); }));

  Localization::SetLocaleCode("de");
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "de"); }));
  EXPECT_EQ(flag->SpriteKey(), "de");

  Localization::SetLocaleCode("fr");  // no "Flag" in French
  EXPECT_EQ(flag->Target()->GetSprite(), nullptr);
  EXPECT_FALSE(flag->Target()->Enabled());
  EXPECT_EQ(flag->SpriteKey(), "");
  StepFrames(3);
  EXPECT_EQ(flag->Target()->GetSprite(), nullptr);
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(LocalizedImageTest, AKeyWithoutTextHidesTheImage) {
  Localization::SetLocaleCode("en");
  auto* flag = Flag();
  flag->SetKey("Flag");
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "en"); }));
  flag->SetKey("Blank");
  EXPECT_EQ(flag->Target()->GetSprite(), nullptr);
  EXPECT_FALSE(flag->Target()->Enabled());
}

// A template sets what the editor stores: the image (by the path of its object from the binder's
// own, "" for the same object), the sprite reference and the key.
TEST_F(LocalizedImageTest, TemplatesSetTheTargetTheReferenceAndTheKey) {
  engine::RegisterUiTypes();
  engine::ComponentTypes::Register<LocalizedImage>();
  Localization::SetLocaleCode("en");
  auto* object = engine::Instantiate(engine::ObjectTemplate::FromJson(nlohmann::json::parse(R"({
    "name": "Flag",
    "components": [ { "type": "engine.Image" },
                    { "type": "Wrenfel.Locale.LocalizedImage",
                      "fields": { "Target": "", "SpriteReference": {"assetKey": "flags"}, "key": "Flag" } } ] })")));
  auto* flag = object->GetComponent<LocalizedImage>();
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->Target(), object->GetComponent<engine::Image>());
  EXPECT_EQ(flag->SpriteReference.AssetKey(), "flags");
  EXPECT_EQ(flag->Key(), "Flag");
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "en"); }));
}

TEST_F(LocalizedImageTest, WithoutALocaleTheImageKeepsWhatItShows) {
  auto* flag = Flag();
  auto* image = flag->Target();
  auto editorSprite = std::make_shared<const engine::Sprite>(engine::Sprite{"placeholder", {}, nullptr});
  image->SetSprite(editorSprite);
  flag->SetKey("Flag");
  StepFrames(3);
  EXPECT_EQ(image->GetSprite(), editorSprite);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);

  Localization::SetLocaleCode("en");  // the event brings the first sprite
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "en"); }));
}

TEST_F(LocalizedImageTest, AKeyStoredBeforeCreationLoadsAtOnceWhenTheImageComesAlive) {
  Localization::SetLocaleCode("en");
  auto* banner = Binder<LocalizedImage>("Banner", /*active=*/false);
  banner->SetKey("Banner");
  StepFrames(2);
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 0u);

  banner->GetObject().SetActive(true);
  EXPECT_EQ(banner->SpriteKey(), "star");
  EXPECT_EQ(engine::ContentCatalog::OperationCount(), 1u);
  ASSERT_TRUE(StepUntil([&] { return Shows(banner, "star"); }));
}

TEST_F(LocalizedImageTest, ADisabledImageCatchesUpWhenEnabledAndTheSameKeyDoesNothing) {
  Localization::SetLocaleCode("en");
  auto* flag = Flag();
  flag->SetKey("Flag");
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "en"); }));

  flag->SetEnabled(false);
  Localization::SetLocaleCode("de");
  StepFrames(3);
  EXPECT_TRUE(Shows(flag, "en"));
  flag->SetEnabled(true);
  ASSERT_TRUE(StepUntil([&] { return Shows(flag, "de"); }));

  flag->Target()->SetSprite(nullptr);
  flag->SetKey("Flag");  // unchanged: no new render
  StepFrames(3);
  EXPECT_EQ(flag->Target()->GetSprite(), nullptr);

  flag->SetKey("Banner");  // "moon" is not in the atlas, so the reference's load fails
  StepFrames(3);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Canvas/Flag load sprite moon fail"});
}

}  // namespace
}  // namespace Wrenfel::Locale
