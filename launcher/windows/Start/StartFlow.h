// What the starter does with its command line: query the service, install it, start it
// or run the node in a console. Answers the program's exit status.
#pragma once

#include <string>

namespace start {

constexpr int kSucceeded = 0;
constexpr int kFailed = -1;
constexpr int kUsageShown = -2;

int RunStarter(const std::string& arguments);

}  // namespace start
