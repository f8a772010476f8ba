// Native data out of script values and script values out of native data.
// Readers never fail: a value of the wrong kind converts through its own
// ToInt, ToFloat or ToString.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class Value;

int valueToInt(Value* value, int& destination);
int16_t valueToShort(Value* value, int16_t& destination);
uint16_t valueToShort(Value* value, uint16_t& destination);
float valueToFloat(Value* value, float& destination);
bool valueToBool(Value* value, bool& destination);
// The empty text for nullValue.
void valueToString(Value* value, rt::string& destination);
// A new char array (operator new[]) holding the text; nullValue gives one
// shared static empty text. The texts are kept for the rest of the run.
char* valueToNewCString(Value* value, char*& destination);
// A new array of new texts: one per element, or one for a value that is not an
// array. The caller takes the count from the value.
char** valueToNewCStringArray(Value* value, char**& destination);
// Containers are emptied, then receive one entry per element of an array, or
// the value itself when it is not an array.
void valueToIntArray(Value* value, rt::vector<int>& destination);
void valueToFloatArray(Value* value, rt::vector<float>& destination);
void valueToStringArray(Value* value, rt::vector<rt::string>& destination);
void valueToIntList(Value* value, rt::list<int>& destination);
void valueToCStringList(Value* value, rt::list<char*>& destination);
void valueToStringList(Value* value, rt::list<rt::string>& destination);

// New values (count 0) from native data.
Value* makeIntValue(int value);
Value* makeFloatValue(float value);
Value* makeBoolValue(bool value);
Value* makeStringValue(const char* text);
Value* makeStringValue(const rt::string& text);
Value* makeIntArrayValue(rt::vector<int> values);
Value* makeFloatArrayValue(rt::vector<float> values);
Value* makeStringArrayValue(rt::vector<rt::string> values);
