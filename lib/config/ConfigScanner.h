// The generated scanner's entry points, for ConfigFile.
#pragma once

class ConfigFile;

void* configScannerCreate(ConfigFile* file);
void configScannerDestroy(void* scanner);
// The next token; its value is left in the file's token value.
int configScannerNext(void* scanner);
void* configScannerCurrentBuffer(void* scanner);
void* configScannerNewBuffer(void* scanner, int size);
void configScannerSwitchTo(void* scanner, void* buffer);
void configScannerDeleteBuffer(void* scanner, void* buffer);
[[noreturn]] void configScannerFatal(const char* message, void* scanner);
