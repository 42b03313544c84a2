#pragma once
// What both account service clients share: the envelope and the signature of a request, the
// transport task, the reply check with its code table, and the decryption of reply data with the
// two message keys. Lines go to the engine console.
//
// Signature: the value texts of the request in member order, then the game key, sorted by UTF-16
// code units (not by bytes: a character outside the Basic Multilingual Plane sorts before
// U+E000..U+FFFF), joined with "&", MD5 of the UTF-8 bytes in 32 upper-case hex digits.
//
// Reply check: an HTTP failure gives the client's error text; otherwise the body's "code" (a JSON
// number, or a string holding a decimal integer) goes through the code table: 200, 2000, 2100 and
// 2200 are success (empty message), 4001 to 4009 have their fixed messages, any other integer is
// "其他", and so is an empty body. A body that is not a JSON object, or has no integer "code", is a
// failure too, with its own message, so that a caller always hears back.
// Main thread, except the pure functions (signature, decryption, keys), which any thread may use.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accountservice/AccountRequest.h"
#include "engine/core/Task.h"
#include "engine/http/HttpResponse.h"

namespace Sdk {

class AccountProtocol {
 public:
  // --- Messages the clients answer with on their own.
  static constexpr std::string_view kOther = "其他";
  static constexpr std::string_view kReplyNotJson = "回复不是JSON对象";
  static constexpr std::string_view kReplyNoCode = "回复没有整数code";

  // --- Envelope and signature.
  // Decimal text of a fresh random integer in 0..99999999, no padding.
  static std::string NewNonce();
  // Adds "nonce", "timestamp" and "gameid", in that order.
  static void AddEnvelope(AccountRequest& request, const std::string& gameId, std::int64_t timestamp);
  // Whole seconds since 1970-01-01 UTC, the fraction dropped (the facade client's timestamp).
  static std::int64_t UnixSecondsTruncated();
  // Seconds since 1970-01-01 UTC rounded to the nearest whole, an exact half to the even one (the
  // editor client's timestamp).
  static std::int32_t UnixSecondsRounded();

  // The signature of the request as it stands, with gameKey appended to its values.
  static std::string GetSign(const AccountRequest& request, std::string_view gameKey);
  // Sorts (UTF-16 ordinal), joins with "&" and hashes. No list at all throws std::invalid_argument
  // naming "paramList".
  static std::string EncrpytParam(const std::vector<std::string>* paramList);
  static std::string EncrpytParam(std::vector<std::string> paramList) { return EncrpytParam(&paramList); }
  // 32 upper-case hex digits of the MD5 of the text's bytes.
  static std::string MD5Hash(std::string_view text);
  // The ordinal order of the two UTF-8 texts as UTF-16 code units.
  static bool OrdinalLess(std::string_view a, std::string_view b);

  // --- Reply check.
  // The message for a finished request, empty for success; a non-empty one is also written as the
  // error line "CheckErrcode : code = {0}, Msg = {1}".
  static std::string CheckError(const engine::HttpResponse& response);

  // --- Transport.
  using Finished = std::function<void(const engine::HttpResponse& response)>;
  // POSTs body to url with "Content-Type: application/json;charset=utf-8", waits for the answer,
  // calls finished and then releases the request. A time-out of 0 or less leaves the HTTP client's
  // default. The request is released exactly once: after finished returns, when finished throws
  // (the error then ends the task) or when the task is stopped first (which aborts the transfer).
  static engine::Task<> HttpPostHelper(std::string url, std::string body, Finished finished,
                                       int timeoutSeconds);
  // Requests that HttpPostHelper holds right now, for tests of the release rule.
  static int LiveRequestCount();

  // --- Reply data.
  // DES-CBC under the key's UTF-8 bytes (exactly 8) and the build's initialisation vector, with
  // PKCS#7 padding, of the Base64 text. On any failure writes "DES解密字符串错误 : " and why, and
  // returns the text unchanged.
  static std::string DecryptDES(const std::string& text, std::string_view key);
  // The message key without token: the first 8 characters of the game key. Throws
  // std::out_of_range when the game key is shorter.
  static std::string KeyWithoutToken(std::string_view gameKey);
  // The user message key: the first 4 characters of tokenid without its "-", then the first 4 of
  // the game key. Throws std::out_of_range when either source is too short.
  static std::string UserKey(std::string_view tokenid, std::string_view gameKey);
  // The 8 bytes of the build's initialisation vector.
  static const std::string& InitVector();

  // --- Tests only.
  // Replaces the random source of the nonce (it must return 0..99999999); empty restores it.
  static void SetNonceSourceForTesting(std::function<int()> source);
  // Replaces the UTC clock; empty restores the system clock.
  static void SetClockForTesting(std::function<std::chrono::system_clock::time_point()> clock);
};

}  // namespace Sdk
