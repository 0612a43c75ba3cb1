#pragma once

// Free helpers shared by the server's parts: paths and folders, disk space,
// texts and numbers, address checks, the device alias the manager stores,
// and finding or stopping another program by its executable name. They keep
// no state; any thread may call them.

#include <cstdint>
#include <string>

// Paths, folders and files.

// An absolute path ("/...") is returned unchanged. Any other path is put
// under the user's home folder, which is neither checked nor created here
// (whoever uses the path makes what it needs): every '\' becomes '/',
// the first occurrence of the home folder's own path inside it is removed,
// and the result is the home folder, '/' and the text. "" when there is no
// home folder.
std::string toAbsolutePath(const std::string& path);
// The user's home folder ($HOME, else the password database); "" when
// neither gives an absolute path.
std::string profileFolder();
bool isDirectory(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards
// as a folder.
bool createDirectories(const std::string& path);
// A file (not a folder) that can be opened for reading.
bool fileExists(const std::string& path);
// Size in bytes; -1 when the file cannot be examined.
int64_t getFileSize(const std::string& path);
// ".pcap", ".pcapng" or ".cap" at the end, case-sensitive.
bool hasCaptureFileExtension(const std::string& fileName);
// The text after / before the last '/' or '\'; the whole path when there is
// neither.
std::string baseName(const std::string& path);
std::string dirName(const std::string& path);
// True when name holds no '/', '\' or NUL and is not "." or "..": put after
// a folder and "/", it names that folder's own entry and cannot climb out of
// it or reach below it. The empty text qualifies.
bool hasNoFolderPart(const std::string& name);
// folder + "/" + name + "_" + today's UTC date as YYYY-MM-DD. The name is
// taken literally. The dated name and the whole result keep at most 255
// bytes: an over-long name is shortened (at a UTF-8 character boundary) and
// the date kept; only a folder of 243 bytes or more cuts into the date.
std::string makeDatedFolderPath(const std::string& folder, const std::string& name);

// Disk space.

// Creates the folder (with parents) first. Bytes available to this user; -1
// on failure.
int64_t getAvailableDiskSpace(const std::string& folder);
// Total bytes of the folder's file system; -1 on failure.
int64_t getTotalDiskSpace(const std::string& folder);
// {"total_space":"<n>","available_space":"<n>","unit":"<unit>"} with the
// sizes in unit ("KB", "MB" or "GB", rounded down); both sizes "0" when
// either cannot be read; "" for any other unit.
std::string diskSpaceToJson(const std::string& folder, const std::string& unit);

// Texts and numbers.

bool endsWith(const std::string& text, const std::string& suffix);
// Decimal conversion as strtoull: leading blanks and a sign accepted, stops
// at the first non-digit. Throws std::invalid_argument("invalid stoull
// argument") without digits, std::out_of_range("stoull argument out of
// range") beyond 64 bits.
uint64_t toUint64(const std::string& text);
// "%02x:%02x:%02x:%02x:%02x:%02x".
std::string macToString(const uint8_t mac[6]);
// Days of month (1 to 12) in year, by the Gregorian leap rule; 0 for any
// other month number.
int daysInMonth(int year, int month);
int daysInYear(int year);

// Address and port checks.

bool isValidIPv4(const std::string& text);
bool isValidIPv6(const std::string& text);
// Six hexadecimal pairs joined by ':', not all zero.
bool isValidMac(const std::string& text);
// 1024 to 49151.
bool isValidPort(int32_t port);

// The alias that the manager stores for the device with this MAC text
// (settings of "ambrel"/"AmbrelManager", DeviceConfig/<MAC without
// colons>/FriendlyName); "" when none is stored or it is longer than 511
// bytes.
std::string getDeviceFriendlyName(const std::string& mac);

// Processes.

// True when a process of the current user runs the executable whose file
// name equals name, regardless of case.
bool isProcessRunning(const std::string& name);
// Stops the first such process: SIGINT, up to 2 s to end, then SIGKILL.
// True when no process matched or the process has ended; false when it could
// not be stopped.
bool killProcessByName(const std::string& name);
