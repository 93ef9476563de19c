// The profile record's rules: its refresh date, when a cached record is kept, and whether the
// browser's tokens hold one the service does not know yet.
#include <cstdio>
#include <cstring>

#include "foundation/json_object.h"
#include "stats/stats_keys.h"
#include "stats/web_stats_manager.h"

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The day number of "2024-Jan-05"; false for anything else.
bool ParseUpdateTime(const std::string& text, std::int64_t& days) {
  int year = 0, day = 0, used = 0;
  char month[4] = {};
  if (std::sscanf(text.c_str(), "%d-%3[A-Za-z]-%d%n", &year, month, &day, &used) != 3 ||
      static_cast<std::size_t>(used) != text.size() || day < 1 || day > 31)
    return false;
  for (unsigned m = 0; m < 12; ++m) {
    if (std::strcmp(month, kMonths[m]) == 0) {
      days = DaysFromCivil(year, m + 1, static_cast<unsigned>(day));
      return true;
    }
  }
  return false;
}

}  // namespace

std::string UpdateTimeText(const std::tm& date) {
  char text[32];
  const int month = date.tm_mon >= 0 && date.tm_mon < 12 ? date.tm_mon : 0;
  std::snprintf(text, sizeof text, "%04d-%s-%02d", date.tm_year + 1900, kMonths[month], date.tm_mday);
  return text;
}

bool KeepCachedRecord(const std::string& cachedRecord, std::int64_t webApiVersion, bool force, const std::tm& today) {
  if (force) return false;
  CJsonObject cached(cachedRecord);
  std::int64_t cachedVersion = 0;
  if (!cached.Get(statskeys::kApiVersion, cachedVersion) || cachedVersion != webApiVersion) return false;
  CJsonObject userInfo;
  if (cached.Get(statskeys::kUserInfo, userInfo) && userInfo.IsObject()) {
    std::string token;
    if (!userInfo.Get(statskeys::kTokenId, token) || token.empty()) return false;
  }
  std::string updateTime;
  std::int64_t updated = 0;
  if (!cached.Get(statskeys::kUpdateTime, updateTime) || !ParseUpdateTime(updateTime, updated)) return false;
  const std::int64_t now = DaysFromCivil(today.tm_year + 1900, static_cast<unsigned>(today.tm_mon + 1),
                                         static_cast<unsigned>(today.tm_mday));
  return now - updated <= 30;
}

bool WebStatsManager::HasNewWebToken(const std::string& localRecord, const std::string& cookieRecord) {
  CJsonObject local(localRecord);
  CJsonObject cookie(cookieRecord);
  CJsonObject webTokens;
  CJsonObject tokenList;
  if (!cookie.Get(statskeys::kWebToken, webTokens) || !webTokens.IsArray() || webTokens.GetArraySize() == 0)
    return false;
  if (!local.Get(statskeys::kTokenList, tokenList) || !tokenList.IsArray() || tokenList.GetArraySize() == 0)
    return true;
  for (int i = 0; i < webTokens.GetArraySize(); ++i) {
    std::string item;
    if (!webTokens[static_cast<unsigned>(i)].Get(statskeys::kItem, item)) continue;
    bool known = false;
    for (int j = 0; j < tokenList.GetArraySize() && !known; ++j) {
      std::string token;
      known = tokenList.Get(static_cast<unsigned>(j), token) && token == item;
    }
    if (!known) return true;
  }
  return false;
}
