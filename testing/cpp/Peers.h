// Reads the "name=value" file that testing/peers/run_with_peers.py hands a test
// through VLN_PEERS: stand-in server ports, the test CA file, the events file.
#pragma once

#include "TestFiles.h"

#include <map>
#include <sstream>
#include <string>

namespace testing_support {

class Peers {
public:
    Peers() {
        char path[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("VLN_PEERS", path, sizeof path)) return;
        std::istringstream lines(ReadWholeFile(path));
        std::string line;
        while (std::getline(lines, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    bool Available() const { return !values_.empty(); }
    std::string Value(const std::string& name) const {
        const auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }
    int Port(const std::string& name) const { return std::stoi(Value(name)); }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace testing_support
