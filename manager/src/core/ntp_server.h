#pragma once

// The NTP server that device clocks are set from: $AMBREL_NTP_SERVER when
// set, else the setting "Timing/NtpServer" of the manager's settings store,
// else "pool.ntp.org". "host" or "host:port".

#include <string>

std::string ntpServerSetting();
