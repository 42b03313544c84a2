// Opening web addresses: which are refused, and that the opener gets the address as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "engine/core/Browser.h"
#include "engine/core/TestSupport.h"

namespace {

class BrowserTest : public engine::testing::EngineTest {};

TEST_F(BrowserTest, OnlyWebAddressesWithoutControlCharactersAreOpened) {
  engine::Browser::SetProgram("");
  // Covers other schemes, text that a program could take for an option, web schemes without a
  // host, and a line break inside an otherwise good address.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-help", "", "http:", "https://",
                              "ftp://host/x", "https://host/\nx"})
    EXPECT_FALSE(engine::Browser::OpenUrl(refused)) << refused;
  for (const char* opened : {"http://host/a b", "HTTPS://host/x?y=1&z=2"})
    EXPECT_TRUE(engine::Browser::OpenUrl(opened)) << opened;
  // Refused addresses leave no entry, and accepted ones are kept in order and unaltered, with
  // their space and upper-case scheme.
  EXPECT_EQ(engine::Browser::Opened(),
            (std::vector<std::string>{"http://host/a b", "HTTPS://host/x?y=1&z=2"}));
}

TEST_F(BrowserTest, TheOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
  EXPECT_EQ(engine::Browser::Program(), "xdg-open");
  auto script = DataFolder() / "opener.sh";
  auto out = DataFolder() / "args.txt";
  // An ordinary file could be read before the opener had written to it. Opening a pipe for reading
  // blocks until the script opens it for writing.
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  // The script prints the argument count and then each argument, all followed by a bar. The
  // temporary stream closes at the end of this statement, so the script is complete before it
  // runs.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << out.string() << "\n";
  ::chmod(script.c_str(), 0755);
  engine::Browser::SetProgram(script.string());
  // A shell would split this at the ampersand, semicolon and space and run the touch command. A
  // count of 1 and the unchanged text show that none was involved.
  const std::string url = "https://host/p?a=1&b=$(touch x);c d";
  ASSERT_TRUE(engine::Browser::OpenUrl(url));
  // The opener runs on its own; reading the pipe waits for what it writes.
  std::stringstream args;
  args << std::ifstream(out).rdbuf();
  EXPECT_EQ(args.str(), "1|" + url + "|");

  // A program that cannot be started is reported by OpenUrl itself, although a started opener is
  // not waited for.
  engine::Browser::SetProgram((DataFolder() / "missing-opener").string());
  auto failed = engine::Browser::OpenUrl("https://host/");
  EXPECT_FALSE(failed);
  EXPECT_NE(failed.Error().find("cannot start"), std::string::npos) << failed.Error();
}

}  // namespace
