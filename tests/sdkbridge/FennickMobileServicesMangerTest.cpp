// The services reply receiver: every reply's line and event.
#include <gtest/gtest.h>

#include "BridgeTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/MessageQueue.h"
#include "sdkbridge/FennickMobileServicesBase.h"

namespace {

using bridgetest::Calls;
using bridgetest::Record;
using S = FennickMobileServicesManger;

// Posts replies by object and message name through the engine's message queue and checks the
// console line and event each one produces, with no service involved. Each test first calls
// InitManager so that the receiver exists, then subscribes with Record and steps a frame to
// deliver what was posted. The table links a message name to its event through a pointer to
// member, since the receiver is created only inside the tests.
struct ReplyCase {
  const char* message;
  S::ReplyEvent S::*event;
  const char* line;  // nullptr: no line
};

// The spellings are exact and not always parallel: the message UserSync writes the line userSync.
const ReplyCase kReplies[] = {
    {"LoginStatus", &S::LoginStatusEvent, "LoginStatus"},
    {"ChannelpayGetAppVersion", &S::ChannelpayGetAppVersionResponsesEvent, "ChannelpayGetAppVersion"},
    {"ConfigSync", &S::ConfigSyncResponsesEvent, "ConfigSync"},
    {"UserLogin", &S::UserLoginResponsesEvent, "UserLogin"},
    {"UserSync", &S::UserSyncResponsesEvent, "userSync"},
    {"UserHeartbeat", &S::UserHeartbeatResponsesEvent, "UserHeartbeat"},
    {"UserUploadScore", &S::UserUploadScoreResponsesEvent, "UserUploadScore"},
    {"UserGetUserRank", &S::UserGetUserRankResponsesEvent, "UserGetUserRank"},
    {"GetActivitiesWithChannel", &S::GetActivitiesWithChannelkEvent, nullptr},
    {"GameAnoncementsWithChannel", &S::GameAnoncementsWithChannelEvent, nullptr},
    {"feedBackSubmitComplected", &S::MfeedBackSubmitEvent, nullptr},
    {"GamekeyinfoUpload", &S::GamekeyinfoUploadEvent, nullptr},
    {"Serverinfo", &S::ServerinfoEvent, nullptr},
};

class FennickMobileServicesMangerTest : public bridgetest::BridgeTest {};

TEST_F(FennickMobileServicesMangerTest, EveryReplyWritesItsLineAndRaisesItsEventWithTheTextUnchanged) {
  FennickMobileServicesBase::InitManager();
  S& receiver = *S::Instance();
  for (const auto& c : kReplies) {
    SCOPED_TRACE(c.message);
    TakeLines();
    Calls calls;
    // The id is kept so the handler can be removed before calls goes out of scope at the end of
    // the iteration.
    int id = Record(receiver, c.event, calls);
    // The receiver does not translate codes, so 4003 must arrive as it was posted.
    const std::string reply = std::string("{\"code\":4003,\"data\":\"") + c.message + "\"}";
    engine::MessageQueue::Post("FennickMobileServices", c.message, reply);
    // An empty reply still counts: it writes the line again and raises the event with empty text.
    engine::MessageQueue::Post("FennickMobileServices", c.message, "");
    engine::Engine::Step();
    (receiver.*c.event) -= id;
    EXPECT_EQ(calls, (Calls{reply, ""}));
    const auto lines = TakeLines();
    // Two messages were posted, so the line appears twice, or not at all for nullptr.
    EXPECT_EQ(lines, (c.line ? std::vector<std::string>{c.line, c.line} : std::vector<std::string>{}));
    EXPECT_EQ(Count(engine::LogType::Warning), 0u);
  }
}

TEST_F(FennickMobileServicesMangerTest, AReplyWithoutSubscriberIsDroppedAfterItsLine) {
  FennickMobileServicesBase::InitManager();
  S& receiver = *S::Instance();
  // Posted and delivered before anyone subscribes.
  engine::MessageQueue::Post("FennickMobileServices", "ConfigSync", "early");
  engine::Engine::Step();
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"ConfigSync"});
  Calls calls;
  Record(receiver, &S::ConfigSyncResponsesEvent, calls);
  // A reply that had been kept for later subscribers would show up in this extra frame.
  engine::Engine::Step();
  EXPECT_TRUE(calls.empty());
}

TEST_F(FennickMobileServicesMangerTest, TheTwoFeedbackEventsBelongToTheObjectAddressed) {
  // This one call has to provide both receivers, since both instances are dereferenced below.
  FennickMobileBase::InitManager();
  Calls bridge, services;
  Record(*FennickMobileManger::Instance(), &FennickMobileManger::MfeedBackSubmitEvent, bridge);
  Record(*S::Instance(), &S::MfeedBackSubmitEvent, services);
  // Both objects receive the same message name, so the differing texts "s" and "b" reveal a reply
  // that reached the wrong one.
  engine::MessageQueue::Post("FennickMobileServices", "feedBackSubmitComplected", "s");
  engine::MessageQueue::Post("FennickMobile", "feedBackSubmitComplected", "b");
  engine::Engine::Step();
  EXPECT_EQ(bridge, Calls{"b"});
  EXPECT_EQ(services, Calls{"s"});
}

}  // namespace
