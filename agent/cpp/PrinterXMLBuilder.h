// The printer record of the XML text: one element "Printer" per level-2 printer record.
#pragma once

#include "XMLBuilder.h"

#include <winspool.h>

namespace agent {

class PrinterXMLBuilder : public XMLBuilder {
public:
    void AppendPrinter(const PRINTER_INFO_2W& printer);
};

}  // namespace agent
