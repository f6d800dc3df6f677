// The bridge as the JVM sees it: Agent-x86-64.dll loaded from the test's folder and its
// natives resolved by their JNI export names.
#pragma once

#include <jni.h>
#include <windows.h>
// Before the table: its member names are spooler names that winspool.h turns into
// macros, and every unit must see them the same way.
#include <winspool.h>

#include <string>

namespace agent_test {

struct AgentNatives {
    jstring(JNICALL* EnumPrinters)(JNIEnv*, jclass, jstring);
    jint(JNICALL* OpenPrinter)(JNIEnv*, jclass, jstring);
    jint(JNICALL* ClosePrinter)(JNIEnv*, jclass, jint);
    jstring(JNICALL* GetPrinter)(JNIEnv*, jclass, jint);
    void(JNICALL* PausePrinter)(JNIEnv*, jclass, jint);
    void(JNICALL* ResumePrinter)(JNIEnv*, jclass, jint);
    void(JNICALL* PurgePrinter)(JNIEnv*, jclass, jint);
    jstring(JNICALL* EnumJobs)(JNIEnv*, jclass, jint);
    jstring(JNICALL* GetJob)(JNIEnv*, jclass, jint, jint, jboolean, jboolean);
    void(JNICALL* PauseJob)(JNIEnv*, jclass, jint, jint);
    void(JNICALL* ResumeJob)(JNIEnv*, jclass, jint, jint);
    void(JNICALL* CancelJob)(JNIEnv*, jclass, jint, jint);
    void(JNICALL* SetJobAttributes)(JNIEnv*, jclass, jint, jint, jstring, jstring, jstring, jint);
    void(JNICALL* PositionJob)(JNIEnv*, jclass, jint, jint, jint);
    jstring(JNICALL* GetSpoolDirectory)(JNIEnv*, jclass, jstring);
    jstring(JNICALL* GetDefaultSpoolDirectory)(JNIEnv*, jclass, jstring);
    jstring(JNICALL* AddJob)(JNIEnv*, jclass, jint);
    jint(JNICALL* ScheduleJob)(JNIEnv*, jclass, jint, jint);
    jint(JNICALL* IsLocalSpoolerRunning)(JNIEnv*, jclass);
    void(JNICALL* RunNativePrinterNotifyThread)(JNIEnv*, jclass, jint, jboolean, jobject);
    void(JNICALL* QuitNativePrinterNotifyThread)(JNIEnv*, jclass, jint);
    jstring(JNICALL* GetUsersInGroup)(JNIEnv*, jclass, jstring, jstring);
    void(JNICALL* SendWindowsMessage)(JNIEnv*, jclass, jstring, jstring, jstring);
};

constexpr const char* kAgentLibrary = "Agent-x86-64.dll";

HMODULE AgentModule();
// Loads the library once per process; a missing export fails the test run.
const AgentNatives& Natives();

}  // namespace agent_test
