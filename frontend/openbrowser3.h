// Opening an address in the desktop's default web browser. The browser is looked up once at
// start-up among the desktop's associations (FindWebBrowser, platform/ShellApi.h) and started
// directly with the address as its one argument.
#pragma once

#include <string>

// The full path of the program that opens web pages, or empty when none was found. Set by
// InitializeOpenBrowser3 at program start, cleared by FinalizeOpenBrowser3.
extern std::string DefaultBrowser;

void InitializeOpenBrowser3();
void FinalizeOpenBrowser3();

// The full path of the program the desktop associates with the file's type, or "" when there is
// none. With an empty or non-existent file name, the program that opens web pages.
std::string GetAssociatedExe(const std::string& fileName);

// Starts DefaultBrowser with `address` (UTF-8), without a shell, and returns at once. Raises
// Exception "Das angegebene Browserprogramm exitiert nicht!" when DefaultBrowser is empty or names
// no existing file.
void OpenURL(const std::string& address);
