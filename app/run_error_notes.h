// What a builder needs to know about an error that ended a run, beyond the
// error line on standard output: for a module that was not found, every
// place it was looked for.
#ifndef KESTRANE_APP_RUN_ERROR_NOTES_H_
#define KESTRANE_APP_RUN_ERROR_NOTES_H_

#include <string>
#include <vector>

#include "app/command_line.h"

namespace kestrane {

// The places a module of that name is looked for, in search order.
std::vector<std::string> ModuleSearchPlaces(const RunSettings& settings);

// Writes the notes on |error| (the run's error text) to standard error;
// nothing for an error that says all there is.
void ExplainRunError(const RunSettings& settings, const std::string& error);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_ERROR_NOTES_H_
