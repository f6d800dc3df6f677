#include "state.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The texts of these four are string literals, which must never reach free(). The count of -1
   makes CFRelease return before it gets that far. */
static struct VLNObject anyUser = {VLN_STRING, -1, "kCFPreferencesAnyUser"};
static struct VLNObject currentUser = {VLN_STRING, -1, "kCFPreferencesCurrentUser"};
static struct VLNObject anyHost = {VLN_STRING, -1, "kCFPreferencesAnyHost"};
static struct VLNObject currentHost = {VLN_STRING, -1, "kCFPreferencesCurrentHost"};

const CFAllocatorRef kCFAllocatorDefault = NULL;
const CFStringRef kCFPreferencesAnyUser = &anyUser;
const CFStringRef kCFPreferencesCurrentUser = &currentUser;
const CFStringRef kCFPreferencesAnyHost = &anyHost;
const CFStringRef kCFPreferencesCurrentHost = &currentHost;

CFStringRef VLNConstantString(const char *text) {
  struct VLNObject *string = VLNNewObject(VLN_STRING, text);
  string->references = -1;
  return string;
}

static const char *kindName(enum VLNKind kind) {
  switch (kind) {
    case VLN_STRING: return "string";
    case VLN_URL: return "url";
    case VLN_LIST: return "list";
    case VLN_ITEM: return "item";
  }
  return "?";
}

/* The release is logged before the count is checked, so releasing a permanent list item still
   shows in calls.log although nothing is freed. Strings are left out of the log. */
void CFRelease(CFTypeRef object) {
  if (!object) {
    VLNLogCall("CFRelease (null)"); /* crashes on the real platform */
    abort();
  }
  struct VLNObject *released = (struct VLNObject *)object;
  if (released->kind != VLN_STRING) VLNLogCall("CFRelease %s %s", kindName(released->kind), released->text);
  if (released->references < 0) return;
  if (--released->references == 0) {
    free(released->text);
    free(released);
  }
}

/* Decodes each sequence to its code point and then checks the range. E2 82 AC starts as 0x02,
   becomes 0x82, then 0x20AC, which passes because three-byte sequences start at 0x800. */
static bool isUtf8(const unsigned char *at) {
  while (*at) {
    unsigned int code;
    int more;
    if (*at < 0x80) { at++; continue; }
    if ((*at & 0xE0) == 0xC0) { code = *at & 0x1F; more = 1; }
    else if ((*at & 0xF0) == 0xE0) { code = *at & 0x0F; more = 2; }
    else if ((*at & 0xF8) == 0xF0) { code = *at & 0x07; more = 3; }
    else return false;
    at++;
    for (int i = 0; i < more; i++, at++) {
      /* The terminating zero fails this test too, so a sequence cut short ends here and the loop
         never reads past the string. */
      if ((*at & 0xC0) != 0x80) return false;
      code = code << 6 | (*at & 0x3F);
    }
    /* Lowest code point for each count of continuation bytes. It rejects overlong forms: C0 80
       decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused as well. */
    static const unsigned int smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  }
  return true;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char *text,
                                      CFStringEncoding encoding) {
  (void)allocator;
  if (!text || encoding != kCFStringEncodingUTF8 || !isUtf8((const unsigned char *)text)) return NULL;
  return VLNNewObject(VLN_STRING, text);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory) {
  /* Logged before the null check, so calls.log still shows path=(null) when the next step aborts. */
  VLNLogCall("CFURLCreateWithFileSystemPath allocator=%s path=%s style=%s directory=%s",
             allocator == kCFAllocatorDefault ? "default" : "other", VLNTextOf(filePath),
             pathStyle == kCFURLPOSIXPathStyle ? "posix" : "other", isDirectory ? "yes" : "no");
  if (!filePath) abort(); /* as on the real platform */
  if (VLNShouldFail("CFURLCreateWithFileSystemPath")) return NULL;
  return VLNNewObject(VLN_URL, VLNTextOf(filePath));
}

/* Values set but not yet synchronized, as the real preferences keep them in memory. */
struct Pending {
  char *path;  /* prefs/<application>/<user>/<host>/<key> */
  char *value; /* null: remove the key */
  struct Pending *next;
};
static struct Pending *pending;

/* The extra 16 bytes cover "prefs/", three slashes and the terminating zero, 10 in all. An empty
   key gives the domain's prefix, ending in a slash. The caller frees the result. */
static char *domainPath(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName,
                        const char *key) {
  size_t size = strlen(VLNTextOf(applicationID)) + strlen(VLNTextOf(userName)) +
                strlen(VLNTextOf(hostName)) + strlen(key) + 16;
  char *path = malloc(size);
  if (!path) abort();
  snprintf(path, size, "prefs/%s/%s/%s/%s", VLNTextOf(applicationID), VLNTextOf(userName),
           VLNTextOf(hostName), key);
  return path;
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName) {
  VLNLogCall("CFPreferencesSetValue key=%s value=%s application=%s user=%s host=%s", VLNTextOf(key),
             VLNTextOf(value), VLNTextOf(applicationID), VLNTextOf(userName), VLNTextOf(hostName));
  struct Pending *entry = calloc(1, sizeof *entry);
  if (!entry) abort();
  entry->path = domainPath(applicationID, userName, hostName, VLNTextOf(key));
  entry->value = value ? strdup(VLNTextOf(value)) : NULL;
  entry->next = pending;
  pending = entry;
}

static Boolean store(const struct Pending *entry) {
  if (!entry) return true;
  /* Recursion reaches the end of the newest-first list before anything is written. With "a" set
     and then "b" for one key, the file receives "a" first and ends up holding "b". A failure stops
     all newer entries. */
  if (!store(entry->next)) return false; /* oldest first, so the last set wins */
  FILE *file = VLNOpenFile(entry->path, "w");
  if (!file) return false;
  bool written = !entry->value || fputs(entry->value, file) >= 0;
  /* Buffered text may reach the disk only at fclose, so its result counts as part of the write. */
  if (fclose(file) != 0) written = false;
  /* Opening with "w" has just created or emptied the file, so removing a key that was never stored
     also succeeds. The path is built again because VLNOpenFile does not hand back the full one. */
  if (!entry->value) {
    char full[4096];
    const char *dir = getenv("VLN_MACOS_DIR");
    snprintf(full, sizeof full, "%s/%s", dir && *dir ? dir : ".", entry->path);
    unlink(full);
  }
  return written;
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName) {
  VLNLogCall("CFPreferencesSynchronize application=%s user=%s host=%s", VLNTextOf(applicationID),
             VLNTextOf(userName), VLNTextOf(hostName));
  /* A chosen failure returns before the pending list is touched, so a later call can still store
     the entries. */
  if (VLNShouldFail("CFPreferencesSynchronize")) return false;
  /* The trailing slash keeps domains apart: a host "mac" does not match entries of a host "mac2". */
  char *prefix = domainPath(applicationID, userName, hostName, "");
  struct Pending *matching = NULL, **tail = &matching; /* newest first, like the pending list */
  /* link addresses the pointer that leads to the entry, so unlinking works the same at the head
     and in the middle. After a removal link stays put, since it already leads to the next entry. */
  for (struct Pending **link = &pending; *link;) {
    struct Pending *entry = *link;
    if (strncmp(entry->path, prefix, strlen(prefix)) != 0) { link = &entry->next; continue; }
    *link = entry->next;
    entry->next = NULL;
    *tail = entry;
    tail = &entry->next;
  }
  free(prefix);
  Boolean stored = store(matching);
  /* Matched entries are freed whether or not they were stored, so calling again does not retry
     them. */
  while (matching) {
    struct Pending *next = matching->next;
    free(matching->path);
    free(matching->value);
    free(matching);
    matching = next;
  }
  return stored;
}
