// The version of the programs, set once in the build (the project's version).
#pragma once

const char* QorVersion();
