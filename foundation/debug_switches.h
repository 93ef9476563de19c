// The tester's switches: integer keys of section "root" in "LumDebugConfig.ini", placed by
// hand directly in the user's Documents folder. Without the file every switch is off. Only
// the value 1 turns an on/off switch on.
#pragma once

#include <string>

inline constexpr char16_t kDebugIniName[] = u"LumDebugConfig.ini";
inline constexpr char16_t kDebugIniSection[] = u"root";

// Reads the file on every call; false when it does not exist.
bool IsDebugSwitchOn(const std::u16string& section, const std::u16string& key);
bool IsTestTokenFromCookies();
// "setup_test_mode"; once found on, it stays on for the process.
bool IsSetupTestMode();

// The integer value of a key of section "root" (`defaultValue` when the file or the key is
// missing or the value is no number), for the switches read where they are used
// ("show_info_view", "setup_test_language"). The path is made by MakeDocumentsPath, which
// creates the Documents folder when it is missing.
int ReadDebugIniValue(const std::u16string& key, int defaultValue);
