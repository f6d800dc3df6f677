/* What the stand-in frameworks share: the folder they keep their files in, the log of
   every call a tool made, and the switch that makes a named call fail.
     VLN_MACOS_DIR   folder for calls.log, login-items and prefs/ (default: current folder)
     VLN_MACOS_FAIL  comma-separated call names that fail, e.g. "AuthorizationCreate" */
#ifndef VLN_STANDIN_STATE_H
#define VLN_STANDIN_STATE_H

#include <stdbool.h>
#include <stdio.h>

#include <CoreFoundation/CoreFoundation.h>

enum VLNKind { VLN_STRING, VLN_URL, VLN_LIST, VLN_ITEM };

struct VLNObject {
  enum VLNKind kind;
  int references; /* < 0: never freed */
  char *text;     /* the string, the URL's path, the list's type */
};

struct VLNObject *VLNNewObject(enum VLNKind kind, const char *text);
const char *VLNTextOf(CFTypeRef object); /* "(null)" for a null reference */

bool VLNShouldFail(const char *call);
void VLNLogCall(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Opens a file under the stand-in folder, making the folders on its way. */
FILE *VLNOpenFile(const char *relativePath, const char *mode);

#endif
