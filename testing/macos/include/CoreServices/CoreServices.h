/* Stand-in for the LaunchServices shared file list calls of the macOS tools. Inserted
   items are appended to $VLN_MACOS_DIR/login-items. */
#ifndef VLN_STANDIN_CORESERVICES_H
#define VLN_STANDIN_CORESERVICES_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VLNObject *LSSharedFileListRef;
typedef struct VLNObject *LSSharedFileListItemRef;
typedef struct VLNIcon *IconRef;
typedef const struct VLNAuthorization *AuthorizationRef;

extern const CFStringRef kLSSharedFileListGlobalLoginItems;
extern const LSSharedFileListItemRef kLSSharedFileListItemLast;

LSSharedFileListRef LSSharedFileListCreate(CFAllocatorRef inAllocator, CFStringRef inListType,
                                           CFTypeRef listOptions);
OSStatus LSSharedFileListSetAuthorization(LSSharedFileListRef inList,
                                          AuthorizationRef inAuthorization);
LSSharedFileListItemRef LSSharedFileListInsertItemURL(LSSharedFileListRef inList,
                                                      LSSharedFileListItemRef insertAfterThisItem,
                                                      CFStringRef inDisplayName, IconRef inIconRef,
                                                      CFURLRef inURL,
                                                      CFDictionaryRef inPropertiesToSet,
                                                      CFArrayRef inPropertiesToClear);

#ifdef __cplusplus
}
#endif
#endif
