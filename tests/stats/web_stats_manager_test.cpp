// The user-profile client against the stand-in profile service: the refresh and its replies,
// the cache file's rules, the e-mail update, the token sync and the token upload.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/text_convert.h"
#include "foundation/libutilosm/text_utils.h"
#include "stats/web_stats_manager.h"
#include "tests/stats/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using statstest::CapturedText;
using statstest::CaptureLine;
using statstest::ServiceFaults;
using testsupport::ProfileReply;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The tests plant and read the cache under this exact name. It has to match the name the client
// looks up, or the "a record" case in WhatTheCacheReads would find nothing.
constexpr char kCacheName[] = "65518339-F04A-4B70-839E-FD168961QMR1";

class WebStatsManagerTest : public statstest::ServiceFixture {
 protected:
  // The e-mail, cache folder, test mode and cache writing keep their defaults. A test that needs
  // one of them changes its own copy before building the client.
  WebStatsConfig Config() const {
    WebStatsConfig config;
    config.app_id = "pelmor12";
    config.app_platform = "x64";
    config.machine_id = "00-1a-2b-3c-4d-5e";
    config.domain = "example.com";
    config.language = "ENU";
    return config;
  }
  fs::path CacheFolder() const { return home_.home() / ".cache/pelmor-setup"; }
  // The client expects Base64 text on disk, so the record is encoded here. A second call replaces
  // the earlier record.
  void WriteCache(const std::string& record) {
    fs::create_directories(CacheFolder());
    WriteFileBytes(CacheFolder() / kCacheName, Base64Encode(record.data(), record.size()));
  }
  // Runs one refresh to its end; the client's own limits bound the wait.
  std::string Refresh(WebStatsManager& client) {
    // The callback goes in before the start so that lines logged early in the refresh are captured
    // too.
    client.SetLogCallback(CaptureLine);
    client.StartCheckNewVersion();
    // The refresh runs in the background. Joining first means that the work-done check and the
    // returned record describe a finished refresh.
    client.JoinThreads();
    EXPECT_TRUE(client.IsWorkDone());
    return client.GetUserInfo();
  }
};

TEST_F(WebStatsManagerTest, BadRepliesLeaveTheRecordAndTheLogCarriesNoSecrets) {
  struct Case {
    std::string reply;
    int status;
    bool malformed;
    const char* line;
  } cases[] = {
      {R"({"data":{"api_version":3,"user_info":{"token_id":"tok-secret","email":"me@example.com"}}})", 0, false,
       "Get cscode from Web stats failed, "},
      {ProfileReply(R"({"api_version":3,"user_info":{"token_id":"tok-secret"}})", 1), 0, false,
       "Get cscode from Web stats failed, "},
      {R"({"cscode":0})", 0, false, "Get data from Web stats failed, "},
      {R"({"cscode":0,"data":"plain"})", 0, false, "Get data from Web stats failed, "},
      {ProfileReply(R"({"api_version":"3","user_info":{"token_id":"tok-secret"}})"), 0, false,
       "Parse api version failed,"},
      {ProfileReply(R"({"api_version":3.5})"), 0, false, "Parse api version failed,"},
      {ProfileReply(testsupport::DefaultProfileData()), 0, true, "Get cscode from Web stats failed, "},
      {ProfileReply(testsupport::DefaultProfileData()), 500, false, "error curl post: http status code: 500"},
      // More than the record's cache could hold: refused before it fills the memory.
      {ProfileReply(testsupport::DefaultProfileData()) + std::string(1 << 20, ' '), 0, false,
       "Reply longer than 1048576 bytes: the request fails."},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard guard(statstest::CaptureLock());
      statstest::CapturedLines().clear();
    }
    server_->SetReply("profile", c.reply);
    ServiceFaults faults;
    faults.status = c.status;
    faults.malformed = c.malformed;
    server_->SetFaults("profile", faults);
    WebStatsManager client(Config());
    const std::string shown = c.reply.substr(0, 200);
    EXPECT_EQ(Refresh(client), "") << shown;
    const std::string log = CapturedText();
    EXPECT_NE(log.find(c.line), std::string::npos) << shown << "\n" << log;
    for (const char* secret : {"tok-secret", "me@example.com", "tok-5ec2e7", "user@example.com"})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret << " logged: " << log;
  }
}

TEST_F(WebStatsManagerTest, AGoodReplyBecomesTheRecordWithTodaysDate) {
  WebStatsManager client(Config());
  EXPECT_TRUE(client.IsWorkDone());  // nothing started yet
  EXPECT_EQ(client.GetTokenId(), "");
  // The text is compared whole, so member order counts: the service's members come first and the
  // client's update_time is appended last. The date is the fixture's fixed today.
  EXPECT_EQ(Refresh(client), R"({"api_version":3,"user_info":{"token_id":"tok-5ec2e7","email":"user@example.com"},)"
                             R"("token_list":["tok-5ec2e7"],"level":"free","update_time":"2026-Mar-05"})");
  EXPECT_EQ(client.GetTokenId(), "tok-5ec2e7");
  const auto requests = server_->Requests("profile");
  // This has to be an ASSERT, since indexing requests[0] on an empty list would be undefined
  // behaviour.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/user/info");
  EXPECT_EQ(requests[0].contentType, "application/json");
  // This shows that the body sent is the one the builder makes for the same configuration; it does
  // not check the builder's own output.
  EXPECT_EQ(requests[0].body, WebStatsManager::ProfileRequestBody(Config()));
  EXPECT_NE(CapturedText().find("Check web api version,3.0\n"), std::string::npos);
  // The service's own "update_time" is replaced, not doubled.
  server_->SetReply("profile", ProfileReply(R"({"api_version":3,"update_time":"2020-Jan-01"})"));
  WebStatsManager again(Config());
  EXPECT_EQ(Refresh(again), R"({"api_version":3,"update_time":"2026-Mar-05"})");
}

TEST_F(WebStatsManagerTest, TheTestServiceInTestMode) {
  WebStatsConfig config = Config();
  config.test_mode = true;
  WebStatsManager client(config);
  // Refresh() is not used here because it starts the version check, while this test enters through
  // the token sync and so sets its own callback.
  client.SetLogCallback(CaptureLine);
  client.StartSyncTokens();  // no browser tokens here: a plain refresh
  client.JoinThreads();
  EXPECT_EQ(server_->Requests("profile").size(), 0u);
  EXPECT_EQ(server_->Requests("profile-test").size(), 1u);
  EXPECT_EQ(client.GetTokenId(), "tok-5ec2e7");
  EXPECT_NE(CapturedText().find("local token info:  0 bytes: "), std::string::npos) << CapturedText();
}

TEST_F(WebStatsManagerTest, TheCacheDecidesWhetherTheRecordIsRefreshed) {
  struct Case {
    const char* updateTime;
    // The limit is inclusive. From 3 February to 5 March 2026 is 25 days to the end of February
    // plus 5, so 30 days is still fresh and 31 is not.
    bool kept;
  } cases[] = {{"2026-Feb-03", true}, {"2026-Feb-02", false}};  // 30 and 31 days before the fixed today
  for (const Case& c : cases) {
    // The token differs from the service's tok-5ec2e7, so the final record shows whether it came
    // from the cache or from a refresh.
    const std::string cached = std::string(R"({"api_version":3,"user_info":{"token_id":"tok-old"},"update_time":")") +
                               c.updateTime + R"("})";
    WriteCache(cached);
    WebStatsManager client(Config());
    // The constructor already loads the cache, whatever its age. The date matters only once a
    // refresh is started.
    EXPECT_EQ(client.GetUserInfo(), cached);
    const std::string record = Refresh(client);
    if (c.kept) {
      EXPECT_EQ(record, cached);
    } else {
      EXPECT_NE(record.find("\"token_id\":\"tok-5ec2e7\""), std::string::npos) << record;
      EXPECT_NE(record.find("\"update_time\":\"2026-Mar-05\""), std::string::npos) << record;
    }
    // Without write_cache_file the cache stays as it was.
    EXPECT_EQ(libutilosm::Base64Decode(ReadFileBytes(CacheFolder() / kCacheName)), cached);
  }
}

TEST_F(WebStatsManagerTest, WhatTheCacheReads) {
  const std::string record = R"({"api_version":3,"user_info":{"token_id":"tok-cached"}})";
  // In the current folder: never read.
  const fs::path here = home_.root() / "cwd";
  fs::create_directories(here);
  WriteFileBytes(here / kCacheName, Base64Encode(record.data(), record.size()));
  const fs::path previous = fs::current_path();
  fs::current_path(here);
  {
    WebStatsManager client(Config());
    EXPECT_EQ(client.GetUserInfo(), "");
    WebStatsConfig relative = Config();
    relative.cache_dir = "./";
    WebStatsManager relativeClient(relative);
    EXPECT_EQ(relativeClient.GetUserInfo(), "");
  }
  fs::current_path(previous);

  struct Case {
    const char* what;
    std::function<void()> make;
    bool read;
  } cases[] = {
      {"a record", [&] { WriteCache(record); }, true},
      {"not an object", [&] { WriteCache("[1,2]"); }, false},
      {"not Base64 of JSON", [&] { WriteFileBytes(CacheFolder() / kCacheName, "%%%"); }, false},
      {"a link", [&] {
         WriteFileBytes(home_.root() / "elsewhere", Base64Encode(record.data(), record.size()));
         fs::create_directories(CacheFolder());
         fs::create_symlink(home_.root() / "elsewhere", CacheFolder() / kCacheName);
       }, false},
      {"over 1 MiB", [&] {
         const std::string padded = R"({"user_info":{},"pad":")" + std::string(800 << 10, 'x') + "\"}";
         WriteCache(padded);
       }, false},
  };
  for (const Case& c : cases) {
    fs::remove(CacheFolder() / kCacheName);
    c.make();
    {
      std::lock_guard guard(statstest::CaptureLock());
      statstest::CapturedLines().clear();
    }
    WebStatsManager client(Config());
    EXPECT_EQ(client.GetUserInfo(), c.read ? record : "") << c.what;
  }
}

TEST_F(WebStatsManagerTest, WritingTheCache) {
  WebStatsConfig config = Config();
  config.write_cache_file = true;
  WebStatsManager client(config);
  const std::string record = Refresh(client);
  EXPECT_NE(CapturedText().find("CheckNewVersion: Update cache file success\n"), std::string::npos);
  const fs::path file = CacheFolder() / kCacheName;
  EXPECT_EQ(libutilosm::Base64Decode(ReadFileBytes(file)), record);
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner alone may read and
  // write the file, and the folder is likewise the owner's alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(CacheFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(CacheFolder()), fs::directory_iterator()), 1);  // no temporary left

  // A cache folder that others may write is not written into, even behind a link.
  fs::remove_all(CacheFolder());
  fs::create_directories(home_.root() / "other");
  // Set explicitly because the umask may have removed write permission for others when the folder
  // was created.
  fs::permissions(home_.root() / "other", fs::perms::all);
  fs::create_directory_symlink(home_.root() / "other", CacheFolder());
  WebStatsManager linked(config);
  Refresh(linked);
  EXPECT_NE(CapturedText().find("Error: write cache file failed!\n"), std::string::npos);
  // The link's target must stay empty, so a leftover temporary file would fail this as well as a
  // finished cache file.
  EXPECT_TRUE(fs::is_empty(home_.root() / "other"));
}

TEST_F(WebStatsManagerTest, ANewEmailIsWrittenIntoTheRecord) {
  WebStatsManager client(Config());
  client.SetLogCallback(CaptureLine);
  client.StartCheckNewVersion();
  client.SetEmail("new@example.com");  // waits for the refresh, then writes
  client.SetEmail("new@example.com");  // the same address: nothing
  client.JoinThreads();
  EXPECT_NE(client.GetUserInfo().find(R"("email":"new@example.com")"), std::string::npos) << client.GetUserInfo();
  // The service's address must be gone, which shows that the new one replaced it and was not added
  // beside it.
  EXPECT_EQ(client.GetUserInfo().find("user@example.com"), std::string::npos);
}

TEST_F(WebStatsManagerTest, TheTokenUpload) {
  WebStatsConfig config = Config();
  config.language = "JPN";
  config.email = "me@example.com";
  WebStatsManager client(config);
  client.SetLogCallback(CaptureLine);
  // The result tells how far the upload got: 5 for text that is not JSON, 6 for JSON without a
  // web_token array, 7 when the service answers with an error, 0 for success.
  EXPECT_EQ(client.UploadTokenInfo("not json"), 5);
  EXPECT_EQ(client.UploadTokenInfo("{}"), 6);
  EXPECT_NE(CapturedText().find("Parse web token array failed!\n"), std::string::npos);
  EXPECT_NE(CapturedText().find("Parse token json file failed, 8 bytes: not json\n"), std::string::npos);
  EXPECT_EQ(client.UploadTokenInfo(R"({"web_token":[{"item":"w1"}]})"), 0);
  const auto posts = server_->Requests("api-JPN");
  // A single post also shows that the two rejected inputs above sent nothing to this service.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].target, "/api/common_json_post/?index=public_client_report");
  EXPECT_EQ(posts[0].fields.at("index"), "public_client_report");
  EXPECT_EQ(posts[0].fields.at("hash"), "1");
  // The decoded report must match byte for byte, tabs and member order included. The caller's
  // web_token array is placed between the configuration's values and upload_type.
  EXPECT_EQ(libutilosm::Base64Decode(posts[0].fields.at("json_data")),
            "{\n\t\"email\":\t\"me@example.com\",\n\t\"machine_id\":\t\"00-1a-2b-3c-4d-5e\",\n\t\"app_id\":\t\"pelmor12\",\n"
            "\t\"app_platform\":\t\"x64\",\n\t\"version\":\t\"1\",\n\t\"web_token\":\t[{\n\t\t\t\"item\":\t\"w1\"\n\t\t}],\n"
            "\t\"upload_type\":\t\"client\"\n}");
  ServiceFaults down;
  down.status = 503;
  // All three services are taken down so that no other language's service can accept the upload in
  // place of the Japanese one.
  for (const char* name : {"api-ENU", "api-GER", "api-JPN"}) server_->SetFaults(name, down);
  // An empty array still counts as a web_token array, so it passes the check behind result 6 and
  // fails only at the service.
  EXPECT_EQ(client.UploadTokenInfo(R"({"web_token":[]})"), 7);
  EXPECT_NE(CapturedText().find("Upload token id failed, http status code: 503\n"), std::string::npos) << CapturedText();
}

}  // namespace
