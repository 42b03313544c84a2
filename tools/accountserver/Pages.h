#pragma once
// The reference account service's web pages: the feedback page and the leaderboard page. Every
// value from the address or the store is HTML-escaped.
#include <string>
#include <vector>

#include "tools/accountserver/AccountStore.h"

namespace accountserver {

struct FeedbackPageValues {
  std::string gameid;
  std::string gameName;
  std::string userid;
  std::string appver;
  std::string device;
  std::string lang;
};

std::string EscapeHtml(const std::string& text);
// extraData: what the user attached to feedback, newest first.
std::string FeedbackPage(const FeedbackPageValues& values, const std::vector<std::string>& extraData);
std::string LeaderboardPage(const std::string& gameName, const std::string& rankid, const std::string& userid,
                            const std::vector<RankEntry>& top, const UserRank& own);
std::string NotFoundPage(const std::string& what);

}  // namespace accountserver
