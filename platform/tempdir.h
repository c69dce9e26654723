// The private folder that holds the fixed temporary files ("qortemp.wal",
// "qortemp.tga", "qortemp" + extension): $XDG_RUNTIME_DIR/meshscope when that
// variable is set, else <system temp>/meshscope-<uid>. Created with mode 0700;
// refused (an I/O error) when it exists and is not a directory of our own.
#pragma once

#include <string>

std::string PrivateTempDir();

// PrivateTempDir() + "/" + name; the folder is created on first use.
std::string TempFilePath(const std::string& name);

// An advisory lock on the private folder, held from construction to
// destruction. Viewers of one user share the folder and its fixed file
// names, so a lookup that writes a temporary file and reads it back holds
// this lock around both steps; another viewer's lookup waits meanwhile.
// Holders nested in one process share the one lock.
class PrivateTempLock {
public:
    PrivateTempLock();
    ~PrivateTempLock();
    PrivateTempLock(const PrivateTempLock&) = delete;
    PrivateTempLock& operator=(const PrivateTempLock&) = delete;
};
