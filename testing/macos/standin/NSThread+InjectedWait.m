/* Lets the tests see how long the tools ask to wait without waiting that long: the
   request is logged ("sleepForTimeInterval: <seconds>") and the thread sleeps
   $VLN_WAIT_SECONDS instead (unset: the requested time). */
#import <Foundation/Foundation.h>

#include <time.h>

#include "state.h"

@implementation NSThread (VLNInjectedWait)
+ (void)sleepForTimeInterval:(NSTimeInterval)interval {
  VLNLogCall("sleepForTimeInterval: %.1f", interval);
  const char *injected = getenv("VLN_WAIT_SECONDS");
  double seconds = injected ? atof(injected) : interval;
  struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
  while (nanosleep(&wait, &wait) != 0) {
  }
}
@end
