// The client component: tokens from a template, one instance per token, the default instance.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Resources.h"
#include "tests/engine/analytics/AnalyticsTestSupport.h"

namespace {

using engine::analytics::AnalyticsClient;
using engine::analytics::ReportMode;
using engine::analytics::ZoneOffsetMinutes;

// Covers the client component's two routes to a token list: FromTemplate parses one from a JSON
// resource, while the inherited MakeClient fills Tokens in code and leaves the call to Initialize
// to the test. Initialize then binds the tokens to instances that are looked up by app identifier.
class AnalyticsClientTest : public analyticstest::AnalyticsTest {
 protected:
  // Each call overwrites the same Analytics.json, so one test can load several templates in turn.
  // Null means the template did not load, hence the callers' ASSERT before they use the object.
  engine::Object* FromTemplate(const std::string& json) {
    engine::analytics::RegisterAnalyticsTypes();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadTemplate reads it.
    std::ofstream(ResourcesFolder() / "Analytics.json") << json;
    auto t = engine::Resources::LoadTemplate("Analytics");
    return t ? engine::Instantiate(*t) : nullptr;
  }
};

TEST_F(AnalyticsClientTest, TokensComeFromTheTemplateAndBadOnesAreTemplateErrors) {
  auto* object = FromTemplate(R"({"name": "Analytics", "components": [{
      "type": "engine.analytics.AnalyticsClient",
      "fields": {"tokens": [{"appId": "", "serverUrl": "https://a.example", "mode": "debug", "timeZone": "-03:00"},
                            {"appId": "second", "serverUrl": "http://b.example"}]}}]})");
  ASSERT_NE(object, nullptr);
  auto* client = object->GetComponent<AnalyticsClient>();
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->Tokens.size(), 2u);
  EXPECT_EQ(client->Tokens[0].serverUrl, "https://a.example");
  EXPECT_EQ(client->Tokens[0].mode, ReportMode::Debug);
  EXPECT_EQ(client->Tokens[0].timeZone, "-03:00");
  EXPECT_EQ(client->Tokens[1].appId, "second");
  // The second token names no mode, so this is the default.
  EXPECT_EQ(client->Tokens[1].mode, ReportMode::Normal);

  // In turn: an object where the list belongs, an unknown mode, an unknown zone, and a number
  // where a string belongs.
  for (const char* fields :
       {R"({"tokens": {"appId": ""}})", R"({"tokens": [{"mode": "loud"}]})",
        R"({"tokens": [{"timeZone": "Mars/Olympus"}]})", R"({"tokens": [{"appId": 7}]})"}) {
    SCOPED_TRACE(fields);
    // Made anew for each case, so the count of one error below belongs to this template alone.
    engine::testing::ConsoleCapture console;
    auto* other = FromTemplate(
        std::string(R"({"components": [{"type": "engine.analytics.AnalyticsClient", "fields": )") + fields +
        "}]}");
    ASSERT_NE(other, nullptr);
    // The component stays, without a half-read token list.
    ASSERT_NE(other->GetComponent<AnalyticsClient>(), nullptr);
    EXPECT_TRUE(other->GetComponent<AnalyticsClient>()->Tokens.empty());
    EXPECT_EQ(console.Count(engine::LogType::Error, "AnalyticsClient"), 1u);
  }
}

TEST_F(AnalyticsClientTest, ZoneTexts) {
  struct Case {
    const char* text;
    std::optional<int> minutes;
  };
  // The sign covers hours and minutes alike: "-03:30" is -(3 * 60 + 30) = -210. "+14" still passes
  // as 840 but "+14:30" does not; a single hour digit, a missing sign, 60 minutes or a region name
  // gives no value.
  for (const Case& c :
       {Case{"UTC", 0}, Case{"Z", 0}, Case{"+08:00", 480}, Case{"-03:30", -210}, Case{"+14", 840},
        Case{"+14:30", std::nullopt}, Case{"+8", std::nullopt}, Case{"08:00", std::nullopt},
        Case{"+08:60", std::nullopt}, Case{"Europe/Paris", std::nullopt}}) {
    EXPECT_EQ(ZoneOffsetMinutes(c.text), c.minutes) << c.text;
  }
  EXPECT_TRUE(ZoneOffsetMinutes("").has_value());  // the device's own
}

TEST_F(AnalyticsClientTest, EachTokenBindsAnInstanceOfItsOwnAndTheFirstIsTheDefault) {
  analyticstest::Ingestion first, second;
  engine::testing::ConsoleCapture console;
  // The third token repeats "side": it must be reported once and must not disturb the second.
  auto* client = MakeClient({analyticstest::Token(first.Address(), "main"),
                             analyticstest::Token(second.Address(), "side"),
                             analyticstest::Token(second.Address(), "side")});
  // The default instance exists before Initialize, while a named one does not.
  auto* before = AnalyticsClient::Default();
  EXPECT_EQ(AnalyticsClient::Instance("side"), nullptr);
  client->Initialize();
  EXPECT_EQ(console.Count(engine::LogType::Error, "repeats the app identifier \"side\""), 1u);

  // Initialize binds the existing default to the first token instead of replacing it, so a pointer
  // taken earlier stays good, and both "" and "main" lead to it.
  EXPECT_EQ(AnalyticsClient::Default(), before);
  EXPECT_EQ(AnalyticsClient::Instance(""), before);
  EXPECT_EQ(AnalyticsClient::Instance("main"), before);
  auto* side = AnalyticsClient::Instance("side");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(AnalyticsClient::Instance("nobody"), nullptr);

  AnalyticsClient::Default()->Track("to-main");
  side->Track("to-side");
  // The instances upload to separate servers, so the wait ends only when both queues are empty.
  ASSERT_TRUE(StepUntil([&] { return before->PendingEvents() + side->PendingEvents() == 0; }));
  EXPECT_EQ(first.EventNames(), (std::vector<std::string>{"to-main"}));
  EXPECT_EQ(second.EventNames(), (std::vector<std::string>{"to-side"}));
  EXPECT_EQ(second.Batches().at(0)["app_id"], "side");
}

TEST_F(AnalyticsClientTest, WithoutTokensOrWithAServerThatIsNoAddressEventsWait) {
  // Becomes the HTTP client's backend on construction, so a batch sent to whatever address would
  // show in Attempts.
  analyticstest::StandInIngestion ingestion;
  engine::testing::ConsoleCapture console;
  MakeClient({})->Initialize();
  EXPECT_EQ(console.Count(engine::LogType::Error, "has no token"), 1u);
  MakeClient({analyticstest::Token("ftp://files.example")})->Initialize();
  EXPECT_EQ(console.Count(engine::LogType::Error, "is not an http(s) address"), 1u);
  AnalyticsClient::Default()->Track("kept");
  // Gives an upload that should not happen frames in which to show itself; the event must still be
  // pending afterwards.
  StepFrames(20);
  EXPECT_EQ(ingestion.Attempts(), 0u);
  EXPECT_FALSE(AnalyticsClient::Default()->IsBound());
  EXPECT_EQ(AnalyticsClient::Default()->PendingEvents(), 1u);
}

}  // namespace
