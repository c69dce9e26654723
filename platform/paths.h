// File-name rules shared by both programs. "/" is the only separator; an
// extension is the part from the last "." that has no "/" after it, and
// extensions compare exactly, case included.
#pragma once

#include <string>

std::string ExtractFileExt(const std::string& name);                        // ".wal", or "" when none
std::string ChangeFileExt(const std::string& name, const std::string& ext);  // replaces or appends
std::string ExtractFileName(const std::string& path);                       // after the last "/"
std::string ExtractFilePath(const std::string& path);                       // up to and including the last "/", or ""
std::string ExtractFileDir(const std::string& path);                        // without the trailing "/" ("/" stays "/")
// A name with its ASCII letters made small, for the comparisons that ignore
// case (extensions people type as ".JPG"); other bytes stay as they are.
std::string LowerAscii(std::string s);
