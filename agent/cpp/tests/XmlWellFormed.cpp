/*
 * Runs a non-validating Xerces parse over a text held in memory and returns the first message the
 * parser gives to its error handler.
 */
#include "XmlWellFormed.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

namespace agent_test {

namespace {

using namespace xercesc;

struct Platform {
    Platform() { XMLPlatformUtils::Initialize(); }
    ~Platform() { XMLPlatformUtils::Terminate(); }
};

class FirstProblem : public HandlerBase {
public:
    std::string problem;
    void error(const SAXParseException& e) override { Keep(e); }
    void fatalError(const SAXParseException& e) override { Keep(e); }

private:
    void Keep(const SAXParseException& e) {
        // The first message wins; later ones leave it as it is.
        if (!problem.empty()) return;
        char* text = XMLString::transcode(e.getMessage());
        problem = text;
        // The buffer from transcode belongs to the caller, and Xerces must free it.
        XMLString::release(&text);
    }
};

}  // namespace

std::string XmlProblems(const std::string& text) {
    // Built on the first call and kept until the process exits, so Xerces is initialized before
    // the parser below exists and stays up between calls.
    static Platform platform;
    XercesDOMParser parser;
    parser.setValidationScheme(XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    FirstProblem handler;
    parser.setErrorHandler(&handler);
    MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "record");
    parser.parse(input);
    // Catches errors that were counted but left no text in the handler, which would otherwise pass
    // as well-formed.
    if (handler.problem.empty() && parser.getErrorCount() != 0) return "parse errors";
    return handler.problem;
}

}  // namespace agent_test
