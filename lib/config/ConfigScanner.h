// The generated scanner's entry points, for ConfigFile.
#pragma once

// Passes the scanner and its buffers as void pointers, so that callers need none of the generated
// types; only configScannerFatal is declared never to return.
class ConfigFile;

void* configScannerCreate(ConfigFile* file);
void configScannerDestroy(void* scanner);
void* configScannerCurrentBuffer(void* scanner);
void* configScannerNewBuffer(void* scanner, int size);
void configScannerSwitchTo(void* scanner, void* buffer);
void configScannerDeleteBuffer(void* scanner, void* buffer);
[[noreturn]] void configScannerFatal(const char* message, void* scanner);
