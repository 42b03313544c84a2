#pragma once
// A client of the reference service for tests that run many at once on threads of their own: it
// builds requests with the system's request and signature code and posts them with a plain HTTPS
// client that trusts the service's certificate.
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "accountservice/AccountProtocol.h"
#include "accountservice/AccountRequest.h"

namespace accounttest {

class SignedClient {
 public:
  SignedClient(int port, const std::string& certificate, std::string gameid, std::string key)
      : client_(std::make_unique<httplib::SSLClient>("127.0.0.1", port)),
        gameid_(std::move(gameid)),
        key_(std::move(key)) {
    client_->set_ca_cert_path(certificate.c_str());
    client_->enable_server_certificate_verification(true);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
    client_->set_read_timeout(30, 0);
  }

  // Adds the envelope (and, with a user, the base members first) and the signature.
  std::string Sign(Sdk::AccountRequest own, bool asUser = false) const {
    Sdk::AccountRequest request;
    if (asUser) {
      request.AddText("userid", userid).AddText("token", token).AddText("gameid", gameid_);
      request.AddText("nonce", Sdk::AccountProtocol::NewNonce())
          .AddNumber("timestamp", Sdk::AccountProtocol::UnixSecondsRounded());
      for (const auto& m : own.Members()) {
        if (const auto* text = std::get_if<std::string>(&m.value))
          request.AddText(m.name, *text);
        else
          request.AddNumber(m.name, std::get<std::int64_t>(m.value));
      }
    } else {
      request = std::move(own);
      Sdk::AccountProtocol::AddEnvelope(request, gameid_, Sdk::AccountProtocol::UnixSecondsTruncated());
    }
    request.AddText("sign", Sdk::AccountProtocol::GetSign(request, key_));
    return request.ToJson();
  }

  // The reply as JSON; a transport failure or an HTTP error status gives {"code": -status}.
  nlohmann::json Post(const std::string& path, const std::string& body) {
    auto result = client_->Post(path.c_str(), body, "application/json;charset=utf-8");
    if (!result) return {{"code", -1}};
    if (result->status != 200) return {{"code", -result->status}};
    return nlohmann::json::parse(result->body, nullptr, false);
  }

  nlohmann::json SignIn(const std::string& markid) {
    Sdk::AccountRequest own;
    own.AddText("markid", markid).AddNumber("type", 1).AddText("name", markid).AddText("icon", "");
    nlohmann::json reply = Post("/api/User/Login", Sign(std::move(own)));
    if (reply.value("code", 0) == 200) {
      userid = reply["data"]["userid"];
      token = reply["data"]["tokenid"];
    }
    return reply;
  }

  // The reply code of a score upload.
  int UploadScore(const std::string& rankingid, std::int64_t score) {
    Sdk::AccountRequest own;
    own.AddText("rankingid", rankingid).AddNumber("score", score).AddText("info", "");
    return Post("/api/User/UploadScore", Sign(std::move(own), true)).value("code", 0);
  }

  // The archive the service holds after offering this one: (code, version, archive).
  struct Synced {
    int code = 0;
    std::int64_t version = 0;
    std::string archive;
  };
  Synced Sync(const std::string& archive, std::int64_t version) {
    Sdk::AccountRequest own;
    own.AddText("archive", archive).AddNumber("archiveVersion", version);
    nlohmann::json reply = Post("/api/User/Sync", Sign(std::move(own), true));
    Synced synced;
    synced.code = reply.value("code", 0);
    if (synced.code != 200) return synced;
    std::string plain =
        Sdk::AccountProtocol::DecryptDES(reply["data"], Sdk::AccountProtocol::UserKey(token, key_));
    auto data = nlohmann::json::parse(plain, nullptr, false);
    if (!data.is_object()) {
      synced.code = -2;
      return synced;
    }
    synced.version = data["Archiveversion"];
    synced.archive = data["Archive"];
    return synced;
  }

  std::string userid;
  std::string token;

 private:
  std::unique_ptr<httplib::SSLClient> client_;
  std::string gameid_;
  std::string key_;
};

}  // namespace accounttest
