#include "suite/suite_process.h"

#include <unistd.h>

void SuiteProcess::setupChildProcess() { ::setpgid(0, 0); }
