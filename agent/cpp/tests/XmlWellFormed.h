// Parses a text with Xerces-C and tells whether it is a well-formed XML document.
#pragma once

#include <string>

namespace agent_test {

// Empty when well-formed, else the parser's first complaint.
std::string XmlProblems(const std::string& text);

}  // namespace agent_test
