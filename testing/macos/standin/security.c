/*
 * Authorizations are imitated by a small heap block: creating hands one out or reports denial,
 * freeing gives it back, and both calls are logged.
 */
#include <Security/Security.h>

#include <stdlib.h>

#include "state.h"

/* Only the address of this struct matters; the member is there because standard C does not allow
   an empty struct. */
struct VLNAuthorization {
  int unused;
};

OSStatus AuthorizationCreate(const AuthorizationRights *rights,
                             const AuthorizationEnvironment *environment,
                             AuthorizationFlags flags, AuthorizationRef *authorization) {
  VLNLogCall("AuthorizationCreate rights=%s environment=%s flags=%u", rights ? "some" : "none",
             environment ? "some" : "none", (unsigned)flags);
  if (VLNShouldFail("AuthorizationCreate")) return errAuthorizationDenied;
  struct VLNAuthorization *made = calloc(1, sizeof *made);
  if (!made) abort();
  *authorization = made;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags) {
  VLNLogCall("AuthorizationFree flags=%u", (unsigned)flags);
  /* free() accepts null, so a null authorization is logged and otherwise ignored. */
  free((void *)authorization);
  return errAuthorizationSuccess;
}
