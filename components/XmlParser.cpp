#include "XmlParser.h"

#include "CollectionXml.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <mutex>

namespace kestrine {
namespace {

std::mutex guard;
bool initialised = false;

}  // namespace

bool XmlParserReady() {
    std::lock_guard<std::mutex> lock(guard);
    if (!initialised) {
        try {
            xercesc::XMLPlatformUtils::Initialize();
            initialised = true;
        } catch (const xercesc::XMLException&) {
            return false;
        }
    }
    return true;
}

void ReleaseXmlParser() {
    std::lock_guard<std::mutex> lock(guard);
    if (!initialised) return;
    xercesc::XMLPlatformUtils::Terminate();
    initialised = false;
}

}  // namespace kestrine
