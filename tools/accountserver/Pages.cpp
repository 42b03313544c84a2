/*
 * Builds complete HTML documents as strings from values the caller passes in; nothing here queries
 * the store. Each page function assembles a body, escaping variable text as it goes, and hands it
 * to one shared frame that adds the head, the styles and the closing tags. The frame inserts the
 * body as markup, so text must already be escaped when it gets there.
 */
#include "tools/accountserver/Pages.h"

namespace accountserver {

namespace {

// lang and title are escaped here, so callers pass them raw; body is inserted unchanged. An empty
// lang becomes "en".
std::string Page(const std::string& lang, const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"" + EscapeHtml(lang.empty() ? "en" : lang) +
         "\">\n<head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
         "<title>" +
         EscapeHtml(title) +
         "</title>\n<style>body{font-family:sans-serif;margin:1em}table{border-collapse:collapse}"
         "td,th{border:1px solid #aaa;padding:.2em "
         ".6em}tr.own{font-weight:bold;background:#ffe}</style></head>\n"
         "<body>\n" +
         body + "</body>\n</html>\n";
}

// Only value is escaped. label and id go in as markup, so they must stay fixed texts like those in
// FeedbackPage.
std::string Row(const std::string& label, const std::string& id, const std::string& value) {
  return "<tr><th>" + label + "</th><td id=\"" + id + "\">" + EscapeHtml(value) + "</td></tr>\n";
}

}  // namespace

// Works in one pass over the input, so the ampersands it emits are not escaped again. Both kinds
// of quote are replaced because Page also puts a result inside a quoted attribute.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FeedbackPage(const FeedbackPageValues& values, const std::vector<std::string>& extraData) {
  std::string body = "<h1>Feedback</h1>\n<p id=\"game\">" +
                     EscapeHtml(values.gameName.empty() ? values.gameid : values.gameName) +
                     "</p>\n<table>\n" +
                     Row("Player", "userid", values.userid.empty() ? "(not signed in)" : values.userid) +
                     Row("App version", "appver", values.appver) + Row("Device", "device", values.device) +
                     Row("Language", "lang", values.lang) + "</table>\n<h2>Attached data</h2>\n";
  if (extraData.empty()) {
    body += "<p id=\"extradata-none\">Nothing attached yet.</p>\n";
  } else {
    body += "<ul id=\"extradata\">\n";
    for (const auto& content : extraData) body += "<li>" + EscapeHtml(content) + "</li>\n";
    body += "</ul>\n";
  }
  return Page(values.lang, "Feedback", body);
}

std::string LeaderboardPage(const std::string& gameName, const std::string& rankid, const std::string& userid,
                            const std::vector<RankEntry>& top, const UserRank& own) {
  std::string body = "<h1>Leaderboard " + EscapeHtml(rankid) + "</h1>\n<p id=\"game\">" +
                     EscapeHtml(gameName) + "</p>\n<p id=\"own\">";
  // Rank 3 of 40 with score 900 gives "Your rank: 3 of 40, score 900"; rank 0 takes the other
  // branch, so a total is not shown without a rank.
  body += own.rank > 0 ? "Your rank: " + std::to_string(own.rank) + " of " + std::to_string(own.total) +
                             ", score " + std::to_string(own.score)
                       : std::string("No score of yours yet");
  body += "</p>\n<table id=\"ranking\">\n<tr><th>Rank</th><th>Player</th><th>Score</th></tr>\n";
  for (const auto& entry : top) {
    // Compares the raw ids, before any escaping. A user outside the top list gets no highlighted
    // row, only the line above the table.
    body += entry.userid == userid ? "<tr class=\"own\">" : "<tr>";
    body += "<td>" + std::to_string(entry.rank) + "</td><td>" +
            EscapeHtml(entry.name.empty() ? entry.userid : entry.name) + "</td><td>" +
            std::to_string(entry.score) + "</td></tr>\n";
  }
  body += "</table>\n";
  return Page("en", "Leaderboard", body);
}

std::string NotFoundPage(const std::string& what) {
  return Page("en", "Not found", "<h1>Not found</h1>\n<p>" + EscapeHtml(what) + "</p>\n");
}

}  // namespace accountserver
