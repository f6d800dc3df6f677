#include "state.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* The text is copied and belongs to the object. Running out of memory aborts, so callers need no
   null check. */
struct VLNObject *VLNNewObject(enum VLNKind kind, const char *text) {
  struct VLNObject *object = calloc(1, sizeof *object);
  if (!object) abort();
  object->kind = kind;
  object->references = 1;
  object->text = strdup(text ? text : "");
  if (!object->text) abort();
  return object;
}

const char *VLNTextOf(CFTypeRef object) {
  return object ? ((const struct VLNObject *)object)->text : "(null)";
}

static const char *folder(void) {
  const char *dir = getenv("VLN_MACOS_DIR");
  return dir && *dir ? dir : ".";
}

bool VLNShouldFail(const char *call) {
  const char *list = getenv("VLN_MACOS_FAIL");
  if (!list) return false;
  size_t length = strlen(call);
  for (const char *at = list; *at;) {
    const char *end = strchr(at, ',');
    size_t itemLength = end ? (size_t)(end - at) : strlen(at);
    /* Whole names must match, and spaces count: in "A, B" the second item is " B", which does not
       match "B". */
    if (itemLength == length && strncmp(at, call, length) == 0) return true;
    if (!end) break;
    at = end + 1;
  }
  return false;
}

FILE *VLNOpenFile(const char *relativePath, const char *mode) {
  char path[4096];
  if (snprintf(path, sizeof path, "%s/%s", folder(), relativePath) >= (int)sizeof path) return NULL;
  /* Starting after the first character skips the leading slash of an absolute folder, which would
     otherwise leave an empty path for mkdir. */
  for (char *slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    if (mkdir(path, 0777) != 0 && errno != EEXIST) return NULL;
    *slash = '/';
  }
  return fopen(path, mode);
}

/* Opening and closing the log for each line keeps it complete even when the caller aborts next. */
void VLNLogCall(const char *format, ...) {
  FILE *log = VLNOpenFile("calls.log", "a");
  if (!log) return;
  va_list arguments;
  va_start(arguments, format);
  vfprintf(log, format, arguments);
  va_end(arguments);
  fputc('\n', log);
  fclose(log);
}
