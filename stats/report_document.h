// The pieces of every report document: the value texts, the mirror objects and their text
// forms, and the assembly of the root. Documents are compact JSON with keys in the order they
// are added; flags travel as the strings "true" and "false".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/json_object.h"
#include "stats/stats_records.h"

inline constexpr std::int32_t kReportDataVersion = 4003;

const char* FlagText(bool flag);
// "2024-03-05_07:08:09".
std::string LocalTimeText(const std::tm& time);
// "hh:mm:ss" with the hours not wrapped at 24; empty for a negative duration.
std::string DurationText(std::int32_t seconds);
// "%.2fMB" above 1,048,576 bytes, "%.2fKB" above 1,024, else "%dByte".
std::string SizeText(std::int32_t bytes);
// Whole seconds from one tick stamp (milliseconds, 32 bits) to another. A start of 0 (never
// stamped) gives the end's second. Otherwise the difference is taken modulo 2^32 and read as
// signed, so a tick counter that wrapped in between gives the small true interval, and an end
// before its start a negative one.
std::int32_t SecondsBetween(std::uint32_t startTick, std::uint32_t endTick);

// One element of "all_url_info" (`used` false) or of "used_url_info" (true).
CJsonObject MirrorObject(const MirrorStat& mirror, bool used);
// "all_url_info_str" / "used_url_info_str": one parenthesised group per mirror, back to back.
// A host byte that is not a letter, digit or one of ".-_:[]" is written as "%XX", so no host
// can close its group or open another.
std::string MirrorsText(const std::vector<MirrorStat>& mirrors, bool used);

// The root of a report: the user-profile object as the service returned it; an empty root when
// the text is empty or no JSON object. Then, in this order: `fallbackUser` as "user_info" when
// the root has no "user_info", `app` as "app", and `record` under `recordKey`; members of the
// profile under those two keys (in any letter case) are removed first.
std::string AssembleReport(const std::string& profile, const CJsonObject& fallbackUser, const CJsonObject& app,
                           const char* recordKey, const CJsonObject& record);
