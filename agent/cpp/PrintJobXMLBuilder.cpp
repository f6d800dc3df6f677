/*
 * Turns a spooler job record into a PrintJob element. AppendJob first has DeriveJobOrigin work out
 * machine, address and user, which can block on a host lookup when one is allowed. It then writes
 * the child elements in a fixed order with the inherited element methods, and AppendDeviceMode
 * adds the device settings before the element is closed. Settings the driver did not mark as
 * present get a default or a null text, so a job without a device mode yields the same sequence of
 * calls.
 */
#include "PrintJobXMLBuilder.h"

#include "JobOrigin.h"

#include <cstdio>

namespace agent {

namespace {

// Local time of a spooler time stamp (the spooler keeps UTC).
std::string LocalTimeText(const SYSTEMTIME& utc) {
    SYSTEMTIME local{};
    // The null zone means the computer's current one. If the conversion fails, the UTC time is
    // written unchanged.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    return text;
}

// A DEVMODE member holds a meaningful value only when its dmFields bit is set. The null test here
// also lets callers read through mode once this returned true.
bool Has(const DEVMODEW* mode, DWORD field) {
    return mode != nullptr && (mode->dmFields & field) != 0;
}

const char* QualityLetter(short quality) {
    // Each bound belongs to the better class: 179 gives D, 180 gives L, 300 gives M and 600 gives
    // H.
    if (quality > 0) {  // dots per inch
        if (quality < 180) return "D";
        if (quality < 300) return "L";
        if (quality < 600) return "M";
        return "H";
    }
    // These constants are negative, so they never meet the resolutions above. Draft, zero and
    // unknown levels end as D.
    switch (quality) {  // device-independent levels
    case DMRES_HIGH: return "H";
    case DMRES_MEDIUM: return "M";
    case DMRES_LOW: return "L";
    default: return "D";
    }
}

const char* DuplexLetter(short duplex) {
    switch (duplex) {
    case DMDUP_SIMPLEX: return "S";
    case DMDUP_VERTICAL: return "V";
    case DMDUP_HORIZONTAL: return "H";
    default: return nullptr;
    }
}

}  // namespace

void PrintJobXMLBuilder::AppendJob(const JOB_INFO_2W& job, bool lookupHostName, bool lookupAddress) {
    const JobOrigin origin = DeriveJobOrigin(job.pMachineName, job.pUserName, lookupHostName, lookupAddress);
    const bool untitled = job.pDocument == nullptr || *job.pDocument == L'\0';

    StartElement("PrintJob");
    NumberElement("JobID", job.JobId);
    TextElement("PrinterName", job.pPrinterName);
    TextElement("MachineName", origin.machineName.c_str());
    TextElement("MachineIP", origin.machineIP.c_str());
    TextElement("UserName", origin.userName.c_str());
    TextElement("Document", untitled ? L"No Title" : job.pDocument);
    TextElement("NotifyName", job.pNotifyName);
    TextElement("DataType", job.pDatatype);
    TextElement("PrintProcessor", job.pPrintProcessor);
    TextElement("Parameters", job.pParameters);
    TextElement("DriverName", job.pDriverName);
    NumberElement("Status", job.Status);
    TextElement("StatusDesc", job.pStatus);
    NumberElement("Priority", job.Priority);
    NumberElement("Position", job.Position);
    NumberElement("StartTime", job.StartTime);
    NumberElement("UntilTime", job.UntilTime);
    NumberElement("TotalPages", job.TotalPages);
    NumberElement("Size", job.Size);
    // The temporary string lives until the call has returned, so its c_str() stays valid for the
    // whole of TextElement.
    TextElement("Submitted", LocalTimeText(job.Submitted).c_str());
    NumberElement("ElapsedTimed", job.Time);  // the Java side reads this spelling
    NumberElement("PagesPrinted", job.PagesPrinted);
    AppendDeviceMode(job.pDevMode);
    EndElement("PrintJob");
}

void PrintJobXMLBuilder::AppendDeviceMode(const DEVMODEW* mode) {
    // Anything marked present and not portrait counts as landscape; without the field the job
    // counts as portrait.
    TextElement("Orientation", Has(mode, DM_ORIENTATION) && mode->dmOrientation != DMORIENT_PORTRAIT ? "L" : "P");
    SignedElement("PaperLength", Has(mode, DM_PAPERLENGTH) ? mode->dmPaperLength : 0);
    SignedElement("PaperWidth", Has(mode, DM_PAPERWIDTH) ? mode->dmPaperWidth : 0);
    SignedElement("Copies", Has(mode, DM_COPIES) ? mode->dmCopies : 0);
    TextElement("PrintQuality", Has(mode, DM_PRINTQUALITY) ? QualityLetter(mode->dmPrintQuality) : nullptr);
    TextElement("Color", Has(mode, DM_COLOR) && mode->dmColor == DMCOLOR_COLOR ? "Y" : "N");
    TextElement("Duplex", Has(mode, DM_DUPLEX) ? DuplexLetter(mode->dmDuplex) : nullptr);
    TextElement("Collate", Has(mode, DM_COLLATE) && mode->dmCollate == DMCOLLATE_TRUE ? "Y" : "N");
}

void PrintJobXMLBuilder::SignedElement(const char* name, short value) {
    // The longest short, -32768, takes six characters and the NUL.
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    TextElement(name, text);
}

}  // namespace agent
