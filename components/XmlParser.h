// The XML parser's process-wide state, set up on the first use of the XML form rather
// than while the library loads (no heavy work under the loader lock).
#pragma once

namespace kestrine {

// True once the parser is ready for use on any thread.
bool XmlParserReady();

}  // namespace kestrine
