#include "platform/cocoa/url.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(URLTest, SplitsEveryComponent) {
  const auto url = NSURL::URLWithString("HTTP://me:secret@LocalHost:8080/a/b?x=1&y#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(NSLowercaseString(*url->scheme()), "http");
  EXPECT_EQ(NSLowercaseString(*url->host()), "localhost");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->user(), "me");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->path(), "/a/b");
  EXPECT_EQ(url->query(), "x=1&y");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_EQ(url->absoluteString(), "HTTP://me:secret@LocalHost:8080/a/b?x=1&y#frag");
}

TEST(URLTest, AbsentPartsStayAbsentAndEmptyOnesPresent) {
  const auto bare = NSURL::URLWithString("plintor://open");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->host(), "open");
  EXPECT_EQ(bare->path(), "");
  EXPECT_FALSE(bare->port() || bare->user() || bare->password() || bare->query() ||
               bare->fragment());
  const auto empty = NSURL::URLWithString("http://localhost:1/?#");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->path(), "/");
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  const auto ipv6 = NSURL::URLWithString("http://[::1]:8000/feed");
  ASSERT_TRUE(ipv6.has_value());
  EXPECT_EQ(ipv6->host(), "::1");
  EXPECT_EQ(ipv6->port(), 8000);
}

TEST(URLTest, HostStaysAsWritten) {
  // libcurl's parser would give 127.0.0.1, ::1 and a decoded name for these.
  const std::pair<const char*, const char*> rows[] = {
      {"http://127.1:9000/", "127.1"},
      {"http://2130706433:9000", "2130706433"},
      {"http://0x7f000001:9000/a", "0x7f000001"},
      {"http://[0:0:0:0:0:0:0:1]:8000/feed", "0:0:0:0:0:0:0:1"},
      {"http://127.0.0.%31:9000", "127.0.0.%31"},
      {"http://%6cocalhost:8000", "%6cocalhost"},
      {"http://me:pass@LocalHost:8080?x", "LocalHost"},
      {"plintor://open", "open"},
  };
  for (const auto& [text, host] : rows) {
    const auto url = NSURL::URLWithString(text);
    ASSERT_TRUE(url.has_value()) << text;
    EXPECT_EQ(url->host(), host) << text;
  }
}

TEST(URLTest, RefusesWhatIsNotAnAbsoluteURL) {
  const std::vector<std::string> texts = {"",
                                          "localhost:8080",
                                          "/path/only",
                                          "http:/127.0.0.1:80",
                                          "http://127.0.0.1:65536",
                                          "http://127.0.0.1:80x",
                                          "http://127.0.0.1:80/a b",
                                          "http://127.0.0.1:80/\xc3\xa9",
                                          std::string("http://127.0.0.1:80\0", 20),
                                          "http://127.0.0.1:80/\t",
                                          "http://127.0.0.1:8080\\@evil.example/",
                                          "http://127.0.0.1:80/<x>",
                                          "http://" + std::string(NSURL::kMaxLength, 'a')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(NSURL::URLWithString(text).has_value());
  }
}

TEST(URLTest, FileURLPaths) {
  const NSURL logs = NSURL::fileURLWithPath("/home/u/Library/Logs");
  EXPECT_TRUE(logs.isFileURL());
  EXPECT_EQ(logs.URLByAppendingPathComponent("plintor.log").path(),
            "/home/u/Library/Logs/plintor.log");
  EXPECT_EQ(logs.URLByDeletingLastPathComponent().path(), "/home/u/Library");
  EXPECT_EQ(NSURL::fileURLWithPath("/x").URLByDeletingLastPathComponent().path(), "/");
  EXPECT_EQ(NSURL::fileURLWithPath("/a/").URLByAppendingPathComponent("b").path(), "/a/b");
}

}  // namespace
