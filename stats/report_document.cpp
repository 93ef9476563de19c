#include "stats/report_document.h"
#include "stats/stats_keys.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/text_convert.h"

const char* FlagText(bool flag) { return flag ? "true" : "false"; }

std::string LocalTimeText(const std::tm& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d_%02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

std::string DurationText(std::int32_t seconds) {
  if (seconds < 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string SizeText(std::int32_t bytes) {
  char text[64];
  return FormatByteSize(static_cast<std::uint32_t>(bytes), text, sizeof text);
}

std::int32_t SecondsBetween(std::uint32_t startTick, std::uint32_t endTick) {
  // Read as signed, an end past 2^31 ms would turn negative against a start of 0.
  if (startTick == 0) return static_cast<std::int32_t>(endTick / 1000);
  return static_cast<std::int32_t>(endTick - startTick) / 1000;
}

CJsonObject MirrorObject(const MirrorStat& mirror, bool used) {
  CJsonObject object;
  object.Add(statskeys::kInvalid, mirror.bValid ? 1 : 0);
  object.Add(statskeys::kDomain, mirror.strHost);
  object.Add(statskeys::kPingTime, mirror.nPingTime);
  object.Add(statskeys::kPing, mirror.bPingOk ? 1 : 0);
  object.Add(statskeys::kIsFull, mirror.bNotFull ? 1 : 0);
  object.Add(statskeys::kCfgFileSizeKb, mirror.llCfgSize / 1024);
  object.Add(statskeys::kWebFileSizeKb, mirror.llWebSize / 1024);
  if (used) {
    object.Add(statskeys::kDownloadFileSizeKb, mirror.llDownloadedKB);
    object.Add(statskeys::kSwitchAmazon, FlagText(!mirror.strSwitchReasons.empty()));
    object.Add(statskeys::kSwitchAmazonReason, mirror.strSwitchReasons);
  }
  return object;
}

// A host as it may stand inside a group: the bytes of host names and address literals as they
// are, any other (the group's own ",()-" among them, but "-") percent-encoded.
std::string GroupHost(const std::string& host) {
  std::string text;
  for (const char c : host) {
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".-_:[]", c) != nullptr) {
      text += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      text += escaped;
    }
  }
  return text;
}

std::string MirrorsText(const std::vector<MirrorStat>& mirrors, bool used) {
  std::string text;
  for (const MirrorStat& m : mirrors) {
    text += "(domain-" + GroupHost(m.strHost) + ",invalid-" + (m.bValid ? "1" : "0") + ",ping_time-" +
            std::to_string(m.nPingTime) + ",ping-" + (m.bPingOk ? "1" : "0") + ",is_full-" + (m.bNotFull ? "0" : "1");
    // The service's format has no comma before "switch_amazon-".
    if (used)
      text += std::string(",download_size-") + (m.llDownloadedKB == 0 ? "1" : "0") + "switch_amazon-" +
              (m.strSwitchReasons.empty() ? "0" : "1") + ",switch_amazon_reason-" + m.strSwitchReasons;
    text += ")";
  }
  return text;
}

std::string AssembleReport(const std::string& profile, const CJsonObject& fallbackUser, const CJsonObject& app,
                           const char* recordKey, const CJsonObject& record) {
  CJsonObject root(profile);
  if (!root.IsObject()) root.Clear();
  CJsonObject existing;
  if (!root.Get(statskeys::kUserInfo, existing)) root.Add(statskeys::kUserInfo, fallbackUser);
  // The report's own keys replace any the profile brought along, so none is written twice.
  for (const char* own : {statskeys::kApp, recordKey}) {
    while (root.Get(own, existing)) root.Delete(own);
  }
  root.Add(statskeys::kApp, app);
  root.Add(recordKey, record);
  return root.ToString();
}
