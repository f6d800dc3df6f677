/* Stand-in for the few CoreFoundation calls the macOS tools make, so they build and run
   on Linux. Strings, URLs and preferences are kept by the stand-in library in
   testing/macos/standin; preferences land in files under $VLN_MACOS_DIR. */
#ifndef VLN_STANDIN_COREFOUNDATION_H
#define VLN_STANDIN_COREFOUNDATION_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef SInt32 OSStatus;
typedef long CFIndex;
typedef UInt32 CFStringEncoding;

typedef const void *CFTypeRef;
typedef CFTypeRef CFPropertyListRef;
typedef const struct VLNAllocator *CFAllocatorRef;
typedef const struct VLNObject *CFStringRef;
typedef const struct VLNObject *CFURLRef;
typedef const struct VLNObject *CFDictionaryRef;
typedef const struct VLNObject *CFArrayRef;

enum { kCFStringEncodingUTF8 = 0x08000100 };

typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0, kCFURLWindowsPathStyle = 2 };

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentUser;
extern const CFStringRef kCFPreferencesAnyHost;
extern const CFStringRef kCFPreferencesCurrentHost;

/* A string literal that lives for the whole process. */
CFStringRef VLNConstantString(const char *text);
#define CFSTR(text) VLNConstantString("" text "")

void CFRelease(CFTypeRef object);

/* Null when the bytes are not valid in the encoding. */
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char *text,
                                      CFStringEncoding encoding);

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName);

#ifdef __cplusplus
}
#endif
#endif
