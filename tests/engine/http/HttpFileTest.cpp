// file:// addresses read local files through the same client (shipped files on some platforms).
#include <gtest/gtest.h>

#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tests/engine/http/HttpTestSupport.h"

namespace {

using engine::HttpRequest;

class HttpFileTest : public httptest::HttpTest {};

TEST_F(HttpFileTest, ReadsALocalFileWithoutStatus) {
  auto path = Scratch() / "shipped" / "Packages.manifest";
  httptest::WriteFile(path, httptest::Pattern(70000));
  auto request = HttpRequest::Get("file://" + path.string());
  httptest::Complete(*request);
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  // No HTTP exchange lies behind a file, so the status stays 0 and success can only be read from
  // succeeded.
  EXPECT_EQ(request->Response().status, 0);
  EXPECT_TRUE(httptest::SameBytes(request->Response().body, httptest::Pattern(70000)));
}

TEST_F(HttpFileTest, EmptyAndMissingFiles) {
  httptest::WriteFile(Scratch() / "empty", "");
  auto empty = HttpRequest::Get("file://" + (Scratch() / "empty").string());
  auto missing = HttpRequest::Get("file://" + (Scratch() / "missing").string());
  httptest::Complete(*empty);
  httptest::Complete(*missing);
  EXPECT_TRUE(empty->Response().succeeded);
  EXPECT_EQ(empty->Response().body, "");
  EXPECT_FALSE(missing->Response().succeeded);
  // The file itself is called "missing", so an error that quotes its path passes.
  EXPECT_NE(missing->Response().error.find("missing"), std::string::npos) << missing->Response().error;
}

// curl cannot hold a file:// read back, so the pump budget must leave it alone.
TEST_F(HttpFileTest, AFileReadIgnoresThePumpBudget) {
  auto path = Scratch() / "large";
  httptest::WriteFile(path, httptest::Pattern(1 << 20));
  // With a budget of zero, a transfer that obeyed it could be held back at once; the 1 MiB file
  // must still arrive whole.
  engine::HttpClient::SetPumpBudget(std::chrono::microseconds(0));
  auto request = HttpRequest::Get("file://" + path.string());
  httptest::Complete(*request);
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_TRUE(httptest::SameBytes(request->Response().body, httptest::Pattern(1 << 20)));
}

}  // namespace
