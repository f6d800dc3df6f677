/* Stand-in for the LaunchServices shared file list calls of the macOS tools. Inserted
   items are appended to $VLN_MACOS_DIR/login-items. Marked deprecated, as a current
   macOS SDK marks them. */
#ifndef VLN_STANDIN_CORESERVICES_H
#define VLN_STANDIN_CORESERVICES_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

/* These point to the same struct as CFStringRef, but without const. CFTypeRef is const void *, so
   lists and items alike can be handed to CFRelease. */
typedef struct VLNObject *LSSharedFileListRef;
typedef struct VLNObject *LSSharedFileListItemRef;
typedef struct VLNIcon *IconRef;
/* Security.h repeats this typedef, so a tool can include both headers. C11 accepts the repeat only
   while both name the same type, so change them together. */
typedef const struct VLNAuthorization *AuthorizationRef;

#define VLN_LS_DEPRECATED __attribute__((deprecated("Use SMAppService instead")))

extern const CFStringRef kLSSharedFileListGlobalLoginItems VLN_LS_DEPRECATED;
extern const LSSharedFileListItemRef kLSSharedFileListItemLast VLN_LS_DEPRECATED;

LSSharedFileListRef LSSharedFileListCreate(CFAllocatorRef inAllocator, CFStringRef inListType,
                                           CFTypeRef listOptions) VLN_LS_DEPRECATED;
OSStatus LSSharedFileListSetAuthorization(LSSharedFileListRef inList,
                                          AuthorizationRef inAuthorization) VLN_LS_DEPRECATED;
/* Returns an item that the caller releases, or null on failure. insertAfterThisItem is only
   logged: the new line goes to the end of login-items whichever item it names. */
LSSharedFileListItemRef LSSharedFileListInsertItemURL(LSSharedFileListRef inList,
                                                      LSSharedFileListItemRef insertAfterThisItem,
                                                      CFStringRef inDisplayName, IconRef inIconRef,
                                                      CFURLRef inURL,
                                                      CFDictionaryRef inPropertiesToSet,
                                                      CFArrayRef inPropertiesToClear) VLN_LS_DEPRECATED;

#ifdef __cplusplus
}
#endif
#endif
