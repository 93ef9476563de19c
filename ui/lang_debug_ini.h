// The tester's language switch: "setup_test_language" of section "root" in the debug ini
// ("LumDebugConfig.ini" in the Documents folder).
#pragma once

// The switch's value, or 0 when the file, the section or the key is missing or the value is
// not a number. Reads the file on every call.
int ReadTestLanguageSwitch();
