/* The public header must compile as C with the same layouts. */
#include "NerivoAPI.h"

_Static_assert(sizeof(NerivoAPILinkStatus) == 1352, "link status size");
_Static_assert(sizeof(NerivoAPIDiskDumpConfig) == 56, "disk dump config size");
_Static_assert(sizeof(NerivoAPIStatistics) == 232, "statistics size");

int nerivoHeaderCompilesAsC(void) { return (int)sizeof(NerivoAPILinkStatus); }
