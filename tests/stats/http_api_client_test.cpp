// The web-API client against the stand-in's API servers (ENU 127.0.0.4, GER .5, JPN .6 with
// its port closed, test .8) and web pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "stats/http_api_client.h"
#include "tests/stats/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using statstest::ListenerOptions;
using statstest::ServiceFaults;

class HttpApiClientTest : public statstest::ServiceFixture {
 protected:
  ServiceFaults FaultsFor(const std::string& name) override {
    ServiceFaults faults;
    // A closed port takes no connection, so this server never shows up in the recorded requests,
    // even when it was tried.
    faults.closed = name == "api-JPN";
    return faults;
  }
  void Fail(const std::string& name, int status) {
    // Starts from default faults and sets just the status, so the server still answers, but with
    // an error.
    ServiceFaults faults;
    faults.status = status;
    server_->SetFaults(name, faults);
  }
  // The API servers that saw a request, in the order they saw them.
  std::vector<std::string> Seen() const {
    std::vector<std::string> names;
    for (const auto& request : server_->Requests()) names.push_back(request.listener);
    return names;
  }
  static void Fill(HttpApiClient& client) {
    // Cleared first, so filling a client again does not double its fields.
    client.ClearForm();
    client.AddFormField("index", "public_client_report", false);
    client.AddFormField("json_data", "e30=", false);
  }
};

using Names = std::vector<std::string>;

TEST_F(HttpApiClientTest, FailOverOrder) {
  struct Case {
    const char* preferred;
    std::vector<std::pair<const char*, int>> failing;  // listener, status
    bool posted;
    Names seen;
  } cases[] = {
      {"JPN", {}, true, {"api-ENU"}},  // JPN refuses: ENU next
      {"GER", {}, true, {"api-GER"}},
      {"XX", {{"api-ENU", 500}}, true, {"api-ENU", "api-GER"}},  // no such key: list order; 500 fails
      {"JPN", {{"api-ENU", 503}, {"api-GER", 404}}, false, {"api-ENU", "api-GER"}},
  };
  for (const Case& c : cases) {
    // Started anew for each row, because the list of requests is compared as a whole and the
    // failures set for one row must not reach the next.
    StartServices();
    for (const auto& [name, status] : c.failing) Fail(name, status);
    HttpApiClient client("common_json_post", c.preferred, false);
    client.SetIndex("public_client_report");
    Fill(client);
    EXPECT_EQ(client.PostFormWithFailover(), c.posted) << c.preferred;
    EXPECT_EQ(Seen(), c.seen) << c.preferred;
    if (!c.posted) {
      EXPECT_EQ(client.GetLastError(), "http status code: 404") << c.preferred;  // JPN refused first, GER last
    }
  }
}

TEST_F(HttpApiClientTest, FailedServersStayMarkedForTheClientsLife) {
  HttpApiClient client("common_json_post", "JPN", false);
  Fill(client);
  ASSERT_TRUE(client.PostFormWithFailover());
  // If JPN were tried again it would leave no trace in the requests; its mark in the list is
  // checked below.
  ASSERT_TRUE(client.PostFormWithFailover());  // starts with ENU, JPN is not tried again
  EXPECT_EQ(Seen(), (Names{"api-ENU", "api-ENU"}));
  EXPECT_EQ(client.GetUrl(), "https://" + server_->HostOf("api-ENU") + "/api/common_json_post/");  // no index
  const auto& entries = client.GetServers()->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "ENU");
  EXPECT_EQ(entries[2].key, "JPN");
  EXPECT_FALSE(entries[2].available);

  Fail("api-ENU", 500);
  Fail("api-GER", 500);
  EXPECT_FALSE(client.PostFormWithFailover());
  // Both servers were marked by the round before, so this call adds nothing: two successes and one
  // failed round of two make the four requests expected below.
  EXPECT_FALSE(client.PostFormWithFailover());  // nothing left: no request at all
  EXPECT_EQ(Seen(), (Names{"api-ENU", "api-ENU", "api-ENU", "api-GER"}));
}

TEST_F(HttpApiClientTest, WhatTheServersReceive) {
  HttpApiClient test("common_json_post", "GER", true);  // all keys on the test server
  test.SetIndex("a b&c");
  Fill(test);
  ASSERT_TRUE(test.PostFormWithFailover());
  const auto posted = server_->Requests("api-test");
  ASSERT_EQ(posted.size(), 1u);
  // The index goes into the query and is encoded there: the blank becomes a plus sign, and the
  // ampersand becomes %26 so that it does not start another parameter. It is separate from the
  // form field of the same name.
  EXPECT_EQ(posted[0].target, "/api/common_json_post/?index=a+b%26c");
  EXPECT_EQ(posted[0].fields.at("index"), "public_client_report");
  EXPECT_EQ(posted[0].fields.at("json_data"), "e30=");

  HttpApiClient json("common_json_post", "ENU", false);
  ASSERT_TRUE(json.PostJsonWithFailover(R"({"k":"v"})"));
  const auto received = server_->Requests("api-ENU");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].contentType, "application/json");
  EXPECT_EQ(received[0].body, R"({"k":"v"})");
  EXPECT_EQ(json.GetResponse(), R"({"result":{"res":true}})");

  HttpApiClient plain;
  // A client built without arguments has no servers to go through, so the failover post fails at
  // once. Such a client is used with SetUrl, as in the redirect test.
  EXPECT_FALSE(plain.PostFormWithFailover());  // no server list
}

// A failed attempt's reply never leaks into the next one's.
TEST_F(HttpApiClientTest, TheResponseIsTheLastAttemptsOnly) {
  // The failed server replies first, so a buffer that is not emptied between attempts would show
  // its text ahead of the one from GER.
  Fail("api-ENU", 500);
  server_->SetReply("api-GER", R"({"from":"GER"})");
  HttpApiClient client("common_json_post", "ENU", false);
  Fill(client);
  ASSERT_TRUE(client.PostFormWithFailover());
  EXPECT_EQ(client.GetResponse(), R"({"from":"GER"})");
}

// A server that answers more than any reply may be fails its request, as every server that
// fails does: the next one answers.
TEST_F(HttpApiClientTest, AReplyLongerThanItsBoundFailsTheRequest) {
  server_->SetReply("api-ENU", R"({"from":"ENU"})" + std::string(4 << 20, ' '));
  server_->SetReply("api-GER", R"({"from":"GER"})");
  HttpApiClient client("common_json_post", "ENU", false);
  Fill(client);
  ASSERT_TRUE(client.PostFormWithFailover());
  EXPECT_EQ(client.GetResponse(), R"({"from":"GER"})");
  EXPECT_NE(statstest::CapturedText().find("Reply longer than 4194304 bytes: the request fails."), std::string::npos);
}

TEST_F(HttpApiClientTest, GetFollowsFewSafeRedirects) {
  ListenerOptions web;
  web.name = "web";
  web.role = statstest::ServiceRole::Web;
  web.address = "127.0.0.1";
  ListenerOptions plain = web;
  plain.name = "web-plain";
  plain.tls = false;
  std::string error;
  ASSERT_TRUE(server_->Add(web, &error)) << error;
  ASSERT_TRUE(server_->Add(plain, &error)) << error;
  const std::string base = server_->UrlOf("web");
  // An empty target makes an ordinary page; otherwise the page redirects there.
  const auto page = [&](const char* path, const std::string& to, const char* body = "") {
    testsupport::WebPage p;
    p.path = path;
    p.redirectTo = to;
    p.body = body;
    server_->AddPage(p);
  };
  page("/final", "", "the page");
  page("/r3", base + "/final");
  page("/r2", base + "/r3");
  page("/r1", base + "/r2");
  page("/r0", base + "/r1");
  page("/down", server_->UrlOf("web-plain") + "/final");
  // /r1 takes three redirects, through /r2 and /r3 to /final, and is followed. /r0 takes one more
  // and is given up. /down would leave TLS for plain HTTP and is refused at the first step.
  struct Case {
    const char* path;
    bool got;
  } cases[] = {{"/final", true}, {"/r1", true}, {"/r0", false}, {"/down", false}, {"/absent", false}};
  for (const Case& c : cases) {
    HttpApiClient client;
    client.SetUrl(base + c.path);
    EXPECT_EQ(client.Get(), c.got) << c.path;
    if (c.got) {
      EXPECT_EQ(client.GetResponse(), "the page") << c.path;
    }
  }
  EXPECT_TRUE(server_->Requests("web-plain").empty());  // https never went down to http

  // Into a file; a folder that does not exist gives the buffer instead.
  HttpApiClient file;
  file.SetUrl(base + "/final");
  file.SetOutputPath((home_.root() / "page.html").string());
  ASSERT_TRUE(file.Get());
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "page.html"), "the page");
  // The body went to the file, so the buffer stays empty.
  EXPECT_EQ(file.GetResponse(), "");
  HttpApiClient missing;
  missing.SetUrl(base + "/final");
  missing.SetOutputPath((home_.root() / "no/such/folder/page.html").string());
  // The request still succeeds when the file cannot be created; the caller has to look in the
  // buffer for the body.
  ASSERT_TRUE(missing.Get());
  EXPECT_EQ(missing.GetResponse(), "the page");
}

TEST_F(HttpApiClientTest, ProxySettings) {
  HttpApiClient client("common_json_post", "ENU", false);
  EXPECT_TRUE(client.SetProxyType(7));  // changes nothing: the post still goes direct
  // Both oversized settings are refused, and the post at the end shows that a refusal leaves the
  // client able to reach the server directly.
  EXPECT_FALSE(client.SetProxy(std::string(300, 'h'), "8080"));
  EXPECT_FALSE(client.SetProxyAuth(std::string(200, 'u'), std::string(200, 'p')));
  Fill(client);
  EXPECT_TRUE(client.PostFormWithFailover());
}

TEST_F(HttpApiClientTest, AStalledServerEndsAtTheClientsTimeOut) {
  platform::SetTickSource({});
  ServiceFaults stall;
  stall.stallMs = testsupport::kStallUntilStopped;
  server_->SetFaults("api-ENU", stall);
  HttpApiClient client("common_json_post", "ENU", false);
  // The time-out is in seconds, as the lower bound of 1000 ms below shows.
  client.SetTimeout(1);
  Fill(client);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.PostFormWithFailover());  // ENU times out, GER answers
  const auto took = std::chrono::steady_clock::now() - began;
  // The lower bound proves that the client waited for its own limit instead of failing early. The
  // upper one leaves room for the second server, but not for a wait without end.
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, std::chrono::milliseconds(4000));
  EXPECT_EQ(Seen(), (Names{"api-ENU", "api-GER"}));
}

int ThrowingProgress(void*, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  // Leaves the callback as an exception, which the client has to catch and turn into a stopped
  // transfer.
  throw std::runtime_error("from the progress function");
}

TEST_F(HttpApiClientTest, AnExceptionInTheProgressFunctionStopsTheTransfer) {
  HttpApiClient client("common_json_post", "GER", false);
  client.SetProgressCallback(ThrowingProgress, nullptr);
  Fill(client);
  // PostForm does not pick a server from the list as the failover call does, so it needs a URL
  // first.
  EXPECT_FALSE(client.PostForm());  // no URL set yet: nothing to reach
  client.SetUrl(server_->UrlOf("api-GER") + "/api/common_json_post/");
  EXPECT_FALSE(client.PostForm());
  // The caller sees an ordinary failed post. The text names the abort and not the exception's own
  // message.
  EXPECT_EQ(client.GetLastError(), "Operation was aborted by an application callback");
}

}  // namespace
