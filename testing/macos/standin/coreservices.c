#include <CoreServices/CoreServices.h>

#include "state.h"

/* Both objects are static with literal texts; the negative count keeps CFRelease from freeing
   them. */
static struct VLNObject globalLoginItems = {VLN_STRING, -1, "com.apple.LSSharedFileList.GlobalLoginItems"};
static struct VLNObject lastItem = {VLN_ITEM, -1, "kLSSharedFileListItemLast"};

const CFStringRef kLSSharedFileListGlobalLoginItems = &globalLoginItems;
const LSSharedFileListItemRef kLSSharedFileListItemLast = &lastItem;

LSSharedFileListRef LSSharedFileListCreate(CFAllocatorRef inAllocator, CFStringRef inListType,
                                           CFTypeRef listOptions) {
  VLNLogCall("LSSharedFileListCreate allocator=%s type=%s options=%s",
             inAllocator == kCFAllocatorDefault ? "default" : "other", VLNTextOf(inListType),
             listOptions ? "some" : "none");
  if (VLNShouldFail("LSSharedFileListCreate")) return NULL;
  /* The list carries its type as text, which is what later log lines print after "list=". */
  return VLNNewObject(VLN_LIST, VLNTextOf(inListType));
}

OSStatus LSSharedFileListSetAuthorization(LSSharedFileListRef inList,
                                          AuthorizationRef inAuthorization) {
  VLNLogCall("LSSharedFileListSetAuthorization list=%s authorization=%s", VLNTextOf(inList),
             inAuthorization ? "some" : "none");
  /* The authorization is not stored in the list, so a later insert does not depend on this call
     having succeeded. */
  return VLNShouldFail("LSSharedFileListSetAuthorization") ? -1 : 0;
}

LSSharedFileListItemRef LSSharedFileListInsertItemURL(LSSharedFileListRef inList,
                                                      LSSharedFileListItemRef insertAfterThisItem,
                                                      CFStringRef inDisplayName, IconRef inIconRef,
                                                      CFURLRef inURL,
                                                      CFDictionaryRef inPropertiesToSet,
                                                      CFArrayRef inPropertiesToClear) {
  VLNLogCall("LSSharedFileListInsertItemURL list=%s after=%s name=%s icon=%s url=%s set=%s clear=%s",
             VLNTextOf(inList), VLNTextOf(insertAfterThisItem), inDisplayName ? VLNTextOf(inDisplayName) : "none",
             inIconRef ? "some" : "none", VLNTextOf(inURL), inPropertiesToSet ? "some" : "none",
             inPropertiesToClear ? "some" : "none");
  /* A null list or URL gives null, the same result as a chosen failure, and leaves login-items
     unchanged. */
  if (!inList || !inURL || VLNShouldFail("LSSharedFileListInsertItemURL")) return NULL;
  FILE *items = VLNOpenFile("login-items", "a");
  if (!items) return NULL;
  /* One path per line, in order of insertion; inserting the same URL twice gives two lines. */
  fprintf(items, "%s\n", VLNTextOf(inURL));
  fclose(items);
  return VLNNewObject(VLN_ITEM, VLNTextOf(inURL));
}
