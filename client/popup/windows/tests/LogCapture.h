// A ClientLogger writing into a scratch profile folder, whose lines a test can read.
#pragma once

#include "ClientLogger.h"
#include "TestFiles.h"

#include <memory>
#include <string>

// Points the profile folder and the debug switch at test values for the object's life, and only
// then creates the logger.
class LogCapture {
public:
    explicit LogCapture(bool debug = true)
        : home_("USERPROFILE", profile_.Path().c_str()), debug_("VLWEBCLIENT_DEBUG", debug ? "1" : nullptr),
          logger_(std::make_unique<ClientLogger>(".vlwebclient.log")) {}

    ClientLogger* Logger() { return logger_.get(); }
    std::string Text() const { return testing_support::ReadWholeFile(profile_.File(".vlwebclient.log")); }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    // Declaration order matters: home_ needs the folder's path, and logger_ comes last so that it
    // starts with both variables set.
    testing_support::ScratchDir profile_;
    testing_support::ScopedEnv home_;
    testing_support::ScopedEnv debug_;
    std::unique_ptr<ClientLogger> logger_;
};
