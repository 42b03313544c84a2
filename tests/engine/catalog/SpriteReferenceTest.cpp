/*
 * Checks references that load a single sprite, either a plain one or one picked from an atlas by
 * its sub-object name. A reference holds at most one load: LoadAsset fills it, further loads are
 * refused, and ReleaseAsset frees it for the next. Failures come back as finished operations with
 * an error text, so the tests pump each handle with Finish before reading it.
 */
#include <gtest/gtest.h>

#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/SpriteReference.h"
#include "tests/engine/catalog/CatalogFixture.h"

namespace catalogtest {
namespace {

using engine::ContentCatalog;
using engine::OperationStatus;
using engine::SpriteReference;

class CatalogSpriteReference : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    BuildStandard();
    Configure();
    InitializeOrFail();
  }
};

TEST_F(CatalogSpriteReference, AnAtlasReferenceLoadsTheSpriteNamedByItsSubObject) {
  SpriteReference icons("icons");
  icons.SetSubObjectName("right");
  auto load = icons.LoadAsset();
  EXPECT_TRUE(icons.IsValid());
  EXPECT_TRUE(icons.OperationHandle() == load);
  ASSERT_TRUE(Finish(load));
  ASSERT_TRUE(load.Succeeded()) << load.Error();
  EXPECT_EQ(load.Result()->name, "right");

  auto second = icons.LoadAsset();
  ASSERT_TRUE(Finish(second));
  EXPECT_NE(second.Error().find("already holds a load"), std::string::npos) << second.Error();
  ContentCatalog::Release(second);

  icons.ReleaseAsset();
  EXPECT_FALSE(icons.IsValid());
  // The local handle refers to the load the reference held, so releasing through the reference
  // ends it too.
  EXPECT_FALSE(load.IsValid());
  icons.SetSubObjectName("left");
  auto left = icons.LoadAsset();
  ASSERT_TRUE(Finish(left));
  EXPECT_EQ(left.Result()->name, "left");
  icons.ReleaseAsset();
  // Zero covers all three loads, the refused one included, which is why that one was released
  // separately.
  EXPECT_EQ(ContentCatalog::OperationCount(), 0u);
}

TEST_F(CatalogSpriteReference, APlainSpriteReferenceAndAnEmptyOne) {
  SpriteReference logo("logo");
  auto load = logo.LoadAsset();
  ASSERT_TRUE(Finish(load));
  EXPECT_EQ(load.Result()->name, "logo");

  SpriteReference empty;
  EXPECT_FALSE(empty.RuntimeKeyIsValid());
  auto none = empty.LoadAsset();
  ASSERT_TRUE(Finish(none));
  EXPECT_EQ(none.Status(), OperationStatus::Failed);
  EXPECT_NE(none.Error().find("holds no asset"), std::string::npos) << none.Error();
  // A failed load on an empty reference is not held by it, so the release that follows finds
  // nothing to give back.
  EXPECT_FALSE(empty.IsValid());
  empty.ReleaseAsset();  // nothing held: a warning, no harm
  EXPECT_FALSE(ConsoleWarnings().empty());
}

}  // namespace
}  // namespace catalogtest
