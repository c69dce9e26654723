#include "platform/version.h"

// The build defines QOR_VERSION for this file alone, so that a new version
// recompiles one file.
#ifndef QOR_VERSION
#define QOR_VERSION "unknown"
#endif

const char* QorVersion() { return QOR_VERSION; }
