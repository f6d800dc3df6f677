// The job record of the XML text: one element "PrintJob" per level-2 job record, with
// the derived origin of the job, its local submission time and its device-mode summary.
#pragma once

#include "XMLBuilder.h"

#include <winspool.h>

namespace agent {

class PrintJobXMLBuilder : public XMLBuilder {
public:
    void AppendJob(const JOB_INFO_2W& job, bool lookupHostName, bool lookupAddress);

private:
    void AppendDeviceMode(const DEVMODEW* mode);
    void SignedElement(const char* name, short value);
};

}  // namespace agent
