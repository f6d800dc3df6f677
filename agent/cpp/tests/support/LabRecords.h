// The printer and job records the tests share: a lab laser printer with a comment full
// of characters to escape, and a job submitted from a lab PC with its address in the
// user name.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <deque>
#include <mutex>
#include <string>

namespace agent_test {

// A record's text: ANSI literals (in the test prefix's code page) as the spooler keeps
// them, UTF-16; the texts live as long as the test program.
inline wchar_t* Text(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    static std::deque<std::wstring> kept;
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    return kept.emplace_back(text).data();
}
inline wchar_t* Text(const char* ansi) {
    if (ansi == nullptr) return nullptr;
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), units);
    return Text(wide.c_str());
}
// A wide text in the test prefix's code page (for comparing with ANSI expectations).
inline std::string Ansi(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), bytes, nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    return ansi;
}

inline PRINTER_INFO_2W LabPrinter(const char* name = "Lab Laser 1", DWORD attributes = 0x248) {
    PRINTER_INFO_2W info{};
    info.pServerName = Text("\\\\PRINTSRV");
    info.pPrinterName = Text(name);
    info.pShareName = Text("LabLaser1");
    info.pPortName = Text("IP_10.0.0.40");
    info.pDriverName = Text("HP Universal Printing PCL 6");
    info.pComment = Text("A&B <x> \"q\" it's");
    info.pLocation = Text("Room {2}~");
    info.pPrintProcessor = Text("winprint");
    info.pDatatype = Text("RAW");
    info.pParameters = Text("");
    info.Attributes = attributes;
    info.Priority = 1;
    info.StartTime = 60;
    info.UntilTime = 1380;
    info.Status = 0x400;
    info.cJobs = 3;
    info.AveragePPM = 25;
    return info;
}

// The record of LabPrinter(name, attributes) holding jobs jobs.
inline std::string LabPrinterXml(const char* name, DWORD attributes, DWORD jobs) {
    return std::string("<Printer><ServerName>\\\\PRINTSRV</ServerName><PrinterName>") + name +
           "</PrinterName><ShareName>LabLaser1</ShareName><PortName>IP_10.0.0.40</PortName>"
           "<DriverName>HP Universal Printing PCL 6</DriverName>"
           "<Comment>A&amp;B &lt;x&gt; &quot;q&quot; it's</Comment><Location>Room .2..</Location>"
           "<SepFile></SepFile><PrintProcessor>winprint</PrintProcessor><DataType>RAW</DataType>"
           "<Parameters></Parameters><Attributes>" +
           std::to_string(attributes) +
           "</Attributes><Priority>1</Priority><DefaultPriority>0</DefaultPriority><StartTime>60</StartTime>"
           "<UntilTime>1380</UntilTime><Status>1024</Status><JobCount>" +
           std::to_string(jobs) + "</JobCount><AveragePPM>25</AveragePPM></Printer>";
}

inline DEVMODEW FullDeviceMode() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_ORIENTATION | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_PRINTQUALITY | DM_COLOR |
                    DM_DUPLEX | DM_COLLATE;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmPaperLength = 2970;
    mode.dmPaperWidth = 2100;
    mode.dmCopies = 2;
    mode.dmPrintQuality = DMRES_HIGH;
    mode.dmColor = DMCOLOR_COLOR;
    mode.dmDuplex = DMDUP_HORIZONTAL;
    mode.dmCollate = DMCOLLATE_TRUE;
    return mode;
}

// Submitted at 08:07:09 UTC on 5 March 2024; no device mode.
inline JOB_INFO_2W LabJob() {
    JOB_INFO_2W job{};
    job.JobId = 42;
    job.pPrinterName = Text("Lab Laser 1");
    job.pMachineName = Text("\\\\PC7");
    job.pUserName = Text("user1 (10.1.2.3)");
    job.pDocument = Text("Q1 report.pdf");
    job.pNotifyName = Text("user1");
    job.pDatatype = Text("RAW");
    job.pPrintProcessor = Text("winprint");
    job.pDriverName = Text("HP Universal Printing PCL 6");
    job.Status = 0x10;
    job.Priority = 1;
    job.Position = 2;
    job.TotalPages = 12;
    job.Size = 123456;
    job.Submitted = SYSTEMTIME{2024, 3, 2, 5, 8, 7, 9, 0};
    job.PagesPrinted = 3;
    return job;
}

}  // namespace agent_test
