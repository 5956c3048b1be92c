// The debugger output of this process, caught as it is written: every
// OutputDebugStringA raises a first-chance exception that carries its text,
// which a vectored handler sees whether or not a debugger is attached.
#pragma once

#include <string>

// Starts catching; the texts gather until taken.
void StartDebugCapture();

// Everything written since the last call, in order, texts joined.
std::string TakeDebugOutput();
