/*
 * Keeps one process-wide table of the system's event-log functions; the returned reference lets
 * callers replace its entries.
 */
#include "EventLogCalls.h"

namespace kestrine {

EventLogCalls& CurrentEventLogCalls() {
    static EventLogCalls calls = {&RegisterEventSourceA, &DeregisterEventSource, &OpenEventLogA, &CloseEventLog,
                                  &ReportEventA,         &ClearEventLogA,        &GetNumberOfEventLogRecords};
    return calls;
}

}  // namespace kestrine
