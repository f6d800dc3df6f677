/* Stand-in for the authorization calls of the macOS tools. */
#ifndef VLN_STANDIN_SECURITY_H
#define VLN_STANDIN_SECURITY_H

#include <CoreFoundation/CoreFoundation.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct VLNAuthorization *AuthorizationRef;
typedef UInt32 AuthorizationFlags;
enum { kAuthorizationFlagDefaults = 0 };
/* AuthorizationCreate returns errAuthorizationDenied when VLN_MACOS_FAIL names it. */
enum { errAuthorizationSuccess = 0, errAuthorizationDenied = -60005 };

typedef struct {
  const char *name;
  size_t valueLength;
  void *value;
  UInt32 flags;
} AuthorizationItem;

typedef struct {
  UInt32 count;
  AuthorizationItem *items;
} AuthorizationItemSet;

typedef AuthorizationItemSet AuthorizationRights;
typedef AuthorizationItemSet AuthorizationEnvironment;

/* *authorization is written only on success, so check the status before using it. The result is
   then released once with AuthorizationFree. */
OSStatus AuthorizationCreate(const AuthorizationRights *rights,
                             const AuthorizationEnvironment *environment,
                             AuthorizationFlags flags, AuthorizationRef *authorization);
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

#ifdef __cplusplus
}
#endif
#endif
