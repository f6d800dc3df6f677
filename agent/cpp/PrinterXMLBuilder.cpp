#include "PrinterXMLBuilder.h"

namespace agent {

void PrinterXMLBuilder::AppendPrinter(const PRINTER_INFO_2W& printer) {
    // The Java side reads these elements in this order; the device mode and the
    // security descriptor are not part of the record.
    StartElement("Printer");
    TextElement("ServerName", printer.pServerName);
    TextElement("PrinterName", printer.pPrinterName);
    TextElement("ShareName", printer.pShareName);
    TextElement("PortName", printer.pPortName);
    TextElement("DriverName", printer.pDriverName);
    TextElement("Comment", printer.pComment);
    TextElement("Location", printer.pLocation);
    TextElement("SepFile", printer.pSepFile);
    TextElement("PrintProcessor", printer.pPrintProcessor);
    TextElement("DataType", printer.pDatatype);
    TextElement("Parameters", printer.pParameters);
    NumberElement("Attributes", printer.Attributes);
    NumberElement("Priority", printer.Priority);
    NumberElement("DefaultPriority", printer.DefaultPriority);
    NumberElement("StartTime", printer.StartTime);
    NumberElement("UntilTime", printer.UntilTime);
    NumberElement("Status", printer.Status);
    NumberElement("JobCount", printer.cJobs);
    NumberElement("AveragePPM", printer.AveragePPM);
    EndElement("Printer");
}

}  // namespace agent
